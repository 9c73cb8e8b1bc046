#include "dvb/epg_events.h"


#include <algorithm>
#include <glib.h>
#include <iterator>
#include <unordered_map>

namespace {

typedef std::lock_guard<std::recursive_mutex> Lock;

const time_t PRUNE_AGE = 36000; // 10 hours

// Versions are 5 bits on the air, so 0 follows 31, and a 31 arriving after
// a 0 is a section from before the wrap, not a newer one.
bool is_newer_version(int candidate, int stored)
{
    unsigned int n = static_cast<unsigned int>(candidate);
    unsigned int s = static_cast<unsigned int>(stored);
    if (n == 0 && s == 31)
    {
        return true;
    }
    return n > s && !(n == 31 && s == 0);
}

// Formatting the title and start time costs more than the merge itself:
// only when debug lines are printed.
void log_event(const char* format, const EpgEvent& event)
{
    if (g_log_get_debug_enabled())
    {
        g_debug(format, event.event_id, event.get_title().c_str(), event.channel_id,
                event.get_start_time_text().c_str(), event.version_number);
    }
}

void log_event(const char* format, const EpgEventPacked& event)
{
    if (g_log_get_debug_enabled())
    {
        log_event(format, event.unpack());
    }
}

}

EpgEvents::EpgEvents(const EpgEvents& other)
{
    Lock lock(other.mutex);
    events = other.events;
    dirty = other.dirty;
    text_pool = other.text_pool;
}

EpgEvents& EpgEvents::operator=(const EpgEvents& other)
{
    if (this != &other)
    {
        std::scoped_lock lock(mutex, other.mutex);
        events = other.events;
        dirty = other.dirty;
        change_count++;
        text_pool = other.text_pool;
    }
    return *this;
}

EpgEvents::EpgEvents(EpgEvents&& other)
{
    Lock lock(other.mutex);
    events = std::move(other.events);
    other.events.clear();
    dirty = other.dirty;
    text_pool = std::move(other.text_pool);
}

void EpgEvents::use_text_pool(const std::shared_ptr<EpgTextPool>& pool)
{
    Lock lock(mutex);
    text_pool = pool;
}

EpgTextPool& EpgEvents::get_text_pool()
{
    Lock lock(mutex);
    return get_pool_locked();
}

EpgTextPool& EpgEvents::get_pool_locked()
{
    if (!text_pool)
    {
        text_pool = EpgTextPool::create();
    }
    return *text_pool;
}

bool EpgEvents::add(const EpgEvent& event)
{
    Lock lock(mutex);
    auto stored = events.begin();
    while (stored != events.end() && stored->event_id != event.event_id)
    {
        ++stored;
    }
    if (!make_room(event.version_number, stored))
    {
        return false;
    }
    events.emplace(find_position(event.start_time), event, get_pool_locked());
    log_event("EPG Event %d (%s) (CHANNEL: %d) (%s) version %d added", event);
    dirty = true;
    change_count++;
    return true;
}

void EpgEvents::add_all(EpgEventPackedList&& incoming)
{
    Lock lock(mutex);
    std::vector<bool> outdated(events.size(), false);
    const std::vector<bool> kept = merge_batch(incoming, outdated);
    // One by one, each kept event would go after every event starting no
    // later: the stored ones (already in order) first, then the kept ones
    // by start, equal starts in arrival order.
    EpgEventPackedList arriving;
    for (size_t index = 0; index < incoming.size(); index++)
    {
        if (kept[index])
        {
            arriving.push_back(std::move(incoming[index]));
        }
    }
    incoming.clear();
    auto by_start = [](const EpgEventPacked& a, const EpgEventPacked& b) { return a.start_time < b.start_time; };
    std::stable_sort(arriving.begin(), arriving.end(), by_start);
    EpgEventPackedList merged;
    merged.reserve(events.size() + arriving.size());
    auto next = arriving.begin();
    for (size_t index = 0; index < events.size(); index++)
    {
        if (outdated[index])
        {
            continue;
        }
        for (; next != arriving.end() && next->start_time < events[index].start_time; ++next)
        {
            merged.push_back(std::move(*next));
        }
        merged.push_back(std::move(events[index]));
    }
    std::move(next, arriving.end(), std::back_inserter(merged));
    events.swap(merged);
}

