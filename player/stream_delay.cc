#include "player/stream_delay.h"

#include <ctime>
#include <xine/buffer.h>
#include <xine/metronom.h>
#include <xine/xine_internal.h>

namespace {

// Time stamps wrap at 2^33 (about 26.5 hours).
const int64_t pts_wrap = int64_t(1) << 33;
// A fifo that has had nothing for this long no longer says where the input is.
const int64_t stale_ms = 2000;
// Differences beyond these come from a discontinuity the metronom has not
// reached yet, not from a real queue.
const int64_t earliest_ms = -2000;
const int64_t latest_ms = 20000;

int64_t wrapped_difference(int64_t later, int64_t earlier)
{
    int64_t difference = (later - earlier) % pts_wrap;
    if (difference >= pts_wrap / 2)
    {
        difference -= pts_wrap;
    }
    else if (difference < -pts_wrap / 2)
    {
        difference += pts_wrap;
    }
    return difference;
}

}

int64_t monotonic_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

StreamDelay::StreamDelay(xine_stream_t* stream)
    : stream(stream), video(BUF_VIDEO_BASE, first_arrival_ms), audio(BUF_AUDIO_BASE, first_arrival_ms)
{
    stream->video_fifo->register_put_cb(stream->video_fifo, &StreamDelay::on_put, &video);
    stream->audio_fifo->register_put_cb(stream->audio_fifo, &StreamDelay::on_put, &audio);
}

StreamDelay::~StreamDelay()
{
    stream->video_fifo->unregister_put_cb(stream->video_fifo, &StreamDelay::on_put);
    stream->audio_fifo->unregister_put_cb(stream->audio_fifo, &StreamDelay::on_put);
}

void StreamDelay::on_put(fifo_buffer_t*, buf_element_t* buffer, void* data)
{
    Arrival* arrival = static_cast<Arrival*>(data);
    if (buffer->pts != 0 && (buffer->type & BUF_MAJOR_MASK) == arrival->kind)
    {
        const int64_t now_ms = monotonic_ms();
        arrival->pts = buffer->pts;
        arrival->at_ms = now_ms;
        int64_t never = 0;
        arrival->first_ms.compare_exchange_strong(never, now_ms);
    }
}

bool StreamDelay::measure(int& delay_ms) const
{
    metronom_t* metronom = stream->metronom;
    const int64_t playing_pts =
        xine_get_current_vpts(stream) - metronom->get_option(metronom, METRONOM_VPTS_OFFSET);
    const int64_t now_ms = monotonic_ms();
    int video_ms = 0;
    int audio_ms = 0;
    const bool has_video = measure_one(video, playing_pts, now_ms, video_ms);
    const bool has_audio = measure_one(audio, playing_pts, now_ms, audio_ms);
    if (has_video && has_audio)
    {
        delay_ms = video_ms < audio_ms ? video_ms : audio_ms;
    }
    else if (has_video || has_audio)
    {
        delay_ms = has_video ? video_ms : audio_ms;
    }
    return has_video || has_audio;
}

bool StreamDelay::measure_one(const Arrival& arrival, int64_t playing_pts, int64_t now_ms,
                              int& delay_ms) const
{
    const int64_t at_ms = arrival.at_ms;
    if (at_ms == 0 || now_ms - at_ms > stale_ms)
    {
        return false;
    }
    const int64_t difference_ms = wrapped_difference(arrival.pts, playing_pts) / 90;
    if (difference_ms < earliest_ms || difference_ms > latest_ms)
    {
        return false;
    }
    delay_ms = static_cast<int>(difference_ms);
    return true;
}
