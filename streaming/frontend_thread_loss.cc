// A frontend thread's faults: a tuner that goes away and comes back, and
// read faults that must not become a busy loop.
#include "streaming/frontend_thread.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <glib.h>

#include "core/i18n.h"
#include "dvb/channel.h"
#include "dvb/frontend.h"

namespace {

// The pauses after a fault, and between two looks for a tuner that is
// gone, start short and double up to the longest.
const int FIRST_RETRY_MS = 100;
const int LONGEST_RETRY_MS = 5000;

}

Glib::ustring FrontendThread::get_gone_message() const
{
    return Glib::ustring::compose(_("Tuner '%1' is gone"), frontend.get_display_name());
}

void FrontendThread::on_read_failure(int error)
{
    if (error == EOVERFLOW)
    {
        // The reader fell behind: the next read starts afresh.
        return;
    }
    if (!frontend.is_present())
    {
        lose_tuner(g_strerror(error));
        return;
    }
    back_off(Glib::ustring::compose(_("Frontend read failed (%1)"), frontend.get_path()) + ": " + g_strerror(error));
}

void FrontendThread::back_off(const Glib::ustring& fault)
{
    if (fault != trouble)
    {
        g_message("%s (trying again)", fault.c_str());
        trouble = fault;
    }
    retry_ms = std::min(std::max(retry_ms * 2, FIRST_RETRY_MS), LONGEST_RETRY_MS);
    pause(retry_ms);
}

void FrontendThread::on_streaming()
{
    if (!trouble.empty())
    {
        g_message("Frontend reads again (%s)", frontend.get_path().c_str());
        trouble.clear();
    }
    retry_ms = 0;
}

void FrontendThread::lose_tuner(const Glib::ustring& cause)
{
    const Glib::ustring path = frontend.get_path();
    g_message("Tuner '%s' is gone (%s): %s", frontend.get_display_name().c_str(), path.c_str(), cause.c_str());
    gone = true;
    trouble.clear();
    retry_ms = FIRST_RETRY_MS;
    next_look = g_get_monotonic_time() + retry_ms * 1000;
    CoreEvent lost = CoreEvent::make(EventKind::TUNER_LOST, 0, get_gone_message());
    lost.device = path;
    context.events.post(lost);
    // Its sections fail as the packets do.
    stop_epg_thread();
    end_streams_of_lost_tuner();
    fd.reset();
    frontend.close();
}

void FrontendThread::end_streams_of_lost_tuner()
{
    std::vector<std::shared_ptr<ChannelStream>> waiting;
    {
        std::lock_guard<std::mutex> guard(streams_mutex);
        for (const std::shared_ptr<ChannelStream>& stream : streams)
        {
            if (!stream->is_recording())
            {
                // A display set up again when the tuner is back; one still
                // in the queue stays there.
                if (stream->is_ready())
                {
                    stream->set_setup(StreamSetup::SETTING_UP);
                    waiting.push_back(stream);
                }
                continue;
            }
            if (!stream->is_ready())
            {
                // Failed already, or waiting in the queue, which fails it.
                continue;
            }
            stream->flush();
            // The GUI thread removes a failed stream, and with it its file's
            // descriptor; the file stays as it is.
            CoreEvent event = CoreEvent::make(
                EventKind::RECORDING_FAILED, stream->get_channel().channel_id,
                Glib::ustring::compose(_("Tuner '%1' is gone; what was recorded until then is kept in '%2'"),
                                       frontend.get_display_name(), stream->get_filename()));
            event.device = frontend.get_path();
            event.health = get_recording_health(*stream);
            stream->set_setup(StreamSetup::FAILED);
            context.events.post(event);
        }
        routes_stale = true;
    }
    std::lock_guard<std::mutex> guard(setups_mutex);
    setups.insert(setups.begin(), waiting.begin(), waiting.end());
}

void FrontendThread::fail_queued_recordings()
{
    std::vector<std::shared_ptr<ChannelStream>> failing;
    {
        std::lock_guard<std::mutex> guard(setups_mutex);
        for (auto i = setups.begin(); i != setups.end();)
        {
            if ((*i)->is_recording())
            {
                failing.push_back(*i);
                i = setups.erase(i);
            }
            else
            {
                ++i;
            }
        }
    }
    for (const std::shared_ptr<ChannelStream>& stream : failing)
    {
        if (stream->get_setup() != StreamSetup::FAILED)
        {
            CoreEvent event =
                CoreEvent::make(EventKind::RECORDING_FAILED, stream->get_channel().channel_id, get_gone_message());
            event.device = frontend.get_path();
            finish_setup(stream, event);
        }
    }
}

void FrontendThread::look_for_tuner()
{
    const int64_t now = g_get_monotonic_time();
    if (now < next_look)
    {
        // A request or a stop ends the wait early.
        struct pollfd descriptor = {wake.get(), POLLIN, 0};
        if (::poll(&descriptor, 1, static_cast<int>((next_look - now) / 1000) + 1) > 0)
        {
            clear_wake();
        }
        return;
    }
    if (reopen_devices())
    {
        regain_tuner();
        return;
    }
    retry_ms = std::min(retry_ms * 2, LONGEST_RETRY_MS);
    next_look = now + retry_ms * 1000;
}

bool FrontendThread::reopen_devices()
{
    if (!frontend.reopen())
    {
        return false;
    }
    fd.reset();
    fd.reset(::open(dvr_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    return fd.is_open();
}

void FrontendThread::regain_tuner()
{
    const Glib::ustring name = frontend.get_display_name();
    const Glib::ustring path = frontend.get_path();
    g_message("Tuner '%s' is back (%s)", name.c_str(), path.c_str());
    gone = false;
    retry_ms = 0;
    // The device came back untuned.
    tuning_unknown = true;
    lock_watch.restart(g_get_monotonic_time());
    CoreEvent event = CoreEvent::make(EventKind::TUNER_REGAINED, 0,
                                      Glib::ustring::compose(_("Tuner '%1' is back"), name));
    event.device = path;
    context.events.post(event);
}
