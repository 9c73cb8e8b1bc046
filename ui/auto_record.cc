#include "ui/auto_record.h"

#include "managers/core.h"

#include <glib.h>

void AutoRecord::check()
{
    const std::vector<Glib::ustring> titles = core.get_configuration().get_string_list("auto_record");
    g_debug("Searching for auto record EPG events");
    ScheduledRecordingManager& recordings = core.get_scheduled_recording_manager();
    for (const Glib::ustring& title : titles)
    {
        const Glib::ustring text = title.uppercase();
        g_debug("Searching for '%s'", text.c_str());
        for (Channel& channel : core.get_channel_manager().get_channels())
        {
            for (const EpgEvent& event : channel.epg_events.search(text, false))
            {
                if (recordings.is_scheduled(event))
                {
                    continue;
                }
                try
                {
                    g_debug("Trying to auto record '%s' (%d)", event.get_title().c_str(), event.event_id);
                    recordings.add_scheduled_recording(event);
                }
                catch (...)
                {
                    core.get_events().post_current_error();
                }
            }
        }
    }
}
