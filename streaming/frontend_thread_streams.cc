// The requests a frontend thread carries out for the stream manager.
#include "streaming/frontend_thread.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <glib.h>
#include <glibmm/miscutils.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "core/event_channel.h"
#include "dvb/channel.h"
#include "dvb/file_descriptor.h"
#include "dvb/frontend.h"
#include "streaming/display_pipe.h"
#include "streaming/live_buffer.h"
#include "streaming/recording_file_name.h"

std::string FrontendThread::get_fifo_path()
{
    // HOME first: GLib keeps the home folder it saw at its first call.
    const std::string home = Glib::getenv("HOME");
    return Glib::build_filename(home.empty() ? Glib::get_home_dir() : home, ".quiva", "quiva.fifo");
}

void FrontendThread::wake_up()
{
    const uint64_t one = 1;
    if (::write(wake.get(), &one, sizeof(one)) == -1)
    {
        g_debug("Frontend wake-up failed: %s", g_strerror(errno));
    }
}

void FrontendThread::add_stream(const std::shared_ptr<ChannelStream>& stream)
{
    {
        std::lock_guard<std::mutex> guard(streams_mutex);
        streams.push_back(stream);
    }
    {
        std::lock_guard<std::mutex> guard(setups_mutex);
        setups.push_back(stream);
    }
    start();
    intended = stream->get_channel().transponder;
    wake_up();
}

namespace {

struct Ended
{
    unsigned int channel_id;
    std::string filename;
    RecordingHealth health;
};

}

size_t FrontendThread::get_file_size(const std::string& path)
{
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 ? status.st_size : 0;
}

RecordingHealth FrontendThread::get_recording_health(const ChannelStream& stream)
{
    RecordingHealth health;
    health.continuity_errors = stream.get_health().get_continuity_errors();
    health.transport_errors = stream.get_health().get_transport_errors();
    health.dropped_packets = stream.get_output().get_dropped_packets();
    health.bytes_written = get_file_size(stream.get_filename());
    return health;
}

bool FrontendThread::remove_streams(const std::function<bool(const ChannelStream&)>& matches)
{
    bool removed_display = false;
    ChannelStreamList removed;
    {
        std::lock_guard<std::mutex> guard(streams_mutex);
        for (auto i = streams.begin(); i != streams.end();)
        {
            if (matches(**i))
            {
                removed_display = removed_display || (*i)->get_type() == CHANNEL_STREAM_TYPE_DISPLAY;
                removed.push_back(*i);
                i = streams.erase(i);
            }
            else
            {
                ++i;
            }
        }
        routes_stale = true;
    }
    std::vector<Ended> ended;
    for (const std::shared_ptr<ChannelStream>& stream : removed)
    {
        if (stream->is_recording() && stream->get_setup() != StreamSetup::FAILED)
        {
            ended.push_back({stream->get_channel().channel_id, stream->get_filename(), get_recording_health(*stream)});
        }
    }
    // A stream still being set up ends with its set-up, on the frontend thread.
    removed.clear();
    for (Ended& recording : ended)
    {
        // Again now that the file is closed.
        recording.health.bytes_written = get_file_size(recording.filename);
        CoreEvent event = CoreEvent::make(EventKind::RECORDING_ENDED, recording.channel_id, recording.filename);
        event.device = frontend.get_path();
        event.health = recording.health;
        context.events.post(event);
    }
    return removed_display;
}

