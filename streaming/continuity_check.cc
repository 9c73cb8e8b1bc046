#include "streaming/continuity_check.h"

ContinuityCheck::ContinuityCheck() : last_counter(0x2000, NONE), continuity_errors(0), transport_errors(0) {}

void ContinuityCheck::check(const uint8_t* packet)
{
    if (packet[1] & 0x80)
    {
        // The rest of the header cannot be trusted either.
        transport_errors++;
        return;
    }
    const int pid = ((packet[1] << 8) | packet[2]) & 0x1FFF;
    const int adaptation = (packet[3] >> 4) & 0x03;
    const uint8_t counter = packet[3] & 0x0F;
    if ((adaptation & 0x01) == 0)
    {
        return; // no payload: the counter stays
    }
    const bool discontinuity = (adaptation & 0x02) && packet[4] > 0 && (packet[5] & 0x80);
    const uint8_t last = last_counter[pid];
    last_counter[pid] = counter;
    if (last == NONE || discontinuity || counter == last || counter == ((last + 1) & 0x0F))
    {
        return;
    }
    continuity_errors++;
}
