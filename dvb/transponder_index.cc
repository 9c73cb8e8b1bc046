#include "dvb/transponder_index.h"

namespace {

// The member Transponder::operator== compares besides the frequency when
// judged by type; false for a type that is never equal.
bool get_compared_member(const Transponder& transponder, fe_type_t type, int& member)
{
    const dvb_frontend_parameters& parameters = transponder.frontend_parameters;
    switch (type)
    {
    case FE_OFDM:
        member = parameters.u.ofdm.bandwidth;
        return true;
    case FE_ATSC:
        member = parameters.u.vsb.modulation;
        return true;
    case FE_QAM:
        member = parameters.u.qam.modulation;
        return true;
    case FE_QPSK:
        member = transponder.polarisation;
        return true;
    default:
        return false;
    }
}

}

TransponderIndex::TransponderIndex(const std::vector<Transponder>& listed)
{
    for (const Transponder& transponder : listed)
    {
        add(transponder);
    }
}

bool TransponderIndex::contains(const Transponder& candidate) const
{
    for (fe_type_t type : types)
    {
        int member = 0;
        if (get_compared_member(candidate, type, member) &&
            keys.count(Key(type, candidate.frontend_parameters.frequency, member)) > 0)
        {
            return true;
        }
    }
    return false;
}

void TransponderIndex::add(const Transponder& transponder)
{
    int member = 0;
    if (get_compared_member(transponder, transponder.frontend_type, member))
    {
        keys.insert(Key(transponder.frontend_type, transponder.frontend_parameters.frequency, member));
        types.insert(transponder.frontend_type);
    }
}
