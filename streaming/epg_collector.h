#ifndef QUIVA_STREAMING_EPG_COLLECTOR_H
#define QUIVA_STREAMING_EPG_COLLECTOR_H

#include <functional>
#include <memory>

#include "core/thread.h"

class EventChannel;
class Frontend;

// What a frontend thread needs of the guide collection thread it runs while
// tuned. The thread itself lives in the managers layer above, which hands
// a factory down (StreamingContext), so this layer never includes it.
class EpgCollector : public Thread
{
public:
    EpgCollector(const Glib::ustring& name, bool join_on_destroy) : Thread(name, join_on_destroy) {}
};

// Makes a new, not yet started collector for the frontend, which tells
// events when the guide changed (GUIDE_UPDATED).
typedef std::function<std::unique_ptr<EpgCollector>(Frontend& frontend, EventChannel& events)> EpgCollectorFactory;

#endif
