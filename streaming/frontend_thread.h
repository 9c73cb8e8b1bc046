#ifndef QUIVA_STREAMING_FRONTEND_THREAD_H
#define QUIVA_STREAMING_FRONTEND_THREAD_H

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <glibmm/ustring.h>
#include <sigc++/connection.h>

#include "core/event_channel.h"
#include "core/thread.h"
#include "dvb/file_descriptor.h"
#include "dvb/transponder.h"
#include "streaming/channel_stream.h"
#include "streaming/epg_collector.h"
#include "streaming/lock_watch.h"
#include "streaming/streaming_context.h"

class Channel;
class Frontend;

// One per tuner: reads the adapter's dvr device and copies each packet to
// every stream whose service uses its PID, with generated PAT and PMT in
// front. It reads what the device holds in large reads and writes each
// output once a batch, a few tens of milliseconds apart (a display whose
// player is starting gets every read at once); it sleeps without a time-out
// while nothing arrives. It follows a new version of a service's PMT, and
// says when the tuner loses and regains its lock.
// Requests come from the GUI thread and return at once: the list of streams
// is the GUI's (it alone adds and removes, under a lock the loop takes for
// each batch), and each new stream is set up (tuned, PAT and PMT read,
// filters set) on this thread, from a queue, between batches. The result
// comes back on the event channel: DISPLAY_STARTED or RECORDING_STARTED
// with the file, or DISPLAY_FAILED or RECORDING_FAILED with the cause (the
// failed stream is then removed on the GUI thread, the others go on);
// RECORDING_ENDED with its health when a recording is removed. A recording
// whose file cannot be made is refused at once with RECORDING_FAILED; one
// whose file stops taking data (a full disk) ends with RECORDING_FAILED, the
// file keeping what it holds.
// A tuner that goes away (unplugged, its driver or adapter gone) is said
// once: TUNER_LOST with "Tuner '<name>' is gone"; its recordings end with
// RECORDING_FAILED (what they wrote stays), its display waits, as does one
// asked for meanwhile (a recording asked for fails at once). The thread
// then looks for it less and less often, and once it answers again says
// TUNER_REGAINED and sets the display up again. Other read faults are
// logged once and retried after a growing pause, never in a busy loop.
class FrontendThread : public Thread
{
public:
    typedef std::vector<std::shared_ptr<ChannelStream>> ChannelStreamList;

    // Opens "<adapter>/dvr0" read-only and non-blocking; SystemException
    // "Failed to open frontend device". Not started. The context outlives
    // the thread.
    FrontendThread(Frontend& frontend, const StreamingContext& context);
    ~FrontendThread() override;

    // Runs the thread when it does not run; requests start it too.
    void start();
    // Ends the loop and joins it; queued set-ups wait for the next start.
    void stop();

    // A display stream into the pipe "quiva.fifo" in the application folder.
    void start_display(Channel& channel);
    void stop_display();
    // A manual or scheduled recording; a scheduled one replaces a manual one
    // of the same channel, a manual request beside a scheduled one is
    // ignored. A recording on another transponder ends every stream here; a
    // display among them follows: DISPLAY_REQUESTED for the channel.
    // A from in the past (wall clock) begins the recording there when the
    // display's live buffer of the channel holds it, or at the buffer's
    // oldest point when it does not reach back so far (the stream's
    // get_catch_up_start says which); 0 records from now.
    void start_recording(Channel& channel, const Glib::ustring& description, bool scheduled, time_t from = 0);
    void stop_recording(const Channel& channel);
    // Only the manual recording of the channel; the thread is left running
    // when there is none.
    void stop_manual_recording(const Channel& channel);

    bool is_recording() const;
    bool is_recording(const Channel& channel) const;
    bool has_display_stream() const;
    // Whether a stream still waits for its set-up.
    bool is_setting_up() const;
    // GUI thread.
    const ChannelStreamList& get_streams() const { return streams; }
    Frontend& get_frontend() const { return frontend; }
    // Someone else tuned the device (a scan), which may report the last
    // transponder it locked while it is elsewhere: the next set-up tunes.
    void forget_tuning() { tuning_unknown = true; }
    // The transponder the tuner is on once the queued set-ups are done, as
    // far as the GUI thread can tell without asking the device.
    const Transponder& get_intended_transponder() const { return intended; }

    void start_epg_thread();
    void stop_epg_thread();

    // The pipe's path: ~/.quiva/quiva.fifo.
    static std::string get_fifo_path();

protected:
    void run() override;

private:
    struct Route
    {
        ChannelStream* stream;
        bool pmt; // the broadcast PMT, watched instead of written
    };

