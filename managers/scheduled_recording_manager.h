#ifndef QUIVA_MANAGERS_SCHEDULED_RECORDING_MANAGER_H
#define QUIVA_MANAGERS_SCHEDULED_RECORDING_MANAGER_H

#include "managers/scheduled_recording.h"
#include "managers/scheduled_recording_failures.h"

#include <ctime>
#include <functional>
#include <linux/dvb/frontend.h>
#include <list>
#include <mutex>
#include <sigc++/connection.h>
#include <sigc++/signal.h>
#include <vector>

class Channel;
class ChannelManager;
class Configuration;
class Connection;
class EpgEvent;
class EventChannel;
class ScheduledRecordingManager;
typedef struct _DBusGConnection DBusGConnection;

typedef std::list<ScheduledRecording> ScheduledRecordingList;
class Transponder;

// What add_scheduled_recordings did, by position in the events it was given.
struct ScheduledBatch
{
    std::vector<size_t> scheduled;
    // With the reason, as set_scheduled_recording would have raised it.
    std::vector<std::pair<size_t, Glib::ustring>> refused;
    // Not looked at: past the limit, or a quit came.
    size_t left = 0;
};

// How add_scheduled_recordings goes about it, read on the GUI thread.
struct ScheduleBatchRequest
{
    size_t limit = 0;
    // The settings record_extra_before and record_extra_after.
    int extra_before_minutes = 0;
    int extra_after_minutes = 0;
    // The transponder shown now, or null: a tuner on it is preferred.
    const Transponder* display = nullptr;
    // Asked between events; true ends the batch.
    std::function<bool()> stopping;
};

// The recording of a guide event with extra minutes before and after.
ScheduledRecording make_scheduled_recording(const EpgEvent& event, int extra_before_minutes, int extra_after_minutes);

// A tuner a recording may be given: its frontend path and delivery system.
struct RecordingDevice
{
    Glib::ustring path;
    fe_type_t frontend_type;
    // What DTV_ENUM_DELSYS reported; empty: the type's first generation.
    std::vector<fe_delivery_system_t> delivery_systems;

    bool can_receive(fe_delivery_system_t system) const;
};

// What a scheduled recording manager needs from around it: the application
// passes the process's own objects, tests their own. None may be empty.
struct ScheduledRecordingEnvironment
{
    // The tuners a recording may be given (the device manager's frontends).
    std::function<std::vector<RecordingDevice>()> devices;
    // The channel shown now (the stream manager's display), or null.
    std::function<const Channel*()> display_channel;
    // Starts and stops the streams of what is due
    // (update_scheduled_recording_streams of scheduled_recording_streams.h
    // on the stream and channel managers).
    std::function<void(ScheduledRecordingManager&)> check;
    // The session bus, for the shutdown after a recording.
    std::function<DBusGConnection*()> session_bus;
};

// The owner of the scheduled recordings, kept in table scheduled_recording.
// Refuses requests that collide, picks a device, says every minute which
// recordings are due, removes finished one-time ones (then runs their
// after-action) and moves recurring ones on. Runs on the GUI thread; its
// recursive lock covers each operation as a whole and is taken before the
// channel manager's and the database lock.
class ScheduledRecordingManager
{
public:
    // Exception when a member of environment is empty. The channels are
    // those the recordings name; the configuration gives the extra minutes
    // around a guide event. Both outlive the manager.
    ScheduledRecordingManager(const ScheduledRecordingEnvironment& environment, ChannelManager& channels,
                              Configuration& configuration);
    ~ScheduledRecordingManager();
    ScheduledRecordingManager(const ScheduledRecordingManager&) = delete;
    ScheduledRecordingManager& operator=(const ScheduledRecordingManager&) = delete;

    // Emitted when a finished recording's after-action is to close the
    // program; the application quits in its handler.
    sigc::signal<void>& signal_quit() { return quit; }

    // Hears of recordings that failed (mark_failed with the event's channel,
    // tuner and cause), and says there, lasting, when a save fails. The
    // channel outlives the manager.
    void connect_events(EventChannel& events);

    // The file that set and delete write to through a connection of their own.
    void set_database_filename(const Glib::ustring& filename);

    // Replaces the list with the stored recordings that have not ended or
    // recur, in start order, and the failures with the stored ones.
    void load(Connection& connection);
    // Writes the list when dirty, moves ended recurring recordings on by one
    // step and deletes ended one-time ones, in one transaction. A failure
    // (SQLiteException, among them a file another program keeps busy past
    // a few seconds) leaves the file and the list as they were, still dirty.
    void save(Connection& connection);
    bool is_dirty() const;

