#include "managers/auto_record.h"

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/epg_event.h"
#include "managers/channel_manager.h"
#include "managers/core.h"
#include "managers/scheduled_recording_manager.h"

#include <glib.h>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace {

Glib::ustring describe(const Glib::ustring& channel_name, const EpgEvent& event)
{
    // TRANSLATORS: a programme found by auto-record: its title, channel and start
    return Glib::ustring::compose(_("'%1' (%2, %3)"), event.get_title(), channel_name,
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

Glib::ustring get_auto_record_counts(const AutoRecordOutcome& outcome)
{
    return Glib::ustring::compose(_("Auto record scheduled %1, skipped %2"), outcome.scheduled.size(),
                                  outcome.skipped.size());
}

std::vector<Glib::ustring> get_auto_record_report(const AutoRecordOutcome& outcome)
{
    const size_t scheduled = outcome.scheduled.size();
    std::vector<Glib::ustring> lines = { Glib::ustring::compose(
        g_dngettext(GETTEXT_PACKAGE, "%1 programme scheduled, %2 skipped:", "%1 programmes scheduled, %2 skipped:",
                    scheduled),
        scheduled, outcome.skipped.size()) };
    lines.insert(lines.end(), outcome.skipped.begin(), outcome.skipped.end());
    return lines;
}

BackgroundWork::Job AutoRecord::prepare(bool say_nothing_new)
{
    Core& owner = core;
    const std::vector<Glib::ustring> titles = core.get_configuration().get_string_list("auto_record");
    ScheduleBatchRequest request;
    request.limit = AUTO_RECORD_LIMIT;
    request.extra_before_minutes = core.get_configuration().get_int("record_extra_before");
    request.extra_after_minutes = core.get_configuration().get_int("record_extra_after");
    std::shared_ptr<Transponder> display;
    StreamManager& streams = core.get_stream_manager();
    if (streams.has_display_stream())
    {
        display = std::make_shared<Transponder>(streams.get_display_channel().transponder);
    }
    return [&owner, titles, request, display, say_nothing_new]() mutable {
        if (titles.empty() && !say_nothing_new)
        {
            return;
        }
        request.display = display.get();
        BackgroundWork& work = owner.get_background_work();
        request.stopping = [&work]() { return work.is_stopping(); };
        const AutoRecordOutcome outcome =
            schedule_auto_recordings(titles, owner.get_channel_manager(), owner.get_scheduled_recording_manager(),
                                     request, owner.get_connection());
        const Glib::ustring summary = get_auto_record_summary(outcome);
        EventChannel& events = owner.get_events();
        if (!outcome.scheduled.empty())
        {
            events.post(EventKind::SCHEDULE_CHANGED);
        }
        // The user asked: every refusal is told in full, not cut to the
        // first in the status line.
        if (say_nothing_new && !outcome.skipped.empty())
        {
            CoreEvent news = CoreEvent::make(EventKind::AUTO_RECORD_DONE, 0, get_auto_record_counts(outcome));
            news.lines = get_auto_record_report(outcome);
            events.post(news);
        }
        // Said when something new was scheduled, not every minute over the
        // same refusals.
        else if (!outcome.scheduled.empty() || say_nothing_new)
        {
            events.post(EventKind::ERROR, 0,
                        summary.empty() ? Glib::ustring(_("Auto record found nothing new to schedule")) : summary);
        }
    };
}

void AutoRecord::start(bool say_nothing_new)
{
    BackgroundWork::Job search = prepare(say_nothing_new);
    EventChannel& events = core.get_events();
    core.get_background_work().post([search, &events]() {
        try
        {
            search();
        }
        catch (...)
        {
            events.post_current_error();
        }
    });
}
