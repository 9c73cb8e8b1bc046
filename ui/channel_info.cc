/*
 * Turns a channel's guide into display text for one moment. describe_channel takes the event on
 * now, then searches the coming twelve hours for its successor, and describe_event formats both.
 */
#include "ui/channel_info.h"

#include "core/common.h"
#include "core/i18n.h"

namespace {

// Far enough to cross a night's broadcast break.
const time_t next_look_ahead_seconds = 12 * 3600;

Glib::ustring describe_event(const EpgEvent& event)
{
    return Glib::ustring::compose("%1 - %2  %3", get_time_text(convert_to_local_time(event.start_time), "%H:%M"),
                                  get_time_text(convert_to_local_time(event.get_end_time()), "%H:%M"),
                                  strip_controls(event.get_title()));
}

}

ChannelInfo describe_channel(const Channel& channel, unsigned int number, bool recording, time_t now)
{
    ChannelInfo info;
    info.heading = Glib::ustring::compose("%1  %2", number, strip_controls(channel.name));
    info.recording = recording;
    EpgEvent current;
    const bool on_now = channel.epg_events.get_current(current, now);
    info.current = on_now ? describe_event(current) : Glib::ustring(_("No programme information"));
    // Times are whole seconds, so now + 1 means strictly after now. When the current event ends at
    // 21:30, one starting at 21:30 qualifies and an overlapping one from 21:15 is passed over.
    const time_t after = on_now ? current.get_end_time() : now + 1;
    for (const EpgEvent& event : channel.epg_events.get_list(now, now + next_look_ahead_seconds))
    {
        // Events without a duration are skipped; if none qualifies, next stays empty.
        if (event.start_time >= after && event.duration > 0)
        {
            info.next = describe_event(event);
            break;
        }
    }
    return info;
}
