#include "managers/guide_loader.h"

#include "core/event_channel.h"
#include "core/i18n.h"
#include "data/connection.h"
#include "managers/channel_manager.h"

#include <chrono>
#include <glib.h>

GuideLoader::GuideLoader(ChannelManager& channels, const Glib::ustring& database_filename, EventChannel& events)
    : Thread("Guide loader", true), channels(channels), database_filename(database_filename), events(events)
{
}

GuideLoader::~GuideLoader()
{
    join(true);
}

void GuideLoader::run()
{
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point started = Clock::now();
    Clock::time_point told = started;
    try
    {
        // Its own connection: it reads only what a save has committed.
        Connection connection(database_filename);
        channels.load_guides(connection, [this]() { return is_terminated(); }, [this, &told]() {
            if (Clock::now() - told >= std::chrono::milliseconds(250))
            {
                told = Clock::now();
                events.post(EventKind::GUIDE_LOADED);
            }
        });
    }
    catch (const Glib::Exception& exception)
    {
        g_message("Failed to load the guide: %s", exception.what().c_str());
        events.post(EventKind::ERROR, 0,
                    Glib::ustring::compose(_("The stored programme guide could not all be read: %1"),
                                           exception.what()));
        return;
    }
    if (!is_terminated())
    {
        g_message("Guide loaded in %.2f s", std::chrono::duration<double>(Clock::now() - started).count());
        events.post(EventKind::GUIDE_LOADED);
    }
}