    // Adds (id 0) or updates the stored recording of that id, choosing a
    // device when it has none, then saves and runs the check at once.
    // Exceptions for no device, a conflict or a duplicate leave everything
    // as it was.
    void set_scheduled_recording(const ScheduledRecording& recording);
    void delete_scheduled_recording(int scheduled_recording_id);
    // Exception "Scheduled recording '%1' not found".
    ScheduledRecording get_scheduled_recording(int scheduled_recording_id);
    // A copy: the auto-record search adds from the core's worker.
    ScheduledRecordingList get_scheduled_recordings() const;

    // From a guide event, with the configured extra minutes before and after.
    void add_scheduled_recording(const EpgEvent& event);
    bool is_scheduled(const EpgEvent& event);
    // Auto-record's way in, for a worker: a recording for each event (as
    // add_scheduled_recording makes it) not already covered, at most limit
    // of them, each checked as set_scheduled_recording checks it, but
    // against an index of the stored recordings built once, so the cost
    // grows with the events and the recordings, not with their product.
    // Saved once on connection; the streams' check is left to the GUI
    // thread.
    ScheduledBatch add_scheduled_recordings(const std::vector<EpgEvent>& events, const ScheduleBatchRequest& request,
                                            Connection& connection);
    void remove_scheduled_recording(const EpgEvent& event);

    // Removes finished one-time recordings, performing their after-action,
    // and returns the recordings due at now.
    ScheduledRecordingList check_scheduled_recordings(time_t now = time(nullptr));
    // After the channel list was replaced: forgets the recordings whose
    // channel is gone (their rows went with the channels' save) and returns
    // them, so that later requests are not refused over them.
    ScheduledRecordingList remove_recordings_without_channel();

    // The first recording on the channel due at now, or 0. An occurrence
    // that failed is not due: it is not tried again, and keeps its failure
    // until the user dismisses it.
    int get_scheduled_recording_id(unsigned int channel_id, time_t now = time(nullptr));

    // The recording on the channel (and tuner, when one is named) that runs
    // at now, or ended less than a minute before (its news may come late),
    // failed for reason: kept as a failure of that occurrence. False when
    // no such recording runs, or it has failed already.
    bool mark_failed(unsigned int channel_id, const Glib::ustring& device, const Glib::ustring& reason,
                     time_t now = time(nullptr));
    // Oldest first.
    const ScheduledRecordingFailureList& get_failures() const { return failures; }
    // The failure of that occurrence (its id and start), or null.
    const ScheduledRecordingFailure* find_failure(const ScheduledRecording& occurrence) const;
    // Forgets the failure of an occurrence, and saves; one still in its slot
    // is due again, and the check that follows the save starts it.
    void dismiss_failure(int scheduled_recording_id, time_t start_time);
    // While a ScheduledRecordingHold on this manager lives. GUI thread.
    bool is_held() const { return hold_count > 0; }

private:
    friend class ScheduledRecordingHold;

    // The device chosen, or empty; then in_the_way is the recording that
    // keeps the first suitable tuner busy, if any.
    Glib::ustring select_device(ScheduledRecording& recording, const Channel& channel,
                                const ScheduledRecording*& in_the_way);
    // What the device records that recording would collide with, or null.
    const ScheduledRecording* find_recording_in_the_way(const ScheduledRecording& recording, const Channel& channel,
                                                        const Glib::ustring& device);
    Glib::ustring get_conflict_text(const ScheduledRecording& other);
    void check_set_request(const ScheduledRecording& recording, const Channel& channel,
                           ScheduledRecording*& stored);
    void save_now();
    void load_recordings(Connection& connection);
    void write(Connection& connection);
    void report_save_failure();
    void perform_action(int action_after);
    void log_table(time_t now);
    ScheduledRecording* find(int scheduled_recording_id);

    mutable std::recursive_mutex mutex;
    ScheduledRecordingList scheduled_recordings;
    ScheduledRecordingFailureList failures;
    bool dirty;
    Glib::ustring database_filename;
    ScheduledRecordingEnvironment environment;
    ChannelManager& channels;
    Configuration& configuration;
    sigc::signal<void> quit;
    EventChannel* events;
    sigc::connection events_connection;
    // Holds living now; the GUI thread's alone.
    int hold_count = 0;
};

#endif
