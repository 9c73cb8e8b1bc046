#include "dvb/transponder.h"

#include <cstring>

Transponder::Transponder() : frontend_type(FE_OFDM), polarisation(0)
{
    memset(&frontend_parameters, 0, sizeof(frontend_parameters));
}

bool Transponder::operator==(const Transponder& transponder) const
{
    const dvb_frontend_parameters& mine = frontend_parameters;
    const dvb_frontend_parameters& theirs = transponder.frontend_parameters;
    if (mine.frequency != theirs.frequency)
    {
        return false;
    }
    switch (transponder.frontend_type)
    {
    case FE_OFDM:
        return mine.u.ofdm.bandwidth == theirs.u.ofdm.bandwidth;
    case FE_ATSC:
        return mine.u.vsb.modulation == theirs.u.vsb.modulation;
    case FE_QAM:
        return mine.u.qam.modulation == theirs.u.qam.modulation;
    case FE_QPSK:
        // One frequency carries two transponders, one per polarisation.
        return polarisation == transponder.polarisation;
    default:
        return false;
    }
}
