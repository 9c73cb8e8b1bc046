#include "tools/sample-mux/si_tables.h"

#include <stdbool.h>
#include <stdint.h>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/nit.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/sdt.h>
#include <dvbpsi/tot.h>
}

#include "tools/sample-mux/delivery_descriptor.h"
#include "tools/sample-mux/dvbpsi_sections.h"

namespace
{

uint8_t* body_of(const Bytes& descriptor)
{
    return const_cast<uint8_t*>(descriptor.data() + 2);
}

Bytes service_descriptor(const ServicePlan& service)
{
    Bytes body;
    put_u8(body, service.get_service_type(false));
    put_bytes(body, encode_dvb_string(service.provider, DvbCharset::DEFAULT));
    put_bytes(body, encode_dvb_string(service.name, service.name_charset));
    return make_descriptor(0x48, body);
}

Bytes service_list_descriptor(const TransponderPlan& transponder)
{
    Bytes body;
    for (const ServicePlan& service : transponder.services)
    {
        put_u16(body, service.service_id);
        put_u8(body, service.get_service_type(false));
    }
    return make_descriptor(0x41, body);
}

}

Sections make_sdt_sections(const NetworkPlan& network, const TransponderPlan& transponder, bool actual)
{
    DvbpsiHandle handle;
    dvbpsi_sdt_t sdt;
    dvbpsi_sdt_init(&sdt, actual ? 0x42 : 0x46, transponder.transport_stream_id, 0, true,
        network.original_network_id);
    for (const ServicePlan& service : transponder.services)
    {
        dvbpsi_sdt_service_t* entry = dvbpsi_sdt_service_add(&sdt, service.service_id, true, true, 4, false);
        if (service.name.empty())
            continue;
        Bytes descriptor = service_descriptor(service);
        dvbpsi_sdt_service_descriptor_add(entry, 0x48, descriptor[1], body_of(descriptor));
    }
    Sections sections = take_sections(dvbpsi_sdt_sections_generate(handle.get(), &sdt));
    dvbpsi_sdt_empty(&sdt);
    // libdvbpsi writes every SDT as actual (0x42).
    for (Bytes& section : sections)
        if (section[0] != sdt.i_table_id)
        {
            section[0] = sdt.i_table_id;
            update_crc(section);
        }
    return sections;
}

Sections make_nit_sections(const NetworkPlan& network)
{
    DvbpsiHandle handle;
    dvbpsi_nit_t nit;
    dvbpsi_nit_init(&nit, 0x40, network.network_id, network.network_id, 0, true);
    Bytes name = make_descriptor(0x40, encode_dvb_text(network.network_name, DvbCharset::DEFAULT));
    dvbpsi_nit_descriptor_add(&nit, 0x40, name[1], body_of(name));
    for (const TransponderPlan& transponder : network.transponders)
    {
        dvbpsi_nit_ts_t* ts = dvbpsi_nit_ts_add(&nit, transponder.transport_stream_id, network.original_network_id);
        Bytes delivery = make_delivery_descriptor(network, transponder);
        for (size_t at = 0; at + 2 <= delivery.size(); at += 2 + delivery[at + 1])
            dvbpsi_nit_ts_descriptor_add(ts, delivery[at], delivery[at + 1], &delivery[at + 2]);
        Bytes services = service_list_descriptor(transponder);
        dvbpsi_nit_ts_descriptor_add(ts, services[0], services[1], body_of(services));
    }
    Sections sections = take_sections(dvbpsi_nit_sections_generate(handle.get(), &nit, 0x40));
    dvbpsi_nit_empty(&nit);
    // EN 300 468 sets reserved_future_use, which libdvbpsi leaves clear.
    for (Bytes& section : sections)
    {
        section[1] |= 0x40;
        update_crc(section);
    }
    return sections;
}

Sections make_tdt_sections(time_t now)
{
    DvbpsiHandle handle;
    dvbpsi_tot_t tdt;
    dvbpsi_tot_init(&tdt, 0x70, 0, 0, false, make_utc_time(now));
    Sections sections = take_sections(dvbpsi_tot_sections_generate(handle.get(), &tdt));
    dvbpsi_tot_empty(&tdt);
    sections.front()[1] |= 0x40;  // reserved_future_use, as for the NIT; a TDT has no CRC
    return sections;
}

Sections make_tot_sections(time_t now)
{
    Bytes body{'D', 'E', 'U'};
    put_u8(body, 0 << 2 | 0x02);  // region 0, reserved bit, positive offset
    put_u16(body, 0x0100);        // +01:00
    uint64_t change = make_utc_time(now + 90 * 86400);
    put_u16(body, (uint16_t)(change >> 24));
    put_u24(body, (uint32_t)(change & 0xFFFFFF));
    put_u16(body, 0x0200);
    Bytes descriptor = make_descriptor(0x58, body);
    // Built here: libdvbpsi's TOT generator leaves out the CRC_32.
    uint64_t utc = make_utc_time(now);
    Bytes section{0x73, 0, 0};
    put_u16(section, (unsigned)(utc >> 24));
    put_u24(section, (uint32_t)(utc & 0xFFFFFF));
    put_u16(section, 0xF000 | (unsigned)descriptor.size());
    put_bytes(section, descriptor);
    put_u32(section, 0);
    size_t length = section.size() - 3;
    section[1] = (uint8_t)(0x70 | length >> 8);
    section[2] = (uint8_t)length;
    update_crc(section);
    return {section};
}
