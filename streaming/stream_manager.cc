#include "streaming/stream_manager.h"

#include "dvb/delivery_system.h"

#include <algorithm>
#include <glib.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/channel.h"
#include "dvb/frontend.h"

namespace {

const char* device_name(const FrontendThread& thread)
{
    return thread.get_frontend().get_frontend_info().name;
}

}

StreamManager::StreamManager() : events(nullptr), stop_number(0), restart_pending(false) {}

StreamManager::~StreamManager()
{
    g_message("Destroying StreamManager");
    events_connection.disconnect();
    stop_and_wait();
    frontend_threads.clear();
    g_message("StreamManager destroyed");
}

void StreamManager::create(const std::vector<Frontend*>& frontends, const StreamingContext& context)
{
    g_debug("Creating stream manager");
    for (Frontend* frontend : frontends)
    {
        g_message("Creating frontend thread");
        frontend_threads.emplace_back(new FrontendThread(*frontend, context));
    }
    events = &context.events;
    // After the threads': they remove a failed stream first.
    events_connection = context.events.signal_event().connect([this](const CoreEvent& event) {
        if (event.kind == EventKind::DISPLAY_FAILED || event.kind == EventKind::RECORDING_FAILED ||
            event.kind == EventKind::RECORDING_ENDED)
        {
            update_record_action();
        }
        else if (event.kind == EventKind::STREAMS_STOPPED && is_stopping() && event.channel_id == stop_number)
        {
            on_stopped();
        }
    });
}

void StreamManager::start()
{
    if (is_stopping())
    {
        after_stop.push_back([this]() { start(); });
        restart_pending = true;
        return;
    }
    for (const std::unique_ptr<FrontendThread>& thread : frontend_threads)
    {
        g_message("Starting frontend thread");
        thread->start();
    }
}

void StreamManager::stop(std::function<void()> then)
{
    if (is_stopping() && restart_pending)
    {
        // After the start asked for since: stopped once more.
        after_stop.push_back([this, then]() { stop(then); });
        return;
    }
    if (then)
    {
        after_stop.push_back(std::move(then));
    }
    if (is_stopping())
    {
        return;
    }
    std::vector<FrontendThread*> threads;
    for (const std::unique_ptr<FrontendThread>& thread : frontend_threads)
    {
        g_message("Stopping frontend thread");
        threads.push_back(thread.get());
    }
    EventChannel* news = events;
    const unsigned int number = ++stop_number;
    joiner = std::thread([threads, news, number]() {
        for (FrontendThread* thread : threads)
        {
            thread->stop();
            // The guide collection too, after its frontend thread, which
            // may have started one in a set-up: the channel list may be
            // replaced, or the tuner retuned by a scan, until the next start.
            thread->stop_epg_thread();
        }
        if (news != nullptr)
        {
            // Numbered: the news of a stop waited for must not end a later one.
            news->post(EventKind::STREAMS_STOPPED, number);
        }
    });
    if (news == nullptr)
    {
        // Nothing was created: nothing to wait for.
        on_stopped();
    }
}

void StreamManager::when_stopped(std::function<void()> then)
{
    if (is_stopping())
    {
        after_stop.push_back(std::move(then));
    }
    else
    {
        then();
    }
}

void StreamManager::on_stopped()
{
    joiner.join();
    restart_pending = false;
    g_message("Frontend threads stopped");
    std::vector<std::function<void()>> waiting;
    waiting.swap(after_stop);
    for (const std::function<void()>& then : waiting)
    {
        then();
    }
}

void StreamManager::stop_and_wait()
{
    stop();
    if (joiner.joinable())
    {
        joiner.join();
    }
    after_stop.clear();
}

void StreamManager::check_not_stopping() const
{
    if (is_stopping())
    {
        throw Exception(_("The tuners are stopping"));
    }
}

bool StreamManager::is_compatible(const FrontendThread& thread, const Channel& channel) const
{
    if (thread.get_frontend().can_receive(channel.transponder.get_delivery_system()))
    {
        return true;
    }
    g_message("'%s' incompatible", device_name(thread));
    return false;
}

// Says why no tuner took the channel: none of its family receives its
// delivery system (a DVB-T2 channel with DVB-T tuners), or all are busy.
void StreamManager::throw_unavailable(const Channel& channel) const
{
    const fe_delivery_system_t system = channel.transponder.get_delivery_system();
    bool family = false;
    for (const std::unique_ptr<FrontendThread>& thread : frontend_threads)
    {
        if (thread->get_frontend().can_receive(system))
        {
            throw Exception(_("Failed to get available frontend"));
        }
        family = family || thread->get_frontend().get_frontend_type() == channel.transponder.frontend_type;
    }
    if (family)
    {
        throw Exception(Glib::ustring::compose(_("This tuner cannot receive %1"), get_delivery_system_text(system)));
    }
    throw Exception(_("Failed to get available frontend"));
}

