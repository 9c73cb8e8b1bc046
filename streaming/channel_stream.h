#ifndef QUIVA_STREAMING_CHANNEL_STREAM_H
#define QUIVA_STREAMING_CHANNEL_STREAM_H

#include <atomic>
#include <ctime>
#include <memory>
#include <vector>
#include <glibmm/threads.h>
#include <glibmm/ustring.h>

#include "streaming/buffer_catch_up.h"
#include "streaming/continuity_check.h"
#include "streaming/live_buffer.h"
#include "streaming/mpeg_stream.h"
#include "streaming/section_assembler.h"
#include "streaming/stream_output.h"

class Channel;
class Demuxer;

enum ChannelStreamType
{
    CHANNEL_STREAM_TYPE_DISPLAY = 0,
    CHANNEL_STREAM_TYPE_RECORDING = 1,
    CHANNEL_STREAM_TYPE_SCHEDULED_RECORDING = 2
};

// A stream is set up (tuned, PAT and PMT read, filters set) on its frontend
// thread after it was added; only a ready one receives packets.
enum class StreamSetup
{
    SETTING_UP,
    READY,
    FAILED
};

// One service copied out of a tuner's transport stream into the display pipe
// or a recording file, with its PES filters and generated PAT/PMT. Owned by
// a frontend thread; set up while that thread is stopped, and changed while
// it runs only by the thread itself, when the broadcast PMT changes. The
// channel is the channel manager's object, which outlives the stream.
class ChannelStream
{
public:
    ChannelStream(ChannelStreamType type, Channel& channel, const Glib::ustring& filename,
                  const Glib::ustring& description);
    ~ChannelStream();
    ChannelStream(const ChannelStream&) = delete;
    ChannelStream& operator=(const ChannelStream&) = delete;

    // One PES filter to the dvr device per PID of the service and one on the
    // broadcast PMT's PID (source_pmt_pid), which take_pmt_packet watches.
    // Filters on PIDs that stay are kept open, so none of their packets is
    // lost; the others are closed and new ones opened.
    void set_pes_filters(const Glib::ustring& demux_path, int source_pmt_pid);
    void clear_demuxers();
    int get_source_pmt_pid() const { return source_pmt_pid; }

    // A packet of the broadcast PMT's PID. A new version of the service's
    // PMT replaces the streams, their filters and the generated PMT (with a
    // new version, in front of the next packet) and is logged; true then.
    // Frontend thread only.
    bool take_pmt_packet(const uint8_t* packet);

    // A recording's file, made by the thread that asks for the recording
    // before the stream is added; Exception with the reason (StreamOutput).
    void create_file() { output.create(); }
    // Whole packets: the pipe is opened at the first write its reader
    // allows, and a fresh PAT and PMT go in front of the data when the last
    // ones are more than 2 seconds old. A write that fails ends a recording's
    // file (get_output().get_write_error()); nothing here throws.
    void write(const uint8_t* data, size_t length);
    // Called after each batch of packets.
    void flush();
    // A display's packets also go to this buffer (GUI thread, before the
    // stream is added).
    void set_live_buffer(std::unique_ptr<LiveBuffer> buffer) { live_buffer = std::move(buffer); }
    // A recording that begins in the display's buffer (the thread that asks
    // for it, before the stream is added): its live packets wait until the
    // copy has caught up.
    void set_catch_up(std::unique_ptr<BufferCatchUp> copy, const CatchUpStart& start);
    // Null for a recording that began with its request.
    const CatchUpStart* get_catch_up_start() const { return has_catch_up_start ? &catch_up_start : nullptr; }
    // Null without a buffer.
    std::shared_ptr<const LiveBufferState> get_live_buffer_state() const
    {
        return live_buffer ? live_buffer->get_state() : nullptr;
    }
    // A display whose player is about to start, or started less than a
    // second ago: its packets should not wait for a batch to fill.
    bool is_starting(int64_t now) const;
    // Breaks and damaged packets among the packets written so far.
    const ContinuityCheck& get_health() const { return health; }

    // Written by the frontend thread, read anywhere.
    void set_setup(StreamSetup state) { setup = state; }
    StreamSetup get_setup() const { return setup; }
    bool is_ready() const { return setup == StreamSetup::READY; }

    bool is_recording() const { return type != CHANNEL_STREAM_TYPE_DISPLAY; }
    ChannelStreamType get_type() const { return type; }
    Channel& get_channel() const { return channel; }
    const Glib::ustring& get_filename() const { return filename; }
    const Glib::ustring& get_description() const { return description; }
    MpegStream& get_mpeg_stream() { return mpeg_stream; }
    const MpegStream& get_mpeg_stream() const { return mpeg_stream; }
    const StreamOutput& get_output() const { return output; }

private:
    void add_pes_demuxer(int pid, const char* label);
    void apply_pmt(const std::vector<uint8_t>& section);
    void insert_tables();
    void lead_with_tables();

    ChannelStreamType type;
    Channel& channel;
    Glib::ustring filename;
    Glib::ustring description;
    MpegStream mpeg_stream;
    // Each filter with its PID.
    std::vector<std::pair<int, std::unique_ptr<Demuxer>>> demuxers;
    Glib::Threads::RecMutex lock;
    StreamOutput output;
    time_t last_insert_time;
    std::vector<uint8_t> pmt_packets;
    Glib::ustring demux_path;
    int source_pmt_pid;
    SectionAssembler pmt_sections;
    ContinuityCheck health;
    int64_t created;
    std::atomic<StreamSetup> setup;
    std::unique_ptr<LiveBuffer> live_buffer;
    std::unique_ptr<BufferCatchUp> catch_up;
    CatchUpStart catch_up_start;
    bool has_catch_up_start = false;
};

// Title of the channel's current guide event, or empty: the description of
// a new stream.
Glib::ustring get_current_event_title(const Channel& channel);

#endif
