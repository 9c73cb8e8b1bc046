#ifndef QUIVA_SAMPLE_MUX_TUNING_FILES_H
#define QUIVA_SAMPLE_MUX_TUNING_FILES_H

#include <string>
#include <vector>

#include "tools/sample-mux/network_plan.h"

// The text files that describe a network to other programs: the legacy
// initial tuning file of the scan tools (one transponder a line, short
// names: "T 578000000 8MHz 2/3 AUTO QAM64 8k 1/4 NONE"), a zap-format
// channels.conf (kernel names, one service a line) and the key file that
// quiva-virtual-dvb mounts.

std::string make_initial_tuning_file(const NetworkPlan& network);
std::string make_channels_conf(const NetworkPlan& network);
// The same in DVBv5 files, as libdvbv5 reads them (dvbv5-scan's tuning
// files, DELIVERY_SYSTEM = DVBT2, MODULATION = PSK/8, STREAM_ID = 1 ...) and
// as `dvbv5-scan -o DVBV5` writes its channels (SERVICE_ID, VIDEO_PID,
// AUDIO_PID and the tuning of each).
std::string make_dvbv5_tuning_file(const NetworkPlan& network);
std::string make_dvbv5_channels(const NetworkPlan& network);

// A network on one adapter of a virtual-dvb configuration; its stream
// files are named relative to the configuration's folder by `folder`.
struct VirtualAdapterEntry
{
    const NetworkPlan* network;
    std::string folder;  // "" or "dvb-t/"
};
std::string make_virtual_dvb_config(const std::vector<VirtualAdapterEntry>& adapters);

// "DVB-T", "DVB-C", "DVB-S", "ATSC", "DVB-T2" or "DVB-S2", as the virtual-dvb key file names them.
const char* get_delivery_system_name(DeliverySystem system);

#endif
