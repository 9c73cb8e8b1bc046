#ifndef QUIVA_STREAMING_EPG_COLLECTOR_H
#define QUIVA_STREAMING_EPG_COLLECTOR_H

#include <functional>
#include <memory>

#include "core/thread.h"

class Frontend;

// What a frontend thread needs of the guide collection thread it runs while
// tuned. The thread itself lives in the managers layer above; it makes
// itself known through set_epg_collector_factory, so this layer never
// includes it. Without a factory no guide is collected.
class EpgCollector : public Thread
{
public:
    EpgCollector(const Glib::ustring& name, bool join_on_destroy) : Thread(name, join_on_destroy) {}
    // Seconds since the epoch plus 1 at the last added event; 0 before.
    virtual int get_last_update_time() const = 0;
};

typedef std::function<std::unique_ptr<EpgCollector>(Frontend& frontend)> EpgCollectorFactory;

void set_epg_collector_factory(EpgCollectorFactory factory);
// A new, not yet started collector, or none without a factory.
std::unique_ptr<EpgCollector> create_epg_collector(Frontend& frontend);

#endif
