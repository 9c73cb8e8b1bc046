#include "streaming/epg_collector.h"

#include <mutex>

namespace {

std::mutex factory_mutex;
EpgCollectorFactory factory;

}

void set_epg_collector_factory(EpgCollectorFactory new_factory)
{
    std::lock_guard<std::mutex> guard(factory_mutex);
    factory = new_factory;
}

std::unique_ptr<EpgCollector> create_epg_collector(Frontend& frontend)
{
    std::lock_guard<std::mutex> guard(factory_mutex);
    return factory ? factory(frontend) : nullptr;
}
