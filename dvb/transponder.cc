#include "dvb/transponder.h"

#include <cstring>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/delivery_system.h"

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

Transponder::Transponder()
    : frontend_type(FE_OFDM), polarisation(0), satellite_modulation(QPSK), rolloff(ROLLOFF_AUTO),
      pilot(PILOT_AUTO), stream_id(NO_STREAM_ID_FILTER),
      scrambling_sequence_index(0), delivery_system(SYS_UNDEFINED)
{
    memset(&frontend_parameters, 0, sizeof(frontend_parameters));
}

fe_delivery_system_t Transponder::get_delivery_system() const
{
    if (frontend_type == FE_ATSC)
    {
        // A v3 ATSC frontend tunes North American cable (annex B) by its
        // QAM modulation; the modulation tells the two apart.
        const int modulation = read_member(frontend_parameters.u.vsb.modulation);
        return modulation == VSB_8 || modulation == VSB_16 ? SYS_ATSC : SYS_DVBC_ANNEX_B;
    }
    fe_type_t family = FE_OFDM;
    // A system set before the family was changed by hand counts no more.
    if (delivery_system != SYS_UNDEFINED && find_frontend_type(delivery_system, family) && family == frontend_type)
    {
        return delivery_system;
    }
    return get_first_generation_system(frontend_type);
}

void Transponder::set_delivery_system(fe_delivery_system_t system)
{
    if (!find_frontend_type(system, frontend_type))
    {
        throw Exception(_("Unknown frontend type"));
    }
    delivery_system = system;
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

unsigned int Transponder::get_stream() const
{
    // Without a stream id the tuner delivers the default stream: PLP 0 of a
    // DVB-T2 signal, the single input stream of a DVB-S2 one. Tuning files
    // say either.
    return stream_id == NO_STREAM_ID_FILTER ? 0 : stream_id;
}

bool Transponder::operator==(const Transponder& transponder) const
{
    int mine = 0;
    int theirs = 0;
    return frontend_parameters.frequency == transponder.frontend_parameters.frequency &&
           get_delivery_system() == transponder.get_delivery_system() &&
           get_stream() == transponder.get_stream() &&
           get_compared_member(transponder.frontend_type, mine) &&
           transponder.get_compared_member(transponder.frontend_type, theirs) && mine == theirs;
}
