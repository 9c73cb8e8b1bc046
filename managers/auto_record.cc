#include "managers/auto_record.h"

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/epg_event.h"
#include "managers/channel_manager.h"
#include "managers/scheduled_recording_manager.h"

#include <glib.h>
#include <unordered_map>
#include <unordered_set>

namespace {

Glib::ustring describe(const Glib::ustring& channel_name, const EpgEvent& event)
{
    return Glib::ustring::compose("'%1' (%2, %3)", event.get_title(), channel_name,
                                  get_time_text(convert_to_local_time(event.start_time), "%a %H:%M"));
}

}

AutoRecordOutcome schedule_auto_recordings(const std::vector<Glib::ustring>& titles, ChannelManager& channels,
                                           ScheduledRecordingManager& recordings, const ScheduleBatchRequest& request,
                                           Connection& connection)
{
    std::vector<Glib::ustring> texts;
    for (const Glib::ustring& title : titles)
    {
        texts.push_back(title.uppercase());
        g_debug("Searching for '%s'", texts.back().c_str());
    }
    // The guide keeps what went out in the last hours: that is no programme
    // to record, nor one to report as skipped.
    const time_t now = get_utc_time();
    g_debug("Searching for auto record EPG events");
    std::vector<EpgEvent> found;
    std::unordered_map<int, Glib::ustring> names;
    channels.visit_channels([&](Channel& channel) {
        std::unordered_set<int> events_found;
        for (const Glib::ustring& text : texts)
        {
            for (EpgEvent& event : channel.epg_events.search(text, false, now))
            {
                // Two titles may find one programme.
                if (event.get_end_time() > now && events_found.insert(event.event_id).second)
                {
                    found.push_back(std::move(event));
                }
            }
        }
        if (!events_found.empty())
        {
            names[static_cast<int>(channel.channel_id)] = channel.name;
        }
        return !(request.stopping && request.stopping());
    });
    const ScheduledBatch batch = recordings.add_scheduled_recordings(found, request, connection);
    AutoRecordOutcome outcome;
    for (size_t position : batch.scheduled)
    {
        const EpgEvent& event = found[position];
        g_debug("Auto recording '%s' (%d)", event.get_title().c_str(), event.event_id);
        outcome.scheduled.push_back(describe(names[event.channel_id], event));
    }
    for (const std::pair<size_t, Glib::ustring>& refused : batch.refused)
    {
        outcome.skipped.push_back(describe(names[found[refused.first].channel_id], found[refused.first]) + ": " +
                                  refused.second);
        g_message("Auto record skipped %s", outcome.skipped.back().c_str());
    }
    outcome.left = batch.left;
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