void FrontendThread::start_display(Channel& channel)
{
    g_debug("FrontendThread::start_display(%s)", channel.name.c_str());
    g_message("Creating new stream output");
    const std::string fifo_path = get_fifo_path();
    make_display_pipe(fifo_path);
    FileDescriptor check(::open(fifo_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!check.is_open())
    {
        throw SystemException(Glib::ustring::compose(_("Failed to open FIFO for reading '%1'"), fifo_path));
    }
    std::shared_ptr<ChannelStream> stream(
        new ChannelStream(CHANNEL_STREAM_TYPE_DISPLAY, channel, fifo_path, get_current_event_title(channel)));
    stream->set_live_buffer(make_live_buffer(context.configuration, context.events));
    check.reset();
    add_stream(stream);
}

void FrontendThread::stop_display()
{
    remove_streams([](const ChannelStream& stream) {
        if (stream.get_type() != CHANNEL_STREAM_TYPE_DISPLAY)
        {
            return false;
        }
        g_message("Stopped display stream");
        return true;
    });
    start();
}

void FrontendThread::begin_in_live_buffer(ChannelStream& recording, time_t from) const
{
    for (const std::shared_ptr<ChannelStream>& display : streams)
    {
        const std::shared_ptr<const LiveBufferState> state = display->get_live_buffer_state();
        if (display->get_type() != CHANNEL_STREAM_TYPE_DISPLAY || !(display->get_channel() == recording.get_channel()) ||
            !state || !display->is_ready())
        {
            continue;
        }
        CatchUpStart start;
        if (!find_catch_up_start(*state, from, g_get_real_time(), g_get_monotonic_time(), start))
        {
            return;
        }
        try
        {
            recording.set_catch_up(std::make_unique<BufferCatchUp>(state, start.offset), start);
            g_message("Recording '%s' from the live buffer at byte %lld (%s)", recording.get_channel().name.c_str(),
                      static_cast<long long>(start.offset),
                      start.from_programme_start ? "the programme's start" : "its oldest point");
        }
        catch (const Glib::Exception& exception)
        {
            g_message("Recording from now: %s", exception.what().c_str());
        }
        return;
    }
}

void FrontendThread::start_recording(Channel& channel, const Glib::ustring& description, bool scheduled, time_t from)
{
    const ChannelStreamType type = scheduled ? CHANNEL_STREAM_TYPE_SCHEDULED_RECORDING : CHANNEL_STREAM_TYPE_RECORDING;
    for (const std::shared_ptr<ChannelStream>& stream : streams)
    {
        if (!stream->is_recording() || !(stream->get_channel() == channel))
        {
            continue;
        }
        if (stream->get_type() == type)
        {
            g_debug("Channel '%s' is currently being recorded (%s)", channel.name.c_str(),
                    scheduled ? "scheduled" : "manual");
            start();
            return;
        }
        if (!scheduled)
        {
            g_message("Ignoring request to manually record a channel that is currently scheduled for recording");
            start();
            return;
        }
        break;
    }
    // Before anything else goes: a recording that cannot be written must
    // not end the display or a manual recording it would replace.
    std::shared_ptr<ChannelStream> stream(new ChannelStream(
        type, channel, make_recording_path(context.configuration, channel.name, description), description));
    try
    {
        stream->create_file();
    }
    catch (const Glib::Exception& exception)
    {
        CoreEvent event = CoreEvent::make(EventKind::RECORDING_FAILED, channel.channel_id, exception.what());
        event.device = frontend.get_path();
        context.events.post(event);
        start();
        return;
    }
    if (from != 0)
    {
        begin_in_live_buffer(*stream, from);
    }
    // A scheduled recording takes the place of a manual one of the channel.
    remove_streams([&](const ChannelStream& stream) {
        return stream.get_type() == CHANNEL_STREAM_TYPE_RECORDING && stream.get_channel() == channel;
    });

    g_message("Channel '%s' is currently not being recorded", channel.name.c_str());
    bool display_follows = false;
    if (channel.transponder != intended)
    {
        g_message("Need to change transponders to record this channel");
        display_follows = remove_streams([](const ChannelStream&) { return true; });
        if (display_follows)
        {
            g_message("This frontend is being used for the display so we need to switch display channels also");
        }
    }

    add_stream(stream);
    g_message("New recording channel created (%s)", frontend.get_path().c_str());
    if (display_follows)
    {
        context.events.post(EventKind::DISPLAY_REQUESTED, channel.channel_id);
    }
}

void FrontendThread::stop_recording(const Channel& channel)
{
    remove_streams([&](const ChannelStream& stream) { return stream.is_recording() && stream.get_channel() == channel; });
    start();
}

void FrontendThread::stop_manual_recording(const Channel& channel)
{
    remove_streams([&](const ChannelStream& stream) {
        return stream.get_type() == CHANNEL_STREAM_TYPE_RECORDING && stream.get_channel() == channel;
    });
}
