// The requests a frontend thread carries out for the stream manager.
#include "streaming/frontend_thread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "core/event_channel.h"
#include "dvb/channel.h"
#include "dvb/file_descriptor.h"
#include "dvb/frontend.h"
#include "streaming/recording_file_name.h"

std::string FrontendThread::get_fifo_path()
{
    // HOME first: GLib keeps the home folder it saw at its first call.
    const std::string home = Glib::getenv("HOME");
    return Glib::build_filename(home.empty() ? Glib::get_home_dir() : home, ".quiva", "quiva.fifo");
}

bool FrontendThread::remove_streams(const std::function<bool(const ChannelStream&)>& matches)
{
    bool removed_display = false;
    for (auto i = streams.begin(); i != streams.end();)
    {
        if (matches(**i))
        {
            removed_display = removed_display || (*i)->get_type() == CHANNEL_STREAM_TYPE_DISPLAY;
            i = streams.erase(i);
        }
        else
        {
            ++i;
        }
    }
    return removed_display;
}

// A request that fails leaves the streams already here running: a missing
// service for the display must not cost a recording on this tuner its data.
void FrontendThread::change_streams(const std::function<void()>& change)
{
    stop();
    try
    {
        change();
    }
    catch (...)
    {
        start();
        throw;
    }
    start();
}

void FrontendThread::start_display(Channel& channel)
{
    g_debug("FrontendThread::start_display(%s)", channel.name.c_str());
    change_streams([&] {
        g_message("Creating new stream output");
        const std::string fifo_path = get_fifo_path();
        g_mkdir_with_parents(Glib::path_get_dirname(fifo_path).c_str(), 0700);
        if (g_file_test(fifo_path.c_str(), G_FILE_TEST_EXISTS))
        {
            g_unlink(fifo_path.c_str());
        }
        if (mkfifo(fifo_path.c_str(), 0660) != 0)
        {
            throw Exception(Glib::ustring::compose(_("Failed to create FIFO '%1'"), fifo_path));
        }
        FileDescriptor check(::open(fifo_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!check.is_open())
        {
            throw SystemException(Glib::ustring::compose(_("Failed to open FIFO for reading '%1'"), fifo_path));
        }
        std::unique_ptr<ChannelStream> stream(
            new ChannelStream(CHANNEL_STREAM_TYPE_DISPLAY, channel, fifo_path, get_current_event_title(channel)));
        check.reset();

        setup_dvb(*stream);
        streams.push_back(std::move(stream));
    });
}

void FrontendThread::stop_display()
{
    stop();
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

void FrontendThread::start_recording(Channel& channel, const Glib::ustring& description, bool scheduled)
{
    const ChannelStreamType type = scheduled ? CHANNEL_STREAM_TYPE_SCHEDULED_RECORDING : CHANNEL_STREAM_TYPE_RECORDING;
    bool display_follows = false;
    change_streams([&] {
        for (const std::unique_ptr<ChannelStream>& stream : streams)
        {
            if (!stream->is_recording() || !(stream->get_channel() == channel))
            {
                continue;
            }
            if (stream->get_type() == type)
            {
                g_debug("Channel '%s' is currently being recorded (%s)", channel.name.c_str(),
                        scheduled ? "scheduled" : "manual");
                return;
            }
            if (!scheduled)
            {
                g_message("Ignoring request to manually record a channel that is currently scheduled for recording");
                return;
            }
            break;
        }
        // A scheduled recording takes the place of a manual one of the channel.
        remove_streams([&](const ChannelStream& stream) {
            return stream.get_type() == CHANNEL_STREAM_TYPE_RECORDING && stream.get_channel() == channel;
        });

        g_message("Channel '%s' is currently not being recorded", channel.name.c_str());
        if (channel.transponder != get_current_transponder())
        {
            g_message("Need to change transponders to record this channel");
            display_follows = remove_streams([](const ChannelStream&) { return true; });
            if (display_follows)
            {
                g_message("This frontend is being used for the display so we need to switch display channels also");
            }
        }

        std::unique_ptr<ChannelStream> stream(new ChannelStream(
            type, channel, make_recording_path(context.configuration, channel.name, description), description));
        setup_dvb(*stream);
        streams.push_back(std::move(stream));
        g_message("New recording channel created (%s)", frontend.get_path().c_str());
    });

    // After the recording is running, so that the display start this causes
    // finds the thread in a consistent state.
    if (display_follows)
    {
        context.events.post(EventKind::DISPLAY_REQUESTED, channel.channel_id);
    }
}

void FrontendThread::stop_recording(const Channel& channel)
{
    stop();
    remove_streams([&](const ChannelStream& stream) { return stream.is_recording() && stream.get_channel() == channel; });
    start();
}

void FrontendThread::stop_manual_recording(const Channel& channel)
{
    auto matches = [&](const ChannelStream& stream) {
        return stream.get_type() == CHANNEL_STREAM_TYPE_RECORDING && stream.get_channel() == channel;
    };
    bool found = false;
    for (const std::unique_ptr<ChannelStream>& stream : streams)
    {
        found = found || matches(*stream);
    }
    if (found)
    {
        stop();
        remove_streams(matches);
        start();
    }
}