std::vector<bool> EpgEvents::merge_batch(const EpgEventPackedList& incoming, std::vector<bool>& outdated)
{
    // The merge rule leaves at most one event per event id; a position in
    // the batch is stored as its complement, below 0.
    std::unordered_map<int, long> by_event_id;
    for (size_t index = 0; index < events.size(); index++)
    {
        by_event_id[events[index].event_id] = static_cast<long>(index);
    }
    std::vector<bool> kept(incoming.size(), false);
    for (size_t index = 0; index < incoming.size(); index++)
    {
        const EpgEventPacked& event = incoming[index];
        auto found = by_event_id.find(event.event_id);
        if (found != by_event_id.end())
        {
            const long at = found->second;
            const EpgEventPacked& stored = at >= 0 ? events[static_cast<size_t>(at)] : incoming[static_cast<size_t>(~at)];
            if (!is_newer_version(event.version_number, stored.version_number))
            {
                continue;
            }
            log_event("Old EPG Event %d (%s) (CHANNEL: %d) (%s) version %d removed", stored);
            if (at >= 0)
            {
                outdated[static_cast<size_t>(at)] = true;
            }
            else
            {
                kept[static_cast<size_t>(~at)] = false;
            }
        }
        kept[index] = true;
        by_event_id[event.event_id] = ~static_cast<long>(index);
        log_event("EPG Event %d (%s) (CHANNEL: %d) (%s) version %d added", event);
        dirty = true;
        change_count++;
    }
    return kept;
}

bool EpgEvents::make_room(int version_number, EpgEventPackedList::iterator stored)
{
    if (stored == events.end())
    {
        return true;
    }
    if (!is_newer_version(version_number, stored->version_number))
    {
        return false;
    }
    log_event("Old EPG Event %d (%s) (CHANNEL: %d) (%s) version %d removed", *stored);
    events.erase(stored);
    return true;
}

EpgEventPackedList::iterator EpgEvents::find_position(time_t start_time)
{
    // Searching from the back makes loading (which arrives in start order)
    // cheap.
    auto position = events.end();
    while (position != events.begin() && std::prev(position)->start_time > start_time)
    {
        --position;
    }
    return position;
}

bool EpgEvents::get_current(EpgEvent& event, time_t now) const
{
    Lock lock(mutex);
    for (const EpgEventPacked& candidate : events)
    {
        if (candidate.start_time <= now && now <= candidate.get_end_time())
        {
            event = candidate.unpack();
            return true;
        }
    }
    return false;
}

EpgEventList EpgEvents::get_list(time_t start, time_t end) const
{
    Lock lock(mutex);
    EpgEventList result;
    for (const EpgEventPacked& event : events)
    {
        time_t event_start = event.start_time;
        time_t event_end = event.get_end_time();
        if ((event_start >= start && event_start <= end) ||
            (event_end >= start && event_end <= end) ||
            (event_start <= start && event_end >= end))
        {
            result.push_back(event.unpack());
        }
    }
    return result;
}

EpgEventList EpgEvents::search(const Glib::ustring& text, bool search_description, time_t now) const
{
    Lock lock(mutex);
    EpgEventList result;
    for (const EpgEventPacked& event : events)
    {
        if (event.get_end_time() < now)
        {
            continue;
        }
        EpgEventText texts = event.get_default_text();
        bool found = texts.title.uppercase().find(text) != Glib::ustring::npos;
        if (!found && search_description)
        {
            found = texts.subtitle.uppercase().find(text) != Glib::ustring::npos ||
                    texts.description.uppercase().find(text) != Glib::ustring::npos;
        }
        if (found)
        {
            result.push_back(event.unpack());
        }
    }
    return result;
}

void EpgEvents::prune(time_t now)
{
    Lock lock(mutex);
    events.erase(std::remove_if(events.begin(), events.end(),
                                [now](const EpgEventPacked& event) { return event.get_end_time() < now - PRUNE_AGE; }),
                 events.end());
}

bool EpgEvents::is_dirty() const
{
    Lock lock(mutex);
    return dirty;
}

size_t EpgEvents::size() const
{
    Lock lock(mutex);
    return events.size();
}

EpgEvents::SaveLock::SaveLock(EpgEvents& events) : owner(&events), lock(events.mutex)
{
}
