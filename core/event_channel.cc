#include "core/event_channel.h"

#include "core/exception.h"
#include "core/i18n.h"

#include <glib.h>
#include <glibmm/error.h>

CoreEvent CoreEvent::make(EventKind kind, unsigned int channel_id, const Glib::ustring& text)
{
    CoreEvent event;
    event.kind = kind;
    event.channel_id = channel_id;
    event.text = text;
    return event;
}

EventChannel::EventChannel() : woken(false)
{
    dispatcher.connect(sigc::mem_fun(*this, &EventChannel::deliver));
}

void EventChannel::post(const CoreEvent& event)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(mutex);
        pending.push_back(event);
        wake = !woken;
        woken = true;
    }
    // One wake-up for any number of events: the dispatcher's pipe never fills.
    if (wake)
    {
        dispatcher.emit();
    }
}

void EventChannel::post(EventKind kind, unsigned int channel_id, const Glib::ustring& text)
{
    post(CoreEvent::make(kind, channel_id, text));
}

void EventChannel::post_current_error()
{
    try
    {
        throw;
    }
    catch (const Exception& exception)
    {
        post(EventKind::ERROR, 0, exception.what());
    }
    catch (const Glib::Error& error)
    {
        post(EventKind::ERROR, 0, error.what());
    }
    catch (...)
    {
        g_message("Unhandled exception");
        // What the user reads, in the user's language.
        post(EventKind::ERROR, 0, _("An unhandled error occurred"));
    }
}

void EventChannel::deliver()
{
    std::deque<CoreEvent> events;
    {
        std::lock_guard<std::mutex> guard(mutex);
        events.swap(pending);
        woken = false;
    }
    for (const CoreEvent& event : events)
    {
        event_signal.emit(event);
    }
}

size_t EventChannel::get_pending() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return pending.size();
}
