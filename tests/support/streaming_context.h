#ifndef QUIVA_TESTS_SUPPORT_STREAMING_CONTEXT_H
#define QUIVA_TESTS_SUPPORT_STREAMING_CONTEXT_H

#include "core/configuration.h"
#include "core/event_channel.h"
#include "streaming/streaming_context.h"

// What a core would give its frontend threads, owned by a test: settings,
// an event channel (delivered when the test runs the main context or calls
// deliver), the section time-out and, when given, a guide collector.
struct OwnStreamingContext
{
    explicit OwnStreamingContext(int section_timeout_ms = 5000, EpgCollectorFactory epg_collector = {})
        : context{configuration, events, section_timeout_ms, std::move(epg_collector)}
    {
    }
    OwnStreamingContext(const OwnStreamingContext&) = delete;
    OwnStreamingContext& operator=(const OwnStreamingContext&) = delete;

    Configuration configuration;
    EventChannel events;
    StreamingContext context;
};

#endif
