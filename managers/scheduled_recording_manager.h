#ifndef QUIVA_MANAGERS_SCHEDULED_RECORDING_MANAGER_H
#define QUIVA_MANAGERS_SCHEDULED_RECORDING_MANAGER_H

#include "managers/scheduled_recording.h"

#include <ctime>
#include <functional>
#include <linux/dvb/frontend.h>
#include <list>
#include <mutex>
#include <sigc++/signal.h>
#include <vector>

class Channel;
class ChannelManager;
class Configuration;
class Connection;
class EpgEvent;
class ScheduledRecordingManager;
typedef struct _DBusGConnection DBusGConnection;

typedef std::list<ScheduledRecording> ScheduledRecordingList;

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
    ScheduledRecordingManager(const ScheduledRecordingManager&) = delete;
    ScheduledRecordingManager& operator=(const ScheduledRecordingManager&) = delete;

    // Emitted when a finished recording's after-action is to close the
    // program; the application quits in its handler.
    sigc::signal<void>& signal_quit() { return quit; }

    // The file that set and delete write to through a connection of their own.
    void set_database_filename(const Glib::ustring& filename);

    // Replaces the list with the stored recordings that have not ended or
    // recur, in start order.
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
    const ScheduledRecordingList& get_scheduled_recordings() const { return scheduled_recordings; }

    // From a guide event, with the configured extra minutes before and after.
    void add_scheduled_recording(const EpgEvent& event);
    bool is_scheduled(const EpgEvent& event);
    void remove_scheduled_recording(const EpgEvent& event);

    // Removes finished one-time recordings, performing their after-action,
    // and returns the recordings due at now.
    ScheduledRecordingList check_scheduled_recordings(time_t now = time(nullptr));
    // After the channel list was replaced: forgets the recordings whose
    // channel is gone (their rows went with the channels' save) and returns
    // them, so that later requests are not refused over them.
    ScheduledRecordingList remove_recordings_without_channel();

    // The first recording on the channel due at now, or 0.
    int get_scheduled_recording_id(unsigned int channel_id, time_t now = time(nullptr));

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
    void check_set_request(const ScheduledRecording& recording, const Channel& channel,
                           ScheduledRecording*& stored);
    void save_now();
    void write(Connection& connection);
    void perform_action(int action_after);
    void log_table(time_t now);
    ScheduledRecording* find(int scheduled_recording_id);

    mutable std::recursive_mutex mutex;
    ScheduledRecordingList scheduled_recordings;
    bool dirty;
    Glib::ustring database_filename;
    ScheduledRecordingEnvironment environment;
    ChannelManager& channels;
    Configuration& configuration;
    sigc::signal<void> quit;
    // Holds living now; the GUI thread's alone.
    int hold_count = 0;
};

#endif
