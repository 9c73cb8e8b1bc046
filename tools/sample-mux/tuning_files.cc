#include "tools/sample-mux/tuning_files.h"

#include <algorithm>
#include <sstream>

namespace
{

// Names by kernel enumeration value (linux/dvb/frontend.h).
const char* const KERNEL_INVERSION[] = {"INVERSION_OFF", "INVERSION_ON", "INVERSION_AUTO"};
const char* const KERNEL_BANDWIDTH[] = {"BANDWIDTH_8_MHZ", "BANDWIDTH_7_MHZ", "BANDWIDTH_6_MHZ", "BANDWIDTH_AUTO",
    "BANDWIDTH_5_MHZ", "BANDWIDTH_10_MHZ", "BANDWIDTH_1_712_MHZ"};
const char* const KERNEL_FEC[] = {"FEC_NONE", "FEC_1_2", "FEC_2_3", "FEC_3_4", "FEC_4_5", "FEC_5_6", "FEC_6_7",
    "FEC_7_8", "FEC_8_9", "FEC_AUTO"};
const char* const KERNEL_MODULATION[] = {"QPSK", "QAM_16", "QAM_32", "QAM_64", "QAM_128", "QAM_256", "QAM_AUTO",
    "VSB_8", "VSB_16", "PSK_8", "APSK_16", "APSK_32"};
// The ATSC zapping tool's channels.conf names VSB by its count first.
const char* const ATSC_ZAP_MODULATION[] = {"QPSK", "QAM_16", "QAM_32", "QAM_64", "QAM_128", "QAM_256", "QAM_AUTO",
    "8VSB", "16VSB"};
const char* const KERNEL_TRANSMISSION[] = {"TRANSMISSION_MODE_2K", "TRANSMISSION_MODE_8K", "TRANSMISSION_MODE_AUTO",
    "TRANSMISSION_MODE_4K", "TRANSMISSION_MODE_1K", "TRANSMISSION_MODE_16K", "TRANSMISSION_MODE_32K"};
const char* const KERNEL_GUARD[] = {"GUARD_INTERVAL_1_32", "GUARD_INTERVAL_1_16", "GUARD_INTERVAL_1_8",
    "GUARD_INTERVAL_1_4", "GUARD_INTERVAL_AUTO", "GUARD_INTERVAL_1_128", "GUARD_INTERVAL_19_128",
    "GUARD_INTERVAL_19_256"};
const char* const KERNEL_ROLLOFF[] = {"ROLLOFF_35", "ROLLOFF_20", "ROLLOFF_25", "ROLLOFF_AUTO"};
const char* const KERNEL_PILOT[] = {"PILOT_ON", "PILOT_OFF", "PILOT_AUTO"};
const char* const KERNEL_HIERARCHY[] = {"HIERARCHY_NONE", "HIERARCHY_1", "HIERARCHY_2", "HIERARCHY_4",
    "HIERARCHY_AUTO"};
// The short forms of initial tuning files.
const char* const SHORT_BANDWIDTH[] = {"8MHz", "7MHz", "6MHz", "AUTO", "5MHz", "10MHz", "1.712MHz"};
const char* const SHORT_FEC[] = {"NONE", "1/2", "2/3", "3/4", "4/5", "5/6", "6/7", "7/8", "8/9", "AUTO"};
const char* const SHORT_MODULATION[] = {"QPSK", "QAM16", "QAM32", "QAM64", "QAM128", "QAM256", "AUTO", "8VSB",
    "16VSB", "8PSK", "16APSK", "32APSK"};
const char* const SHORT_TRANSMISSION[] = {"2k", "8k", "AUTO", "4k", "1k", "16k", "32k"};
const char* const SHORT_GUARD[] = {"1/32", "1/16", "1/8", "1/4", "AUTO", "1/128", "19/128", "19/256"};
const char* const SHORT_ROLLOFF[] = {"35", "20", "25", "AUTO"};
// The names of DVBv5 files (libdvbv5's), by kernel value.
const char* const V5_BANDWIDTH_HZ[] = {"8000000", "7000000", "6000000", "0", "5000000", "10000000", "1712000"};
const char* const V5_FEC[] = {"NONE", "1/2", "2/3", "3/4", "4/5", "5/6", "6/7", "7/8", "8/9", "AUTO", "3/5", "9/10"};
const char* const V5_MODULATION[] = {"QPSK", "QAM/16", "QAM/32", "QAM/64", "QAM/128", "QAM/256", "QAM/AUTO", "VSB/8",
    "VSB/16", "PSK/8", "APSK/16", "APSK/32"};
const char* const V5_TRANSMISSION[] = {"2K", "8K", "AUTO", "4K", "1K", "16K", "32K"};
const char* const V5_HIERARCHY[] = {"NONE", "1", "2", "4", "AUTO"};
const char* const V5_INVERSION[] = {"OFF", "ON", "AUTO"};
const char* const V5_ROLLOFF[] = {"35", "20", "25", "AUTO"};
const char* const V5_PILOT[] = {"ON", "OFF", "AUTO"};
const char* const SHORT_HIERARCHY[] = {"NONE", "1", "2", "4", "AUTO"};

template <size_t N> const char* name(const char* const (&names)[N], int value)
{
    return value >= 0 && (size_t)value < N ? names[value] : names[N - 1];
}

uint16_t first_audio_pid(const ServicePlan& service)
{
    return service.audio.empty() ? 0 : service.get_audio_pid(0);
}

uint16_t video_pid(const ServicePlan& service)
{
    return service.video == VideoCodec::NONE ? 0 : service.get_video_pid();
}

void write_channel(std::ostream& out, const NetworkPlan& n, const TransponderPlan& t, const ServicePlan& s)
{
    out << s.get_display_name() << ':';
    switch (n.system)
    {
    case DeliverySystem::DVB_T:
    case DeliverySystem::DVB_T2:
        out << t.frequency << ':' << name(KERNEL_INVERSION, t.inversion) << ':' << name(KERNEL_BANDWIDTH, t.bandwidth)
            << ':' << name(KERNEL_FEC, t.code_rate_HP) << ':' << name(KERNEL_FEC, t.code_rate_LP) << ':'
            << name(KERNEL_MODULATION, t.constellation) << ':' << name(KERNEL_TRANSMISSION, t.transmission_mode)
            << ':' << name(KERNEL_GUARD, t.guard_interval) << ':' << name(KERNEL_HIERARCHY, t.hierarchy);
        break;
    case DeliverySystem::DVB_C:
        out << t.frequency << ':' << name(KERNEL_INVERSION, t.inversion) << ':' << t.symbol_rate << ':'
            << name(KERNEL_FEC, t.fec_inner) << ':' << name(KERNEL_MODULATION, t.modulation);
        break;
    case DeliverySystem::DVB_S:
    case DeliverySystem::DVB_S2:
        out << t.frequency / 1000 << ':' << (char)(t.polarisation == 'V' ? 'v' : 'h') << ':' << t.satellite << ':'
            << t.symbol_rate / 1000;
        break;
    case DeliverySystem::ATSC:
        out << t.frequency << ':' << name(ATSC_ZAP_MODULATION, t.modulation);
        break;
    }
    out << ':' << video_pid(s) << ':' << first_audio_pid(s) << ':' << s.service_id << '\n';
}

void write_transponder_keys(std::ostream& out, const NetworkPlan& n, const TransponderPlan& t)
{
    out << "inversion=" << name(KERNEL_INVERSION, t.inversion) << '\n';
    if (n.is_second_generation())
    {
        out << "delivery_system=" << get_delivery_system_name(n.system) << '\n';
        if (t.stream_id >= 0)
            out << "stream_id=" << t.stream_id << '\n';
    }
    if (n.system == DeliverySystem::DVB_T2)
        out << "signal_dbm=-52.5\ncnr_db=31.2\n";  // as drivers that measure in decibels
    switch (n.system)
    {
    case DeliverySystem::DVB_T:
    case DeliverySystem::DVB_T2:
        out << "bandwidth=" << name(KERNEL_BANDWIDTH, t.bandwidth) << "\ncode_rate_HP=" << name(KERNEL_FEC, t.code_rate_HP)
            << "\ncode_rate_LP=" << name(KERNEL_FEC, t.code_rate_LP) << "\nconstellation="
            << name(KERNEL_MODULATION, t.constellation) << "\ntransmission_mode="
            << name(KERNEL_TRANSMISSION, t.transmission_mode) << "\nguard_interval="
            << name(KERNEL_GUARD, t.guard_interval) << "\nhierarchy_information=" << name(KERNEL_HIERARCHY, t.hierarchy)
            << '\n';
        break;
    case DeliverySystem::DVB_C:
        out << "modulation=" << name(KERNEL_MODULATION, t.modulation) << "\nsymbol_rate=" << t.symbol_rate
            << "\nfec_inner=" << name(KERNEL_FEC, t.fec_inner) << '\n';
        break;
    case DeliverySystem::DVB_S:
    case DeliverySystem::DVB_S2:
        out << "symbol_rate=" << t.symbol_rate << "\nfec_inner=" << name(KERNEL_FEC, t.fec_inner)
            << "\npolarisation=" << t.polarisation << "\nsatellite=" << t.satellite << '\n';
        if (n.system == DeliverySystem::DVB_S2)
            out << "modulation=" << name(KERNEL_MODULATION, t.modulation) << "\nrolloff="
                << name(KERNEL_ROLLOFF, t.rolloff) << "\npilot=" << name(KERNEL_PILOT, t.pilot) << '\n';
        break;
    case DeliverySystem::ATSC:
        out << "modulation=" << name(KERNEL_MODULATION, t.modulation) << '\n';
        break;
    }
}

const char* dvbv5_system_name(DeliverySystem system)
{
    switch (system)
    {
    case DeliverySystem::DVB_T: return "DVBT";
    case DeliverySystem::DVB_T2: return "DVBT2";
    case DeliverySystem::DVB_C: return "DVBC/ANNEX_A";
    case DeliverySystem::DVB_S: return "DVBS";
    case DeliverySystem::DVB_S2: return "DVBS2";
    case DeliverySystem::ATSC: break;
    }
    return "ATSC";
}

// One entry of a DVBv5 file, as libdvbv5 writes and reads them: a
// "[name]" line (none when the caller wrote it) and KEY = VALUE lines.
void write_dvbv5_entry(std::ostream& out, const std::string& header, const NetworkPlan& n, const TransponderPlan& t)
{
    if (!header.empty())
        out << '\n' << header << '\n';
    out << "\tDELIVERY_SYSTEM = " << dvbv5_system_name(n.system) << "\n\tFREQUENCY = " << t.frequency << '\n';
    if (n.is_terrestrial())
        out << "\tBANDWIDTH_HZ = " << name(V5_BANDWIDTH_HZ, t.bandwidth) << "\n\tCODE_RATE_HP = "
            << name(V5_FEC, t.code_rate_HP) << "\n\tCODE_RATE_LP = " << name(V5_FEC, t.code_rate_LP)
            << "\n\tMODULATION = " << name(V5_MODULATION, t.constellation) << "\n\tTRANSMISSION_MODE = "
            << name(V5_TRANSMISSION, t.transmission_mode) << "\n\tGUARD_INTERVAL = " << name(SHORT_GUARD, t.guard_interval)
            << "\n\tHIERARCHY = " << name(V5_HIERARCHY, t.hierarchy) << '\n';
    else if (n.is_satellite())
    {
        out << "\tPOLARIZATION = " << (t.polarisation == 'V' ? "VERTICAL" : "HORIZONTAL") << "\n\tSYMBOL_RATE = "
            << t.symbol_rate << "\n\tINNER_FEC = " << name(V5_FEC, t.fec_inner) << "\n\tMODULATION = "
            << name(V5_MODULATION, t.modulation) << '\n';
        if (n.system == DeliverySystem::DVB_S2)
            out << "\tROLLOFF = " << name(V5_ROLLOFF, t.rolloff) << "\n\tPILOT = " << name(V5_PILOT, t.pilot) << '\n';
    }
    else if (n.system == DeliverySystem::DVB_C)
        out << "\tSYMBOL_RATE = " << t.symbol_rate << "\n\tINNER_FEC = " << name(V5_FEC, t.fec_inner)
            << "\n\tMODULATION = " << name(V5_MODULATION, t.modulation) << '\n';
    else
        out << "\tMODULATION = " << name(V5_MODULATION, t.modulation) << '\n';
    if (t.stream_id >= 0)
        out << "\tSTREAM_ID = " << t.stream_id << '\n';
    out << "\tINVERSION = " << name(V5_INVERSION, t.inversion) << '\n';
}

}

