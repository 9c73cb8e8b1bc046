#include "player/playback_control.h"

#include "player/control_command.h"
#include "player/output.h"
#include "player/player_stream.h"
#include "player/stream_delay.h"

namespace {

const int64_t report_interval_ms = 250;
// A length guess within this share of the last one, read a report interval
// before, is taken as settled; after the longest wait the start is sought
// anyway.
const int settled_per_mille = 20;
const int64_t longest_start_wait_ms = 3000;

}

PlaybackControl::PlaybackControl(PlayerStream& stream, int fd, int start_ms)
    : stream(stream), channel(fd), next_report_ms(0), start_ms(start_ms > 0 ? start_ms : -1), last_length_ms(0),
      start_give_up_ms(monotonic_ms() + longest_start_wait_ms)
{
}

void PlaybackControl::seek_to_start(int64_t now_ms)
{
    int position_ms = 0;
    int length_ms = 0;
    if (!stream.get_position(position_ms, length_ms))
    {
        return;
    }
    const int difference_ms = length_ms > last_length_ms ? length_ms - last_length_ms : last_length_ms - length_ms;
    const bool settled = length_ms > 0 && difference_ms * 1000LL <= length_ms * int64_t(settled_per_mille);
    last_length_ms = length_ms;
    if (settled || now_ms >= start_give_up_ms)
    {
        stream.seek(start_ms, false);
        start_ms = -1;
    }
}

void PlaybackControl::update()
{
    const int64_t now_ms = monotonic_ms();
    if (start_ms >= 0)
    {
        if (now_ms >= next_report_ms)
        {
            next_report_ms = now_ms + report_interval_ms / 2;
            seek_to_start(now_ms);
        }
        return;
    }
    std::string line;
    while (channel.next_line(line))
    {
        handle_line(line);
    }
    if (now_ms >= next_report_ms)
    {
        next_report_ms = now_ms + report_interval_ms;
        report();
    }
}

void PlaybackControl::handle_line(const std::string& line)
{
    const ControlCommand command = decode_control_line(line);
    bool done = false;
    switch (command.kind)
    {
    case ControlCommand::pause:
    case ControlCommand::resume:
        stream.set_paused(command.kind == ControlCommand::pause);
        done = true;
        break;
    case ControlCommand::seek_to:
    case ControlCommand::seek_by:
        done = stream.seek(command.value, command.kind == ControlCommand::seek_by);
        // The new place is told at once, not up to a quarter second later.
        next_report_ms = 0;
        break;
    case ControlCommand::seek_position:
        done = stream.seek_position(static_cast<int>(command.value));
        next_report_ms = 0;
        break;
    case ControlCommand::none:
        break;
    }
    if (!done)
    {
        // Only the start of an overlong line: it is no command anyway.
        print_failure("Refused command '%.*s'\n", static_cast<int>(longest_control_line), line.c_str());
    }
}

void PlaybackControl::report()
{
    int position_ms = 0;
    int length_ms = 0;
    if (!stream.get_position(position_ms, length_ms))
    {
        return;
    }
    channel.send_line(format_text("position %d %d %s", position_ms, length_ms,
                                  stream.is_paused() ? "paused" : "playing"));
}
