#ifndef QUIVA_SAMPLE_MUX_GUIDE_H
#define QUIVA_SAMPLE_MUX_GUIDE_H

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tools/sample-mux/dvb_text.h"
#include "tools/sample-mux/network_plan.h"

// The programme guide of one service: back-to-back events from a little
// before the base time to seven days after it, deterministic for a given
// service and base time.

struct GuideText
{
    std::string language;  // ISO 639-2
    DvbCharset charset = DvbCharset::DEFAULT;
    std::string title;
    std::string short_text;
    // Long enough that it must be split over several extended event descriptors.
    std::string description;
};

struct GuideEvent
{
    uint16_t event_id = 0;
    time_t start = 0;  // true UTC seconds since 1970
    uint32_t duration = 0;
    std::vector<GuideText> texts;
};

const int GUIDE_DAYS = 7;

// Events start at the last full hour at least an hour before base_time.
std::vector<GuideEvent> make_guide(const ServicePlan& service, time_t base_time);
// The event running at `now` and the one after it (fewer near the end).
std::vector<GuideEvent> get_present_following(const std::vector<GuideEvent>& guide, time_t now);

#endif
