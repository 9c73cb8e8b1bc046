#include "ui/auto_record.h"

#include "core/i18n.h"
#include "managers/core.h"

#include <memory>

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
        // Said when something new was scheduled, not every minute over the
        // same refusals.
        if (!outcome.scheduled.empty() || say_nothing_new)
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
