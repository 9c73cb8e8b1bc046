#include "managers/auto_scan_ranges.h"

#include <glib.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "managers/country_plans.h"

namespace {

void append_frequency(std::vector<Transponder>& transponders, Transponder& transponder,
                      unsigned int frequency)
{
    g_debug("Adding %d Hz", frequency);
    transponder.frontend_parameters.frequency = frequency;
    transponders.push_back(transponder);
}

void append_terrestrial(const Glib::ustring& range, std::vector<Transponder>& transponders)
{
    bool found = false;
    for (const TerrestrialScanRange* entry = terrestrial_scan_ranges; entry->country != nullptr; entry++)
    {
        if (range != entry->country)
        {
            continue;
        }
        found = true;
        Transponder transponder;
        transponder.frontend_type = FE_OFDM;
        dvb_frontend_parameters& parameters = transponder.frontend_parameters;
        parameters.inversion = entry->inversion;
        parameters.u.ofdm.bandwidth = entry->bandwidth;
        parameters.u.ofdm.code_rate_HP = entry->code_rate_HP;
        parameters.u.ofdm.code_rate_LP = entry->code_rate_LP;
        parameters.u.ofdm.constellation = entry->constellation;
        parameters.u.ofdm.transmission_mode = entry->transmission_mode;
        parameters.u.ofdm.guard_interval = entry->guard_interval;
        parameters.u.ofdm.hierarchy_information = entry->hierarchy_information;
        for (unsigned int frequency = entry->start; frequency <= entry->end; frequency += entry->step)
        {
            append_frequency(transponders, transponder, frequency);
        }
    }
    if (!found)
    {
        throw Exception(Glib::ustring::compose(_("Unknown scan range '%1'"), range));
    }
}

void append_atsc(std::vector<Transponder>& transponders)
{
    Transponder transponder;
    transponder.frontend_type = FE_ATSC;
    transponder.frontend_parameters.inversion = INVERSION_AUTO;
    transponder.frontend_parameters.u.vsb.modulation = VSB_8;
    for (const AtscScanRange* entry = atsc_scan_ranges; entry->start != 0; entry++)
    {
        for (unsigned int frequency = entry->start; frequency <= entry->end; frequency += atsc_scan_step)
        {
            append_frequency(transponders, transponder, frequency);
        }
    }
}

}

void append_auto_scan_ranges(fe_type_t frontend_type, const Glib::ustring& range,
                             std::vector<Transponder>& transponders)
{
    if (range.empty())
    {
        throw Exception(_("No auto scan range was specified"));
    }
    switch (frontend_type)
    {
    case FE_OFDM:
        append_terrestrial(range, transponders);
        break;
    case FE_ATSC:
        append_atsc(transponders);
        break;
    default:
        throw Exception(_("Auto scanning is only supported on DVB-T and ATSC devices"));
    }
}
