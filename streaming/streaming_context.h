#ifndef QUIVA_STREAMING_STREAMING_CONTEXT_H
#define QUIVA_STREAMING_STREAMING_CONTEXT_H

#include "streaming/epg_collector.h"

class Configuration;
class EventChannel;

// What the frontend threads of one core share; the core owns every part
// and outlives the threads.
struct StreamingContext
{
    Configuration& configuration;
    // Where the threads' news goes: a display that follows a recording,
    // streams started, failed and ended, a tuner losing its signal.
    EventChannel& events;
    // PAT and PMT reads wait at most this long for each part of a section.
    int section_timeout_ms;
    // The guide collector a tuned frontend runs; empty for none.
    EpgCollectorFactory epg_collector;
};

#endif
