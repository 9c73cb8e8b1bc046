#ifndef QUIVA_STREAMING_FRONTEND_THREAD_H
#define QUIVA_STREAMING_FRONTEND_THREAD_H

#include <functional>
#include <memory>
#include <vector>
#include <glibmm/ustring.h>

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
// logs when the tuner loses and regains its lock.
// Every operation but run() is called on the GUI thread; each one that
// changes the streams stops (joins) the thread first and starts it again
// afterwards, so the running loop never sees the list change.
class FrontendThread : public Thread
{
public:
    typedef std::vector<std::unique_ptr<ChannelStream>> ChannelStreamList;

    // Opens "<adapter>/dvr0" read-only and non-blocking; SystemException
    // "Failed to open frontend device". Not started. The context outlives
    // the thread.
    FrontendThread(Frontend& frontend, const StreamingContext& context);
    ~FrontendThread() override;

    void start();
    void stop();

    // Tunes when the stream's transponder is not the current one, reads PAT
    // and PMT and sets one PES filter per PID of the service.
    void setup_dvb(ChannelStream& stream);

    // A display stream into the pipe "quiva.fifo" in the application folder.
    void start_display(Channel& channel);
    void stop_display();
    // A manual or scheduled recording; a scheduled one replaces a manual one
    // of the same channel, a manual request beside a scheduled one is
    // ignored. A recording on another transponder ends every stream here; a
    // display among them follows: DISPLAY_REQUESTED for the channel.
    void start_recording(Channel& channel, const Glib::ustring& description, bool scheduled);
    void stop_recording(const Channel& channel);
    // Only the manual recording of the channel; the thread is left running
    // when there is none.
    void stop_manual_recording(const Channel& channel);

    bool is_recording() const;
    bool is_recording(const Channel& channel) const;
    bool has_display_stream() const;
    const ChannelStreamList& get_streams() const { return streams; }
    Frontend& get_frontend() const { return frontend; }

    void start_epg_thread();
    void stop_epg_thread();
    int get_last_epg_update_time() const;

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

    // Waits for data, a stop or the quiet time of the lock watch; true when
    // the dvr device has something.
    bool wait_for_data();
    // Reads and routes what the device holds; carried keeps a split packet.
    // False when there was nothing.
    bool read_available(std::vector<uint8_t>& buffer, size_t& carried);
    void process_packets(const uint8_t* data, size_t length);
    void build_routes();
    bool has_starting_display(int64_t now) const;
    // Sleeps up to timeout_ms unless stop() comes first.
    void pause(int timeout_ms);
    bool is_repeat(const uint8_t* packet);
    void read_section(const Glib::ustring& demux_path, int pid, int table_id, Buffer& section);
    Transponder get_current_transponder() const;
    // stop, change, start; start also when the change throws.
    void change_streams(const std::function<void()>& change);
    // Removes and destroys the matching streams; true when any was a display.
    bool remove_streams(const std::function<bool(const ChannelStream&)>& matches);

    Frontend& frontend;
    const StreamingContext context;
    FileDescriptor fd;
    // An eventfd that stop() signals, so the thread needs no time-out to see it.
    FileDescriptor wake;
    ChannelStreamList streams;
    // Per PID, the streams its packets go to; rebuilt when the PIDs change.
    std::vector<std::vector<Route>> routes;
    LockWatch lock_watch;
    std::unique_ptr<EpgCollector> epg_thread;
    uint8_t last_packet[TS_PACKET_SIZE];
};

#endif
