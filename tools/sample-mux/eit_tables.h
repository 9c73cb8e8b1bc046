#ifndef QUIVA_SAMPLE_MUX_EIT_TABLES_H
#define QUIVA_SAMPLE_MUX_EIT_TABLES_H

#include <ctime>

#include "tools/sample-mux/bytes.h"
#include "tools/sample-mux/guide.h"
#include "tools/sample-mux/network_plan.h"

// DVB event information (EN 300 468 5.2.4, segmentation as in TS 101 211
// 4.1.4), event loops built with libdvbpsi.

struct EitTarget
{
    const NetworkPlan& network;
    const TransponderPlan& transponder;  // the transponder the service is on
    const ServicePlan& service;
    bool actual;  // carried on its own transport stream
};

// Present (section 0) and following (section 1), table 0x4E or 0x4F.
Sections make_eit_present_following(const EitTarget& target, const std::vector<GuideEvent>& guide, time_t now);
// Schedule tables 0x50.. (actual) or 0x60.. (other): one table per four days
// from midnight UTC of `now`, eight sections per three-hour segment; events
// that started before that midnight are left to present/following.
Sections make_eit_schedule(const EitTarget& target, const std::vector<GuideEvent>& guide, time_t now);

// The descriptors of one event: per language a short event descriptor and as
// many extended event descriptors as the description needs.
std::vector<Bytes> make_event_descriptors(const GuideEvent& event);

#endif
