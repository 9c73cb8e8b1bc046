#include "managers/problem_log.h"

#include "core/common.h"
#include "core/i18n.h"
#include "managers/channel_manager.h"

#include <algorithm>

namespace {

// The oldest go beyond this: nobody reads a hundred, and the log must not grow
// without end while something fails again and again in new words.
const size_t KEPT = 100;

}

ProblemLog::ProblemLog(EventChannel& events, ChannelManager& channels) : channels(channels)
{
    connection = events.signal_event().connect(sigc::mem_fun(*this, &ProblemLog::on_event));
}

ProblemLog::~ProblemLog()
{
    connection.disconnect();
}

bool ProblemLog::is_lasting(const CoreEvent& event)
{
    return event.kind == EventKind::RECORDING_FAILED || event.kind == EventKind::TUNER_LOST ||
           (event.kind == EventKind::ERROR && event.lasting);
}

Glib::ustring ProblemLog::describe(const CoreEvent& event) const
{
    switch (event.kind)
    {
    case EventKind::RECORDING_FAILED:
    {
        const Channel* channel = channels.find_channel(event.channel_id);
        if (channel == nullptr)
        {
            return Glib::ustring::compose(_("A recording failed: %1"), event.text);
        }
        return Glib::ustring::compose(_("Recording '%1' failed: %2"), strip_controls(channel->name), event.text);
    }
    case EventKind::TUNER_LOST:
        // The lock watch says only which tuner lost its signal.
        return event.text.empty() ? Glib::ustring::compose(_("The tuner '%1' has lost its signal"), event.device)
                                  : event.text;
    default:
        return event.text;
    }
}

void ProblemLog::on_event(const CoreEvent& event)
{
    if (event.kind == EventKind::TUNER_REGAINED)
    {
        unread.erase(std::remove_if(unread.begin(), unread.end(),
                                    [&event](const Problem& problem) {
                                        return problem.kind == EventKind::TUNER_LOST && problem.device == event.device;
                                    }),
                     unread.end());
    }
    else if (is_lasting(event))
    {
        add(event, time(nullptr));
    }
}

void ProblemLog::add(const CoreEvent& event, time_t now)
{
    Problem problem;
    problem.kind = event.kind;
    problem.device = event.device;
    problem.text = describe(event);
    problem.time = now;
    const auto same = std::find_if(unread.begin(), unread.end(),
                                   [&problem](const Problem& known) { return known.text == problem.text; });
    if (same != unread.end())
    {
        problem.count = same->count + 1;
        unread.erase(same);
    }
    unread.push_back(problem);
    if (unread.size() > KEPT)
    {
        unread.erase(unread.begin());
    }
}
