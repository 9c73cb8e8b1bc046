#ifndef QUIVA_TESTS_SUPPORT_STREAMING_CONTEXT_H
#define QUIVA_TESTS_SUPPORT_STREAMING_CONTEXT_H

#include "core/configuration.h"
#include "core/event_channel.h"
#include "streaming/frontend_thread.h"
#include "streaming/stream_manager.h"
#include "streaming/streaming_context.h"

#include <chrono>
#include <thread>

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

    // Waits until the threads have set up every stream they were given, then
    // delivers the news as the GUI thread's main loop would (a failed stream
    // is removed then). False when a set-up takes longer than timeout_ms.
    bool settle(const FrontendThread& thread, int timeout_ms = 10000)
    {
        return settle([&thread] { return thread.is_setting_up(); }, timeout_ms);
    }
    bool settle(const StreamManager& manager, int timeout_ms = 10000)
    {
        return settle(
            [&manager] {
                for (const auto& thread : manager.get_frontend_threads())
                {
                    if (thread->is_setting_up())
                    {
                        return true;
                    }
                }
                return false;
            },
            timeout_ms);
    }
    bool settle(const std::function<bool()>& busy, int timeout_ms)
    {
        for (int waited = 0; busy() && waited < timeout_ms; waited += 5)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const bool settled = !busy();
        events.deliver();
        return settled;
    }

    Configuration configuration;
    EventChannel events;
    StreamingContext context;
};

#endif
