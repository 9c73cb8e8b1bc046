#include "tools/sample-mux/tuning_files.h"

#include <sstream>

namespace
{

// Names by kernel enumeration value (linux/dvb/frontend.h).
const char* const KERNEL_INVERSION[] = {"INVERSION_OFF", "INVERSION_ON", "INVERSION_AUTO"};
const char* const KERNEL_BANDWIDTH[] = {"BANDWIDTH_8_MHZ", "BANDWIDTH_7_MHZ", "BANDWIDTH_6_MHZ", "BANDWIDTH_AUTO"};
const char* const KERNEL_FEC[] = {"FEC_NONE", "FEC_1_2", "FEC_2_3", "FEC_3_4", "FEC_4_5", "FEC_5_6", "FEC_6_7",
    "FEC_7_8", "FEC_8_9", "FEC_AUTO"};
const char* const KERNEL_MODULATION[] = {"QPSK", "QAM_16", "QAM_32", "QAM_64", "QAM_128", "QAM_256", "QAM_AUTO",
    "VSB_8", "VSB_16"};
// The ATSC zapping tool's channels.conf names VSB by its count first.
const char* const ATSC_ZAP_MODULATION[] = {"QPSK", "QAM_16", "QAM_32", "QAM_64", "QAM_128", "QAM_256", "QAM_AUTO",
    "8VSB", "16VSB"};
const char* const KERNEL_TRANSMISSION[] = {"TRANSMISSION_MODE_2K", "TRANSMISSION_MODE_8K", "TRANSMISSION_MODE_AUTO"};
const char* const KERNEL_GUARD[] = {"GUARD_INTERVAL_1_32", "GUARD_INTERVAL_1_16", "GUARD_INTERVAL_1_8",
    "GUARD_INTERVAL_1_4", "GUARD_INTERVAL_AUTO"};
const char* const KERNEL_HIERARCHY[] = {"HIERARCHY_NONE", "HIERARCHY_1", "HIERARCHY_2", "HIERARCHY_4",
    "HIERARCHY_AUTO"};
// The short forms of initial tuning files.
const char* const SHORT_BANDWIDTH[] = {"8MHz", "7MHz", "6MHz", "AUTO"};
const char* const SHORT_FEC[] = {"NONE", "1/2", "2/3", "3/4", "4/5", "5/6", "6/7", "7/8", "8/9", "AUTO"};
const char* const SHORT_MODULATION[] = {"QPSK", "QAM16", "QAM32", "QAM64", "QAM128", "QAM256", "AUTO", "8VSB",
    "16VSB"};
const char* const SHORT_TRANSMISSION[] = {"2k", "8k", "AUTO"};
const char* const SHORT_GUARD[] = {"1/32", "1/16", "1/8", "1/4", "AUTO"};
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
    switch (n.system)
    {
    case DeliverySystem::DVB_T:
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
        out << "symbol_rate=" << t.symbol_rate << "\nfec_inner=" << name(KERNEL_FEC, t.fec_inner)
            << "\npolarisation=" << t.polarisation << "\nsatellite=" << t.satellite << '\n';
        break;
    case DeliverySystem::ATSC:
        out << "modulation=" << name(KERNEL_MODULATION, t.modulation) << '\n';
        break;
    }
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
            out << "T " << t.frequency << ' ' << name(SHORT_BANDWIDTH, t.bandwidth) << ' '
                << name(SHORT_FEC, t.code_rate_HP) << ' ' << name(SHORT_FEC, t.code_rate_LP) << ' '
                << name(SHORT_MODULATION, t.constellation) << ' ' << name(SHORT_TRANSMISSION, t.transmission_mode)
                << ' ' << name(SHORT_GUARD, t.guard_interval) << ' ' << name(SHORT_HIERARCHY, t.hierarchy) << '\n';
            break;
        case DeliverySystem::DVB_C:
            out << "C " << t.frequency << ' ' << t.symbol_rate << ' ' << name(SHORT_FEC, t.fec_inner) << ' '
                << name(SHORT_MODULATION, t.modulation) << '\n';
            break;
        case DeliverySystem::DVB_S:
            out << "S " << t.frequency << ' ' << t.polarisation << ' ' << t.symbol_rate << ' '
                << name(SHORT_FEC, t.fec_inner) << '\n';
            break;
        case DeliverySystem::ATSC:
            out << "A " << t.frequency << ' ' << name(SHORT_MODULATION, t.modulation) << '\n';
            break;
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
