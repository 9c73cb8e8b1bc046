#ifndef QUIVA_TESTS_DVB_TUNED_ADAPTER_H
#define QUIVA_TESTS_DVB_TUNED_ADAPTER_H

#include "dvb/device_manager.h"
#include "dvb/transponder.h"
#include "tests/support/virtual_adapter.h"

// A virtual DVB-T tuner locked on 578 MHz, whose transponder plays the file
// "stream.ts" of files at 1 Mbit/s; demux_path names its demultiplexer.
class TunedAdapter
{
protected:
    explicit TunedAdapter(const VirtualAdapter::Files& files)
        : virtual_adapter(R"(
[adapter0]
type=DVB-T
[transponder T]
adapters=0
frequency=578000000
file=stream.ts
bit_rate=1000000
)", files)
    {
        manager.initialise();
        Transponder transponder;
        transponder.frontend_parameters.frequency = 578000000;
        manager.get_frontends().at(0)->tune_to(transponder, 2000);
        demux_path = manager.get_frontends()[0]->get_adapter().get_path() + "/demux0";
    }

    VirtualAdapter virtual_adapter;
    DeviceManager manager;
    Glib::ustring demux_path;
};

#endif