const char* get_delivery_system_name(DeliverySystem system)
{
    switch (system)
    {
    case DeliverySystem::DVB_T: return "DVB-T";
    case DeliverySystem::DVB_C: return "DVB-C";
    case DeliverySystem::DVB_S: return "DVB-S";
    case DeliverySystem::ATSC: return "ATSC";
    case DeliverySystem::DVB_T2: return "DVB-T2";
    case DeliverySystem::DVB_S2: return "DVB-S2";
    }
    return "DVB-T";
}

std::string make_initial_tuning_file(const NetworkPlan& network)
{
    std::ostringstream out;
    out << "# " << get_delivery_system_name(network.system) << " sample network written by quiva-sample-mux\n";
    for (const TransponderPlan& t : network.transponders)
        switch (network.system)
        {
        case DeliverySystem::DVB_T:
        case DeliverySystem::DVB_T2:
            // The T2 line adds the PLP at the end.
            out << (network.system == DeliverySystem::DVB_T2 ? "T2 " : "T ") << t.frequency << ' '
                << name(SHORT_BANDWIDTH, t.bandwidth) << ' ' << name(SHORT_FEC, t.code_rate_HP) << ' '
                << name(SHORT_FEC, t.code_rate_LP) << ' ' << name(SHORT_MODULATION, t.constellation) << ' '
                << name(SHORT_TRANSMISSION, t.transmission_mode) << ' ' << name(SHORT_GUARD, t.guard_interval) << ' '
                << name(SHORT_HIERARCHY, t.hierarchy);
            if (network.system == DeliverySystem::DVB_T2)
                out << ' ' << std::max(t.stream_id, 0);
            out << '\n';
            break;
        case DeliverySystem::DVB_C:
            out << "C " << t.frequency << ' ' << t.symbol_rate << ' ' << name(SHORT_FEC, t.fec_inner) << ' '
                << name(SHORT_MODULATION, t.modulation) << '\n';
            break;
        case DeliverySystem::DVB_S:
            out << "S " << t.frequency << ' ' << t.polarisation << ' ' << t.symbol_rate << ' '
                << name(SHORT_FEC, t.fec_inner) << '\n';
            break;
        case DeliverySystem::DVB_S2:
            // S2 lines: roll-off, then the constellation, then the input stream where there are several.
            out << "S2 " << t.frequency << ' ' << t.polarisation << ' ' << t.symbol_rate << ' '
                << name(SHORT_FEC, t.fec_inner) << ' ' << name(SHORT_ROLLOFF, t.rolloff) << ' '
                << name(SHORT_MODULATION, t.modulation);
            if (t.stream_id >= 0)
                out << ' ' << t.stream_id;
            out << '\n';
            break;
        case DeliverySystem::ATSC:
            out << "A " << t.frequency << ' ' << name(SHORT_MODULATION, t.modulation) << '\n';
            break;
        }
    return out.str();
}

