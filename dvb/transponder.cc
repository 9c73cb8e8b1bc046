#include "dvb/transponder.h"

#include <cstring>

namespace {

// A member of the parameter union as its bytes: the union may hold another
// delivery system, whose bytes are no valid value of this member's enum.
template <typename Member>
int read_member(const Member& member)
{
    static_assert(sizeof(Member) == sizeof(int), "union members are int-sized");
    int value;
    memcpy(&value, &member, sizeof(value));
    return value;
}

}

Transponder::Transponder() : frontend_type(FE_OFDM), polarisation(0)
{
    memset(&frontend_parameters, 0, sizeof(frontend_parameters));
}

bool Transponder::get_compared_member(fe_type_t type, int& member) const
{
    const dvb_frontend_parameters& parameters = frontend_parameters;
    switch (type)
    {
    case FE_OFDM:
        member = read_member(parameters.u.ofdm.bandwidth);
        return true;
    case FE_ATSC:
        member = read_member(parameters.u.vsb.modulation);
        return true;
    case FE_QAM:
        member = read_member(parameters.u.qam.modulation);
        return true;
    case FE_QPSK:
        // One frequency carries two transponders, one per polarisation.
        member = polarisation;
        return true;
    default:
        return false;
    }
}

bool Transponder::operator==(const Transponder& transponder) const
{
    int mine = 0;
    int theirs = 0;
    return frontend_parameters.frequency == transponder.frontend_parameters.frequency &&
           get_compared_member(transponder.frontend_type, mine) &&
           transponder.get_compared_member(transponder.frontend_type, theirs) && mine == theirs;
}
