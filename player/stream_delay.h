#ifndef QUIVA_PLAYER_STREAM_DELAY_H
#define QUIVA_PLAYER_STREAM_DELAY_H

#include <atomic>
#include <cstdint>
#include <xine.h>

struct buf_element_s;
struct fifo_buffer_s;

// How far playback lags behind the newest input libxine has taken from the
// pipe, in stream time: the queue a live stream keeps between arrival and
// presentation. libxine's public interface does not tell, so this reads its
// engine side: the stream's two demuxer fifos (a put callback notes the
// newest time stamp of each) and its metronom (which maps time stamps to the
// clock that plays them).
//
// Made on the main thread after the stream and before it is opened,
// destroyed before the stream; the put callbacks run on libxine's demuxer
// thread.
class StreamDelay
{
public:
    explicit StreamDelay(xine_stream_t* stream);
    ~StreamDelay();
    StreamDelay(const StreamDelay&) = delete;
    StreamDelay& operator=(const StreamDelay&) = delete;

    // False while nothing has arrived for a while, and around a time-stamp
    // discontinuity, until the metronom has followed it. Otherwise the delay
    // of the fifo nearest to running dry, in milliseconds.
    bool measure(int& delay_ms) const;
    // When the first picture or sound arrived (monotonic_ms), 0 until then.
    int64_t get_first_arrival_ms() const { return first_arrival_ms; }

private:
    // One fifo's newest time stamp (90 kHz) of its own kind of buffer (the
    // video fifo carries subtitles too) and when it came, in ms.
    struct Arrival
    {
        Arrival(uint32_t kind, std::atomic<int64_t>& first_ms) : kind(kind), first_ms(first_ms) {}
        const uint32_t kind;
        std::atomic<int64_t>& first_ms;
        std::atomic<int64_t> pts{0};
        std::atomic<int64_t> at_ms{0};
    };

    static void on_put(fifo_buffer_s* fifo, buf_element_s* buffer, void* data);
    bool measure_one(const Arrival& arrival, int64_t playing_pts, int64_t now_ms, int& delay_ms) const;

    xine_stream_t* stream;
    std::atomic<int64_t> first_arrival_ms{0};
    Arrival video;
    Arrival audio;
};

// Milliseconds on the monotonic clock.
int64_t monotonic_ms();

#endif
