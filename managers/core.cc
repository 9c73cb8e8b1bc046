#include "managers/core.h"

#include "data/checkpoint_thread.h"
#include "data/database_schema.h"
#include "managers/epg_thread.h"
#include "managers/guide_loader.h"
#include "managers/scheduled_recording_streams.h"

#include <glib.h>

Core::Core(const Options& options, const Glib::ustring& database_filename)
    : options(options), database_filename(database_filename), connection(database_filename), database_ready(false),
      problems(events, channels), recordings(make_environment(), channels, configuration),
      streaming_context{configuration, events, options.read_timeout * 1000,
                        options.disable_epg_thread
                            ? EpgCollectorFactory()
                            : make_epg_thread_factory(channels, configuration, options.read_timeout * 1000)},
      background(events)
{
    g_debug("Core constructed");
    session_bus.connect();
    recordings.set_database_filename(database_filename);
    recordings.connect_events(events);
    schedule_changed = events.signal_event().connect([this](const CoreEvent& event) {
        if (event.kind == EventKind::SCHEDULE_CHANGED)
        {
            try
            {
                check_scheduled_recordings();
            }
            catch (...)
            {
                events.post_current_error();
            }
            events.post(EventKind::STATE_CHANGED);
        }
    });
}

Core::~Core()
{
    g_debug("Core stopping");
    // Before the save: a guide half read would be saved as what is in it.
    guide_loader.reset();
    schedule_changed.disconnect();
    stop();
    // A save under way is finished, a search ends at its next event.
    background.finish();
    if (database_ready)
    {
        try
        {
            save();
        }
        catch (const Glib::Exception& exception)
        {
            g_message("Failed to save at exit: %s", exception.what().c_str());
        }
    }
    // The last save's log is copied by now; closing the last connection
    // copies anything left and removes the log file.
    checkpoints.reset();
    g_debug("Core stopped");
}

ScheduledRecordingEnvironment Core::make_environment()
{
    ScheduledRecordingEnvironment environment;
    environment.devices = [this]() {
        std::vector<RecordingDevice> found;
        for (const Frontend* frontend : devices.get_frontends())
        {
            found.push_back({frontend->get_path(), frontend->get_frontend_type(), frontend->get_delivery_systems()});
        }
        return found;
    };
    environment.display_channel = [this]() -> const Channel* {
        return streams.has_display_stream() ? &streams.get_display_channel() : nullptr;
    };
    environment.check = [this](ScheduledRecordingManager& manager) {
        update_scheduled_recording_streams(manager, streams, channels, events);
    };
    environment.session_bus = [this]() { return session_bus.get_connection(); };
    return environment;
}

bool Core::initialise_database(const DatabaseVersionQuestion& ask)
{
    database_ready = ::initialise_database(connection, connection.get_schema(), ask);
    if (database_ready && !checkpoints)
    {
        try
        {
            checkpoints.reset(new CheckpointThread(database_filename));
        }
        catch (const Glib::Exception& exception)
        {
            // The commits then checkpoint themselves, as SQLite does.
            g_message("Database log checkpoints stay with the saves: %s", exception.what().c_str());
        }
    }
    return database_ready;
}

void Core::start()
{
    devices.initialise(options.devices);
    try
    {
        // The guide comes after the window, below.
        channels.load_channels(connection);
    }
    catch (...)
    {
        // The program comes up all the same, with what was loaded; saves
        // refuse from now on rather than delete what was not.
        events.post_current_error();
    }
    const Glib::ustring unread = channels.describe_unread_channels();
    if (!unread.empty())
    {
        events.post(EventKind::ERROR, 0, unread);
    }
    streams.create(devices.get_frontends(), streaming_context);
    streams.start();
    if (!devices.get_frontends().empty())
    {
        recordings.load(connection);
    }
    if (!channels.are_guides_loaded() && !guide_loader)
    {
        guide_loader.reset(new GuideLoader(channels, database_filename, events));
        guide_loader->start();
    }
}

void Core::wait_for_guide()
{
    if (guide_loader)
    {
        guide_loader->join(false);
    }
}

void Core::stop()
{
    streams.stop_and_wait();
}

void Core::save()
{
    recordings.save(connection);
    channels.save(connection);
}

void Core::check_scheduled_recordings()
{
    update_scheduled_recording_streams(recordings, streams, channels, events);
}
