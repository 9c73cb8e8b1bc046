#ifndef QUIVA_STREAMING_CHANNEL_STREAM_H
#define QUIVA_STREAMING_CHANNEL_STREAM_H

#include <ctime>
#include <memory>
#include <vector>
#include <glibmm/threads.h>
#include <glibmm/ustring.h>

#include "streaming/mpeg_stream.h"
#include "streaming/stream_output.h"

class Channel;
class Demuxer;

enum ChannelStreamType
{
    CHANNEL_STREAM_TYPE_DISPLAY = 0,
    CHANNEL_STREAM_TYPE_RECORDING = 1,
    CHANNEL_STREAM_TYPE_SCHEDULED_RECORDING = 2
};

// One service copied out of a tuner's transport stream into the display pipe
// or a recording file, with its PES filters and generated PAT/PMT. Owned by
// a frontend thread; changed only while that thread is stopped. The channel
// is the channel manager's object, which outlives the stream.
class ChannelStream
{
public:
    ChannelStream(ChannelStreamType type, Channel& channel, const Glib::ustring& filename,
                  const Glib::ustring& description);
    ~ChannelStream();
    ChannelStream(const ChannelStream&) = delete;
    ChannelStream& operator=(const ChannelStream&) = delete;

    // A PES filter on pid routed to the dvr device; label names it in the log.
    void add_pes_demuxer(const Glib::ustring& demux_path, int pid, const Glib::ustring& label);
    void clear_demuxers();

    // Whole packets: the output is opened at the first write, and a fresh
    // PAT and PMT go in front of the data when the last ones are more than
    // 2 seconds old. Write failures are logged and the data dropped; an
    // open failure of a recording file throws.
    void write(const uint8_t* data, size_t length);
    // Called after each batch so the player sees data without delay.
    void flush() { output.flush(); }

    bool is_recording() const { return type != CHANNEL_STREAM_TYPE_DISPLAY; }
    ChannelStreamType get_type() const { return type; }
    Channel& get_channel() const { return channel; }
    const Glib::ustring& get_filename() const { return filename; }
    const Glib::ustring& get_description() const { return description; }
    MpegStream& get_mpeg_stream() { return mpeg_stream; }
    const MpegStream& get_mpeg_stream() const { return mpeg_stream; }
    const StreamOutput& get_output() const { return output; }

private:
    void insert_tables();

    ChannelStreamType type;
    Channel& channel;
    Glib::ustring filename;
    Glib::ustring description;
    MpegStream mpeg_stream;
    std::vector<std::unique_ptr<Demuxer>> demuxers;
    Glib::Threads::RecMutex lock;
    StreamOutput output;
    time_t last_insert_time;
    std::vector<uint8_t> pmt_packets;
};

// Title of the channel's current guide event, or empty: the description of
// a new stream.
Glib::ustring get_current_event_title(const Channel& channel);

#endif
