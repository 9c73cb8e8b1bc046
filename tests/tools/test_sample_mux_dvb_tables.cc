// The DVB tables of the samples as libdvbpsi decodes them must say what the
// generator's plan means: service names (decoded with the receiver's own
// character-table rules), the network's transponders and the programme guide.
#include <gtest/gtest.h>
#include <linux/dvb/frontend.h>
#include <set>
#include <stdbool.h>
#include <stdint.h>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/dr_40.h>
#include <dvbpsi/dr_41.h>
#include <dvbpsi/dr_43.h>
#include <dvbpsi/dr_44.h>
#include <dvbpsi/dr_48.h>
#include <dvbpsi/dr_4d.h>
#include <dvbpsi/dr_4e.h>
#include <dvbpsi/dr_5a.h>
}

#include "dvb/text_decoding.h"
#include "tests/tools/test_sample_mux_support.h"
#include "tools/sample-mux/guide.h"
#include "tools/sample-mux/network_plan.h"

namespace
{

// Decodes one descriptor with a libdvbpsi decoder and hands the result to `use`.
template <typename Decoded, typename Use>
void with_decoded(const Descriptor& d, Decoded* (*decoder)(dvbpsi_descriptor_t*), Use use)
{
    dvbpsi_descriptor_t* raw = dvbpsi_NewDescriptor(d.tag, (uint8_t)d.body.size(), const_cast<uint8_t*>(d.body.data()));
    Decoded* decoded = decoder(raw);
    ASSERT_NE(nullptr, decoded) << "libdvbpsi refused descriptor 0x" << std::hex << (int)d.tag;
    use(*decoded);
    dvbpsi_DeleteDescriptors(raw);
}

// A DVB string given as its bytes, decoded as a receiver does.
std::string receive_text(const uint8_t* bytes, size_t length)
{
    std::vector<uint8_t> text{(uint8_t)length};
    text.insert(text.end(), bytes, bytes + length);
    Glib::ustring decoded;
    decode_dvb_text(decoded, text.data(), text.size(), "");
    return decoded.raw();
}

uint32_t from_bcd(uint32_t bcd, int digits)
{
    uint32_t value = 0;
    for (int i = digits - 1; i >= 0; i--)
        value = value * 10 + (bcd >> (4 * i) & 0xF);
    return value;
}

time_t from_utc_time(uint64_t utc)
{
    uint32_t mjd = (uint32_t)(utc >> 24);
    uint32_t hms = (uint32_t)(utc & 0xFFFFFF);
    return (time_t)(mjd - 40587) * 86400 + from_bcd(hms >> 16, 2) * 3600 + from_bcd(hms >> 8 & 0xFF, 2) * 60 +
           from_bcd(hms & 0xFF, 2);
}

const TransponderPlan& first_transponder(const NetworkPlan& network)
{
    return network.transponders.front();
}

void expect_service_names(const std::vector<SdtService>& decoded, const TransponderPlan& t)
{
    ASSERT_EQ(t.services.size(), decoded.size());
    for (size_t i = 0; i < decoded.size(); i++)
    {
        const ServicePlan& plan = t.services[i];
        SCOPED_TRACE("service " + std::to_string(plan.service_id));
        EXPECT_EQ(plan.service_id, decoded[i].service_id);
        const Descriptor* d = find_descriptor(decoded[i].descriptors, 0x48);
        if (plan.name.empty())
        {
            EXPECT_EQ(nullptr, d) << "a service without a name has no service descriptor";
            continue;
        }
        ASSERT_NE(nullptr, d);
        with_decoded(*d, &dvbpsi_DecodeServiceDr, [&](const dvbpsi_service_dr_t& s) {
            EXPECT_EQ(plan.get_service_type(false), s.i_service_type);
            EXPECT_EQ(plan.provider, receive_text(s.i_service_provider_name, s.i_service_provider_name_length));
            EXPECT_EQ(plan.name, receive_text(s.i_service_name, s.i_service_name_length));
        });
    }
}

class SampleMuxDvbNetwork : public testing::TestWithParam<std::string>
{
};

TEST_P(SampleMuxDvbNetwork, SdtActualAndOtherNameEveryService)
{
    NetworkPlan network = make_network_plan(GetParam());
    SampleSet samples(GetParam());
    const TransponderPlan& here = first_transponder(network);
    DecodedTables tables = decode_tables(samples.read(network.name + "/" + here.get_file_name()), false);
    for (const TransponderPlan& t : network.transponders)
    {
        uint8_t table_id = &t == &here ? 0x42 : 0x46;
        SCOPED_TRACE(t.name + " in table " + std::to_string(table_id));
        expect_service_names(tables.sdt[table_id][t.transport_stream_id], t);
    }
    std::set<DvbCharset> charsets;
    for (const TransponderPlan& t : network.transponders)
        for (const ServicePlan& s : t.services)
            charsets.insert(s.name_charset);
    EXPECT_GE(charsets.size(), 3u) << "the names should exercise several character tables";
}

// The EN 300 468 codes the delivery descriptors carry, by kernel value.
int terrestrial_code(int kernel, std::initializer_list<int> order)
{
    int code = 0;
    for (int k : order)
    {
        if (k == kernel)
            return code;
        code++;
    }
    return -1;
}

void expect_delivery(const NetworkPlan& n, const TransponderPlan& t, const Descriptors& descriptors)
{
    if (n.system == DeliverySystem::DVB_T)
    {
        const Descriptor* d = find_descriptor(descriptors, 0x5A);
        ASSERT_NE(nullptr, d);
        with_decoded(*d, &dvbpsi_DecodeTerrDelivSysDr, [&](const dvbpsi_terr_deliv_sys_dr_t& r) {
            EXPECT_EQ(t.frequency, r.i_centre_frequency * 10);
            EXPECT_EQ(terrestrial_code(t.bandwidth, {BANDWIDTH_8_MHZ, BANDWIDTH_7_MHZ, BANDWIDTH_6_MHZ}), r.i_bandwidth);
            EXPECT_EQ(terrestrial_code(t.constellation, {QPSK, QAM_16, QAM_64}), r.i_constellation);
            EXPECT_EQ(terrestrial_code(t.code_rate_HP, {FEC_1_2, FEC_2_3, FEC_3_4, FEC_5_6, FEC_7_8}),
                r.i_code_rate_hp_stream);
            EXPECT_EQ(terrestrial_code(t.guard_interval,
                          {GUARD_INTERVAL_1_32, GUARD_INTERVAL_1_16, GUARD_INTERVAL_1_8, GUARD_INTERVAL_1_4}),
                r.i_guard_interval);
            EXPECT_EQ(terrestrial_code(t.transmission_mode, {TRANSMISSION_MODE_2K, TRANSMISSION_MODE_8K}),
                r.i_transmission_mode);
            EXPECT_EQ(0, r.i_hierarchy_information);
        });
    }
    else if (n.system == DeliverySystem::DVB_C)
    {
        const Descriptor* d = find_descriptor(descriptors, 0x44);
        ASSERT_NE(nullptr, d);
        with_decoded(*d, &dvbpsi_DecodeCableDelivSysDr, [&](const dvbpsi_cable_deliv_sys_dr_t& r) {
            EXPECT_EQ(t.frequency, from_bcd(r.i_frequency, 8) * 100);
            EXPECT_EQ(t.symbol_rate, from_bcd(r.i_symbol_rate, 7) * 100);
            EXPECT_EQ(t.modulation == QAM_256 ? 5 : 3, r.i_modulation);
        });
    }
    else
    {
        const Descriptor* d = find_descriptor(descriptors, 0x43);
        ASSERT_NE(nullptr, d);
        with_decoded(*d, &dvbpsi_DecodeSatDelivSysDr, [&](const dvbpsi_sat_deliv_sys_dr_t& r) {
            EXPECT_EQ(t.frequency, from_bcd(r.i_frequency, 8) * 10);  // kHz
            EXPECT_EQ(t.symbol_rate, from_bcd(r.i_symbol_rate, 7) * 100);
            EXPECT_EQ(t.polarisation == 'V' ? 1 : 0, r.i_polarization);
            EXPECT_EQ(n.orbital_position, r.i_orbital_position);
            EXPECT_EQ(3, r.i_fec_inner);  // 3/4
        });
    }
}

TEST_P(SampleMuxDvbNetwork, NitListsEveryTransponderWithItsDeliverySystem)
{
    NetworkPlan network = make_network_plan(GetParam());
    SampleSet samples(GetParam());
    for (const TransponderPlan& carrier : network.transponders)
    {
        DecodedTables tables = decode_tables(samples.read(network.name + "/" + carrier.get_file_name()), false);
        EXPECT_EQ(network.network_id, tables.network_id);
        const Descriptor* name = find_descriptor(tables.network_descriptors, 0x40);
        ASSERT_NE(nullptr, name);
        EXPECT_EQ(network.network_name, std::string(name->body.begin(), name->body.end()));
        ASSERT_EQ(network.transponders.size(), tables.nit.size());
        for (size_t i = 0; i < tables.nit.size(); i++)
        {
            const TransponderPlan& t = network.transponders[i];
            SCOPED_TRACE(carrier.name + " lists " + t.name);
            EXPECT_EQ(t.transport_stream_id, tables.nit[i].transport_stream_id);
            EXPECT_EQ(network.original_network_id, tables.nit[i].original_network_id);
            expect_delivery(network, t, tables.nit[i].descriptors);
            const Descriptor* list = find_descriptor(tables.nit[i].descriptors, 0x41);
            ASSERT_NE(nullptr, list);
            with_decoded(*list, &dvbpsi_DecodeServiceListDr, [&](const dvbpsi_service_list_dr_t& r) {
                ASSERT_EQ(t.services.size(), r.i_service_count);
                for (size_t k = 0; k < t.services.size(); k++)
                    EXPECT_EQ(t.services[k].service_id, r.i_service[k].i_service_id);
            });
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, SampleMuxDvbNetwork, testing::Values("dvb-t", "dvb-c", "dvb-s"),
    [](const testing::TestParamInfo<std::string>& info) { return info.param == "dvb-t" ? std::string("dvbt")
                                                          : info.param == "dvb-c" ? std::string("dvbc")
                                                                                  : std::string("dvbs"); });

}
