#include "managers/auto_record.h"

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/epg_event.h"
#include "managers/scheduled_recording_manager.h"

#include <glib.h>

namespace {

Glib::ustring describe(const Channel& channel, const EpgEvent& event)
{
    return Glib::ustring::compose("'%1' (%2, %3)", event.get_title(), channel.name,
                                  get_time_text(convert_to_local_time(event.start_time), "%a %H:%M"));
}

}

AutoRecordOutcome schedule_auto_recordings(const std::vector<Glib::ustring>& titles, ChannelList& channels,
                                           ScheduledRecordingManager& recordings)
{
    AutoRecordOutcome outcome;
    // The guide keeps what went out in the last hours: that is no programme
    // to record, nor one to report as skipped.
    const time_t now = get_utc_time();
    g_debug("Searching for auto record EPG events");
    for (const Glib::ustring& title : titles)
    {
        const Glib::ustring text = title.uppercase();
        g_debug("Searching for '%s'", text.c_str());
        for (Channel& channel : channels)
        {
            for (const EpgEvent& event : channel.epg_events.search(text, false))
            {
                if (event.get_end_time() <= now || recordings.is_scheduled(event))
                {
                    continue;
                }
                g_debug("Trying to auto record '%s' (%d)", event.get_title().c_str(), event.event_id);
                try
                {
                    recordings.add_scheduled_recording(event);
                    outcome.scheduled.push_back(describe(channel, event));
                }
                catch (const Glib::Exception& exception)
                {
                    outcome.skipped.push_back(describe(channel, event) + ": " + exception.what());
                    g_message("Auto record skipped %s", outcome.skipped.back().c_str());
                }
            }
        }
    }
    return outcome;
}

Glib::ustring get_auto_record_summary(const AutoRecordOutcome& outcome)
{
    const size_t scheduled = outcome.scheduled.size();
    const size_t skipped = outcome.skipped.size();
    if (skipped == 0)
    {
        return scheduled == 0 ? Glib::ustring()
                              : Glib::ustring::compose(g_dngettext(GETTEXT_PACKAGE, "Auto record scheduled %1 programme",
                                                                   "Auto record scheduled %1 programmes", scheduled),
                                                       scheduled);
    }
    return Glib::ustring::compose(g_dngettext(GETTEXT_PACKAGE, "Auto record scheduled %1, skipped %2: %3",
                                              "Auto record scheduled %1, skipped %2, the first: %3", skipped),
                                  scheduled, skipped, outcome.skipped.front());
}