    // Tunes when the stream's transponder is not the current one, reads PAT
    // and PMT and sets one PES filter per PID of the service. This thread.
    void setup_dvb(ChannelStream& stream);
    // One queued set-up, with its event; false when none waits.
    bool run_setup();
    void finish_setup(const std::shared_ptr<ChannelStream>& stream, CoreEvent& event);
    void refresh_routes();
    // Appends the stream and queues its set-up (GUI thread).
    void add_stream(const std::shared_ptr<ChannelStream>& stream);
    void wake_up();
    void on_event(const CoreEvent& event);
    // One turn of the loop: a set-up, a batch of packets or a look for a
    // tuner that is gone.
    void run_step(std::vector<uint8_t>& buffer, size_t& carried, bool& gathered);
    enum class ReadResult
    {
        DATA,
        EMPTY,
        // error holds the errno of the failed read
        FAILED
    };
    // Streaming one batch.
    ReadResult stream_batch(std::vector<uint8_t>& buffer, size_t& carried, int& error);
    // Marks a recording whose file failed and says so (this thread).
    void end_unwritable(ChannelStream& stream);
    // Waits for data, a stop or the quiet time of the lock watch; true when
    // the dvr device has something.
    bool wait_for_data();
    // Reads and routes what the device holds; carried keeps a split packet.
    ReadResult read_available(std::vector<uint8_t>& buffer, size_t& carried, int& error);
    // Clears the wake-up of a request or a stop.
    void clear_wake();
    void process_packets(const uint8_t* data, size_t length);
    void build_routes();
    bool has_starting_display(int64_t now) const;
    // Sleeps up to timeout_ms unless stop() comes first.
    void pause(int timeout_ms);
    bool is_repeat(const uint8_t* packet);
    void read_section(const Glib::ustring& demux_path, int pid, int table_id, Buffer& section);
    Transponder get_current_transponder() const;
    // Removes and destroys the matching streams, a RECORDING_ENDED for each
    // recording that had been set up; true when any was a display.
    bool remove_streams(const std::function<bool(const ChannelStream&)>& matches);
    // Gives a new recording the display's buffer from that time on, if it holds it.
    void begin_in_live_buffer(ChannelStream& recording, time_t from) const;
    // Breaks, drops and the size of the file so far.
    static RecordingHealth get_recording_health(const ChannelStream& stream);
    static size_t get_file_size(const std::string& path);

    // A read that failed: the tuner gone, or a fault to retry later.
    void on_read_failure(int error);
    // Logs trouble when it is new and sleeps a little longer each time.
    void back_off(const Glib::ustring& trouble);
    // Data flows: the trouble, if any, is over.
    void on_streaming();
    // Says so, ends the recordings, sets the displays to wait, closes the devices.
    void lose_tuner(const Glib::ustring& cause);
    void end_streams_of_lost_tuner();
    // Recordings asked for while the tuner is gone fail at once.
    void fail_queued_recordings();
    // While the tuner is gone: waits for the next look (or a request), and
    // takes the tuner back when it answers.
    void look_for_tuner();
    bool reopen_devices();
    void regain_tuner();
    Glib::ustring get_gone_message() const;

    Frontend& frontend;
    const StreamingContext context;
    const std::string dvr_path;
    FileDescriptor fd;
    // An eventfd that stop() signals, so the thread needs no time-out to see it.
    FileDescriptor wake;
    ChannelStreamList streams;
    // Held by the loop for a batch, by the GUI thread to change the list.
    std::mutex streams_mutex;
    // Per PID, the ready streams its packets go to; rebuilt when the PIDs
    // or the list change.
    std::vector<std::vector<Route>> routes;
    std::atomic<bool> routes_stale;
    bool streaming;
    std::mutex setups_mutex;
    std::deque<std::shared_ptr<ChannelStream>> setups;
    Transponder intended;
    std::atomic<bool> tuning_unknown;
    LockWatch lock_watch;
    mutable std::mutex epg_mutex;
    std::unique_ptr<EpgCollector> epg_thread;
    sigc::connection events_connection;
    uint8_t last_packet[TS_PACKET_SIZE];
    // The frontend thread's alone: whether the tuner is gone, when to look
    // for it next, the pause before the next try after a fault, and the
    // fault last logged.
    bool gone;
    int64_t next_look;
    int retry_ms;
    Glib::ustring trouble;
};

#endif
