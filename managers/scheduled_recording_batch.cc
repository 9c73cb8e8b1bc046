#include "managers/scheduled_recording_manager.h"

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/channel.h"
#include "dvb/epg_event.h"
#include "managers/channel_manager.h"

#include <algorithm>
#include <glib.h>
#include <map>
#include <tuple>
#include <unordered_map>

// Many matches at once (a title the guide holds a hundred thousand times):
// each request checked against every stored recording, and a save after
// each, grew with the square of their number. Here the stored recordings
// are indexed once by channel and by tuner, by start time.

namespace {

typedef std::lock_guard<std::recursive_mutex> Lock;

// One-time recordings by start; recurring ones aside, they repeat.
class RecordingTimes
{
public:
    void add(const ScheduledRecording& recording)
    {
        if (recording.is_recurring())
        {
            recurring.push_back(&recording);
        }
        else
        {
            by_start.emplace(recording.start_time, &recording);
            longest = std::max(longest, static_cast<time_t>(recording.duration));
        }
    }

    // Some recording begins at or before start and ends at or after end.
    bool covers(time_t start, time_t end) const
    {
        for (auto i = by_start.lower_bound(start - longest); i != by_start.end() && i->first <= start; ++i)
        {
            if (i->second->covers(start, end))
            {
                return true;
            }
        }
        return std::any_of(recurring.begin(), recurring.end(),
                           [&](const ScheduledRecording* other) { return other->covers(start, end); });
    }

    // The first recording overlapping the one-time recording that in_the_way
    // takes, or null.
    template <typename Predicate>
    const ScheduledRecording* find_overlap(const ScheduledRecording& recording, Predicate in_the_way) const
    {
        const time_t end = recording.get_end_time();
        for (auto i = by_start.lower_bound(recording.start_time - longest); i != by_start.end() && i->first < end; ++i)
        {
            if (i->second->get_end_time() > recording.start_time && in_the_way(*i->second))
            {
                return i->second;
            }
        }
        for (const ScheduledRecording* other : recurring)
        {
            if (recording.overlaps(*other) && in_the_way(*other))
            {
                return other;
            }
        }
        return nullptr;
    }

private:
    std::multimap<time_t, const ScheduledRecording*> by_start;
    std::vector<const ScheduledRecording*> recurring;
    time_t longest = 0;
};

struct BatchIndex
{
    std::unordered_map<int, RecordingTimes> by_channel;
    std::map<std::string, RecordingTimes> by_device;
    // By channel, start and duration.
    std::map<std::tuple<int, time_t, int>, const ScheduledRecording*> times;
    std::unordered_map<int, Transponder> transponders;

    void add(const ScheduledRecording& recording)
    {
        by_channel[recording.channel_id].add(recording);
        by_device[recording.device.raw()].add(recording);
        times.emplace(std::make_tuple(recording.channel_id, recording.start_time, recording.duration), &recording);
    }

    // A recording whose channel has gone shares no tuner with anything.
    bool on_same_transponder(const Transponder& transponder, int channel_id) const
    {
        auto found = transponders.find(channel_id);
        return found == transponders.end() || found->second == transponder;
    }
};

// The same recording on the same channel at the same time is there already.
void check_not_duplicate(const BatchIndex& index, const ScheduledRecording& recording)
{
    auto same = index.times.find(std::make_tuple(recording.channel_id, recording.start_time, recording.duration));
    if (same != index.times.end())
    {
        throw Exception(Glib::ustring::compose(
            _("Failed to save scheduled recording because you have already have a scheduled recording called '%1' which is scheduled for the same time on the same channel."),
            same->second->description));
    }
}

// Gives the recording a tuner as the manager's own selection does: a free
// one of the right kind, the one on the display's transponder preferred.
// When none is free: the recording that keeps the first suitable one busy.
const ScheduledRecording* choose_device(BatchIndex& index, ScheduledRecording& recording,
                                        const Transponder& transponder, const std::vector<RecordingDevice>& devices,
                                        const Transponder* display)
{
    const auto in_the_way = [&](const ScheduledRecording& other) {
        return !index.on_same_transponder(transponder, other.channel_id);
    };
    const ScheduledRecording* first_in_the_way = nullptr;
    for (const RecordingDevice& device : devices)
    {
        if (!device.can_receive(transponder.get_delivery_system()))
        {
            continue;
        }
        const ScheduledRecording* blocking = index.by_device[device.path.raw()].find_overlap(recording, in_the_way);
        if (blocking != nullptr)
        {
            first_in_the_way = first_in_the_way != nullptr ? first_in_the_way : blocking;
            continue;
        }
        recording.device = device.path;
        if (display == nullptr || transponder == *display)
        {
            break;
        }
    }
    return first_in_the_way;
}

}

ScheduledBatch ScheduledRecordingManager::add_scheduled_recordings(const std::vector<EpgEvent>& events,
                                                                   const ScheduleBatchRequest& request,
                                                                   Connection& connection)
{
    BatchIndex index;
    channels.visit_channels([&index](Channel& channel) {
        index.transponders.emplace(static_cast<int>(channel.channel_id), channel.transponder);
        return true;
    });
    const std::vector<RecordingDevice> devices = environment.devices();
    Lock lock(mutex);
    for (const ScheduledRecording& recording : scheduled_recordings)
    {
        index.add(recording);
    }
    ScheduledBatch batch;
    const time_t now = time(nullptr);
    size_t position = 0;
    for (; position < events.size() && batch.scheduled.size() < request.limit; position++)
    {
        if (request.stopping && request.stopping())
        {
            break;
        }
        const EpgEvent& event = events[position];
        auto found = index.transponders.find(event.channel_id);
        const time_t start = convert_to_local_time(event.start_time);
        const time_t end = convert_to_local_time(event.get_end_time());
        if (found == index.transponders.end() || index.by_channel[event.channel_id].covers(start, end))
        {
            continue;
        }
        const Transponder& transponder = found->second;
        ScheduledRecording recording =
            make_scheduled_recording(event, request.extra_before_minutes, request.extra_after_minutes);
        try
        {
            recording.check_schedulable(now);
            recording.time_of_day = get_local_time_of_day(recording.start_time);
            check_not_duplicate(index, recording);
            const ScheduledRecording* in_the_way = choose_device(index, recording, transponder, devices, request.display);
            if (recording.device.empty())
            {
                throw Exception(in_the_way != nullptr
                                    ? get_conflict_text(*in_the_way)
                                    : Glib::ustring::compose(_("Failed to set scheduled recording for '%1' at %2: "
                                                               "There are no devices available at that time"),
                                                             recording.description, recording.get_start_time_text()));
            }
        }
        catch (const Exception& exception)
        {
            batch.refused.emplace_back(position, exception.what());
            continue;
        }
        scheduled_recordings.push_back(recording);
        index.add(scheduled_recordings.back());
        batch.scheduled.push_back(position);
        dirty = true;
    }
    batch.left = events.size() - position;
    if (!batch.scheduled.empty())
    {
        save(connection);
    }
    return batch;
}