std::string make_dvbv5_tuning_file(const NetworkPlan& network)
{
    std::ostringstream out;
    out << "# " << get_delivery_system_name(network.system) << " sample network written by quiva-sample-mux\n";
    for (const TransponderPlan& t : network.transponders)
        write_dvbv5_entry(out, "[" + t.name + "]", network, t);
    return out.str();
}

std::string make_dvbv5_channels(const NetworkPlan& network)
{
    std::ostringstream out;
    for (const TransponderPlan& t : network.transponders)
        for (const ServicePlan& s : t.services)
        {
            out << (out.tellp() > 0 ? "\n[" : "[") << s.get_display_name() << "]\n\tSERVICE_ID = " << s.service_id << '\n';
            if (s.video != VideoCodec::NONE)
                out << "\tVIDEO_PID = " << s.get_video_pid() << '\n';
            if (!s.audio.empty())
            {
                out << "\tAUDIO_PID =";
                for (size_t track = 0; track < s.audio.size(); track++)
                    out << ' ' << s.get_audio_pid(track);
                out << '\n';
            }
            write_dvbv5_entry(out, "", network, t);
        }
    return out.str();
}

std::string make_channels_conf(const NetworkPlan& network)
{
    std::ostringstream out;
    for (const TransponderPlan& t : network.transponders)
        for (const ServicePlan& s : t.services)
            write_channel(out, network, t, s);
    return out.str();
}

std::string make_virtual_dvb_config(const std::vector<VirtualAdapterEntry>& adapters)
{
    std::ostringstream out;
    out << "# quiva-virtual-dvb configuration written by quiva-sample-mux\n";
    for (size_t i = 0; i < adapters.size(); i++)
    {
        const char* type = get_delivery_system_name(adapters[i].network->system);
        out << "\n[adapter" << i << "]\ntype=" << type << "\nname=Quiva Virtual " << type << '\n';
    }
    for (size_t i = 0; i < adapters.size(); i++)
        for (const TransponderPlan& t : adapters[i].network->transponders)
        {
            out << "\n[transponder " << adapters[i].network->name << '-' << t.name << "]\nadapters=" << i
                << "\nfrequency=" << t.frequency << "\nfile=" << adapters[i].folder << t.get_file_name() << '\n';
            write_transponder_keys(out, *adapters[i].network, t);
        }
    return out.str();
}
