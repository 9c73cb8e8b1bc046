#ifndef QUIVA_MANAGERS_CORE_H
#define QUIVA_MANAGERS_CORE_H

#include "core/configuration.h"
#include "core/event_channel.h"
#include "core/options.h"
#include "core/session_bus.h"
#include "data/connection.h"
#include "data/database_initialiser.h"
#include "managers/background_work.h"
#include "dvb/device_manager.h"
#include "managers/channel_manager.h"
#include "managers/problem_log.h"
#include "managers/scheduled_recording_manager.h"
#include "streaming/stream_manager.h"
#include "streaming/streaming_context.h"

#include <memory>

class CheckpointThread;
class GuideLoader;

// The program without its windows. Builds, in this order, the event channel,
// the configuration, the session bus, the database connection, the device,
// channel, scheduled recording and stream managers and the background work
// thread, and hands them by reference to whoever needs them; ends them in
// reverse, the streams and every thread they run, and the background work,
// stopped and joined before the final save. Made and
// ended on the thread whose main context delivers its events (the GUI's);
// several may live in one process.
class Core
{
public:
    // Opens the database file (SQLiteException) and connects to the session
    // bus (logged when there is none). Nothing is started.
    Core(const Options& options, const Glib::ustring& database_filename);
    // Ends the guide's load and stop(), then the final save when the
    // database was ready (guides not loaded by then are left out of it).
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Creates or checks the tables; ask decides an out-of-date file's rebuild.
    // False when the rebuild was declined: nothing is saved then.
    bool initialise_database(const DatabaseVersionQuestion& ask);
    // Finds the tuners, loads the channels, creates and starts one frontend
    // thread per tuner, and loads the scheduled recordings when a tuner
    // exists; then starts loading the stored guide on a thread of its own
    // (GUIDE_LOADED as it arrives), so nothing here waits for the guide. A
    // failure propagates; what was done stays.
    void start();
    // Waits until the stored guide is in memory (or its load failed).
    void wait_for_guide();
    // Stops every frontend thread and its guide collection, joined. The
    // destructor calls it; a later start of the streams is the caller's.
    void stop();
    // Writes the scheduled recordings and the channels (with their guide;
    // not while the guide loads), on the calling thread.
    void save();

    const Options& get_options() const { return options; }
    EventChannel& get_events() { return events; }
    Configuration& get_configuration() { return configuration; }
    SessionBus& get_session_bus() { return session_bus; }
    Connection& get_connection() { return connection; }
    const Glib::ustring& get_database_filename() const { return database_filename; }
    bool is_database_ready() const { return database_ready; }
    DeviceManager& get_device_manager() { return devices; }
    ChannelManager& get_channel_manager() { return channels; }
    ScheduledRecordingManager& get_scheduled_recording_manager() { return recordings; }
    StreamManager& get_stream_manager() { return streams; }
    // The news that waits for the user to read it.
    ProblemLog& get_problems() { return problems; }
    // The worker for the saves, the prune and the auto-record search.
    BackgroundWork& get_background_work() { return background; }
    // Starts the due scheduled recordings and stops the ones no longer due.
    void check_scheduled_recordings();

private:
    ScheduledRecordingEnvironment make_environment();

    const Options options;
    EventChannel events;
    Configuration configuration;
    SessionBus session_bus;
    const Glib::ustring database_filename;
    Connection connection;
    // Takes the log checkpoints off the GUI thread once the file is ready.
    std::unique_ptr<CheckpointThread> checkpoints;
    bool database_ready;
    DeviceManager devices;
    ChannelManager channels;
    // Before the managers that post: it hears each event before the windows.
    ProblemLog problems;
    ScheduledRecordingManager recordings;
    StreamingContext streaming_context;
    StreamManager streams;
    std::unique_ptr<GuideLoader> guide_loader;
    // Last: ended first, before anything its jobs use.
    BackgroundWork background;
    sigc::connection schedule_changed;
};

#endif