// The frequency, system and stream are compared: the tuner is on the
// channel's multiplex (one frequency may carry several PLPs).
FrontendThread* StreamManager::find_tuned(const Channel& channel) const
{
    for (const std::unique_ptr<FrontendThread>& thread : frontend_threads)
    {
        // What its commands tune it to, which its frontend may not have reached yet.
        const Transponder tuned = thread->get_intended_transponder();
        if (is_compatible(*thread, channel) &&
            tuned.frontend_parameters.frequency == channel.transponder.frontend_parameters.frequency &&
            tuned.get_delivery_system() == channel.transponder.get_delivery_system() &&
            tuned.get_stream() == channel.transponder.get_stream())
        {
            g_message("Found a frontend already tuned to the correct transponder");
            return thread.get();
        }
    }
    return nullptr;
}

void StreamManager::start_display(Channel& channel)
{
    check_not_stopping();
    g_debug("Not currently displaying '%s'", channel.name.c_str());
    FrontendThread* chosen = find_tuned(channel);
    for (auto i = frontend_threads.begin(); chosen == nullptr && i != frontend_threads.end(); ++i)
    {
        if (is_compatible(**i, channel) && !(*i)->is_recording())
        {
            chosen = i->get();
            g_message("Selected idle frontend '%s' for display", device_name(*chosen));
        }
    }
    if (chosen == nullptr)
    {
        throw_unavailable(channel);
    }
    stop_display();
    chosen->start_display(channel);
    update_record_action();
}

void StreamManager::stop_display()
{
    g_message("StreamManager stopping display");
    for (const std::unique_ptr<FrontendThread>& thread : frontend_threads)
    {
        thread->stop_display();
    }
    update_record_action();
}

void StreamManager::start_recording(Channel& channel)
{
    check_not_stopping();
    g_message("Request to record '%s'", channel.name.c_str());
    for (const std::unique_ptr<FrontendThread>& thread : frontend_threads)
    {
        if (is_compatible(*thread, channel) && thread->is_recording(channel))
        {
            g_message("Already recording on '%s'", channel.name.c_str());
            return;
        }
    }
    EpgEvent programme;
    const bool on_now = channel.epg_events.get_current(programme);
    const Glib::ustring description = on_now ? programme.get_default_text().title : Glib::ustring();
    g_message("Not currently recording '%s'", channel.name.c_str());
    FrontendThread* chosen = find_tuned(channel);
    for (auto i = frontend_threads.begin(); chosen == nullptr && i != frontend_threads.end(); ++i)
    {
        if (is_compatible(**i, channel) && (*i)->get_streams().empty())
        {
            chosen = i->get();
            g_message("Selected idle frontend '%s' for recording", device_name(*chosen));
        }
    }
    if (chosen == nullptr)
    {
        throw_unavailable(channel);
    }
    // What the display's buffer holds of the programme comes first.
    chosen->start_recording(channel, description, false, on_now ? programme.start_time : 0);
    update_record_action();
}

void StreamManager::start_recording_on(const Glib::ustring& device, Channel& channel, const Glib::ustring& description,
                                       time_t from)
{
    check_not_stopping();
    for (const std::unique_ptr<FrontendThread>& thread : frontend_threads)
    {
        g_debug("CHECKING: %s", thread->get_frontend().get_path().c_str());
        if (thread->get_frontend().get_path() == device)
        {
            thread->start_recording(channel, description, true, from);
            update_record_action();
            return;
        }
    }
    throw Exception(Glib::ustring::compose(_("Failed to find frontend '%1' for scheduled recording"), device));
}

void StreamManager::stop_recording(const Channel& channel)
{
    for (const std::unique_ptr<FrontendThread>& thread : frontend_threads)
    {
        thread->stop_recording(channel);
    }
    update_record_action();
}

void StreamManager::stop_manual_recording(const Channel& channel)
{
    for (const std::unique_ptr<FrontendThread>& thread : frontend_threads)
    {
        thread->stop_manual_recording(channel);
    }
    update_record_action();
}

bool StreamManager::is_recording() const
{
    for (const std::unique_ptr<FrontendThread>& thread : frontend_threads)
    {
        if (thread->is_recording())
        {
            return true;
        }
    }
    return false;
}

bool StreamManager::is_recording(const Channel& channel) const
{
    for (const std::unique_ptr<FrontendThread>& thread : frontend_threads)
    {
        if (thread->is_recording(channel))
        {
            return true;
        }
    }
    return false;
}

bool StreamManager::has_display_stream() const
{
    for (const std::unique_ptr<FrontendThread>& thread : frontend_threads)
    {
        if (thread->has_display_stream())
        {
            return true;
        }
    }
    return false;
}

ChannelStream& StreamManager::get_display_stream() const
{
    for (const std::unique_ptr<FrontendThread>& thread : frontend_threads)
    {
        for (const std::shared_ptr<ChannelStream>& stream : thread->get_streams())
        {
            if (stream->get_type() == CHANNEL_STREAM_TYPE_DISPLAY)
            {
                return *stream;
            }
        }
    }
    throw Exception(_("Failed to get display stream"));
}

Channel& StreamManager::get_display_channel() const
{
    return get_display_stream().get_channel();
}

void StreamManager::update_record_action()
{
    if (!has_display_stream())
    {
        return;
    }
    record_state.emit(is_recording(get_display_channel()));
}
