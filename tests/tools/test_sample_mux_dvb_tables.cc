// The DVB tables of the samples as libdvbpsi decodes them must say what the
// generator's plan means: service names (decoded with the receiver's own
// character-table rules), the network's transponders and the programme guide.
#include <algorithm>
#include <gtest/gtest.h>
#include <linux/dvb/frontend.h>
#include <map>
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

// The T2 delivery system descriptor read by its layout: extension 0x04,
// PLP, T2 system, SISO and bandwidth, guard interval and mode, then per cell
// its id, centre frequency (10 Hz) and subcell loop.
void expect_t2_delivery(const NetworkPlan& n, const TransponderPlan& t, const Descriptors& descriptors)
{
    const Descriptor* d = find_descriptor(descriptors, 0x7F);
    ASSERT_NE(nullptr, d);
    const std::vector<uint8_t>& b = d->body;
    ASSERT_GE(b.size(), 6u);
    EXPECT_EQ(0x04, b[0]);
    EXPECT_EQ(t.stream_id, b[1]);
    EXPECT_EQ(n.t2_system_id, b[2] << 8 | b[3]);
    EXPECT_EQ(0, b[4] >> 6) << "SISO";
    EXPECT_EQ(0, (b[4] >> 2) & 0x0F) << "8 MHz";
    EXPECT_EQ(6, b[5] >> 5) << "19/256";
    EXPECT_EQ(5, (b[5] >> 2) & 0x07) << "32k";
    EXPECT_EQ(0, b[5] & 0x03) << "no other frequency, no TFS";
    std::vector<uint16_t> cells;
    for (size_t at = 6; at + 7 <= b.size(); at += 7 + b[at + 6])
    {
        cells.push_back((uint16_t)(b[at] << 8 | b[at + 1]));
        uint32_t centre = (uint32_t)b[at + 2] << 24 | b[at + 3] << 16 | b[at + 4] << 8 | b[at + 5];
        EXPECT_EQ(t.frequency, centre * 10);
    }
    EXPECT_EQ(2u, cells.size());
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
    else if (n.system == DeliverySystem::DVB_T2)
        expect_t2_delivery(n, t, descriptors);
    else
    {
        const Descriptor* d = find_descriptor(descriptors, 0x43);
        ASSERT_NE(nullptr, d);
        bool s2 = n.system == DeliverySystem::DVB_S2;
        with_decoded(*d, &dvbpsi_DecodeSatDelivSysDr, [&](const dvbpsi_sat_deliv_sys_dr_t& r) {
            EXPECT_EQ(t.frequency, from_bcd(r.i_frequency, 8) * 10);  // kHz
            EXPECT_EQ(t.symbol_rate, from_bcd(r.i_symbol_rate, 7) * 100);
            EXPECT_EQ(t.polarisation == 'V' ? 1 : 0, r.i_polarization);
            EXPECT_EQ(n.orbital_position, r.i_orbital_position);
            EXPECT_EQ(s2 ? 2 : 3, r.i_fec_inner);  // 2/3, 3/4
            EXPECT_EQ(s2 ? 1 : 0, r.i_modulation_system);
            EXPECT_EQ(s2 ? 2 : 0, r.i_roll_off);         // 0.20; 0.35 for DVB-S
            EXPECT_EQ(s2 ? 2 : 1, r.i_modulation_type);  // 8PSK, QPSK
        });
        // The S2 satellite delivery descriptor names the input stream of a multistream transponder.
        const Descriptor* multistream = find_descriptor(descriptors, 0x79);
        ASSERT_EQ(t.stream_id >= 0, multistream != nullptr);
        if (multistream != nullptr)
        {
            ASSERT_EQ(2u, multistream->body.size());
            EXPECT_EQ(0x40, multistream->body[0] & 0xC0) << "multiple input streams, no scrambling sequence";
            EXPECT_EQ(t.stream_id, multistream->body[1]);
        }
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

// What a receiver makes of one event's descriptors: per language the
// title and short text, and the extended texts joined in descriptor order.
struct ReceivedText
{
    std::string title, short_text, description;
    int extended_count = 0;
};

std::map<std::string, ReceivedText> receive_texts(const Descriptors& descriptors)
{
    std::map<std::string, ReceivedText> texts;
    for (const Descriptor& d : descriptors)
    {
        if (d.tag == 0x4D)
            with_decoded(d, &dvbpsi_DecodeShortEventDr, [&](const dvbpsi_short_event_dr_t& r) {
                ReceivedText& text = texts[std::string((const char*)r.i_iso_639_code, 3)];
                text.title += receive_text(r.i_event_name, r.i_event_name_length);
                text.short_text += receive_text(r.i_text, r.i_text_length);
            });
        else if (d.tag == 0x4E)
            with_decoded(d, &dvbpsi_DecodeExtendedEventDr, [&](const dvbpsi_extended_event_dr_t& r) {
                ReceivedText& text = texts[std::string((const char*)r.i_iso_639_code, 3)];
                EXPECT_EQ(text.extended_count, r.i_descriptor_number) << "extended descriptors out of order";
                text.description += receive_text(r.i_text, r.i_text_length);
                text.extended_count++;
            });
    }
    return texts;
}

void expect_events(const std::vector<GuideEvent>& planned, const std::vector<EitEvent>& sent)
{
    ASSERT_EQ(planned.size(), sent.size());
    for (size_t i = 0; i < planned.size(); i++)
    {
        SCOPED_TRACE("event " + std::to_string(planned[i].event_id));
        EXPECT_EQ(planned[i].event_id, sent[i].event_id);
        EXPECT_EQ(planned[i].start, from_utc_time(sent[i].start_time));
        EXPECT_EQ(planned[i].duration, from_bcd(sent[i].duration >> 16, 2) * 3600 +
                                           from_bcd(sent[i].duration >> 8 & 0xFF, 2) * 60 +
                                           from_bcd(sent[i].duration & 0xFF, 2));
        std::map<std::string, ReceivedText> texts = receive_texts(sent[i].descriptors);
        ASSERT_EQ(planned[i].texts.size(), texts.size());
        for (const GuideText& text : planned[i].texts)
        {
            const ReceivedText& got = texts[text.language];
            EXPECT_EQ(text.title, got.title);
            EXPECT_EQ(text.short_text, got.short_text);
            EXPECT_EQ(text.description, got.description);
            // Each descriptor holds at most 249 bytes of text, so a long description needs several.
            if (text.description.size() > 249)
            {
                EXPECT_GT(got.extended_count, 1);
            }
        }
    }
}

// The schedule of one service, all its tables (0x50.. or 0x60..) in order.
std::vector<EitEvent> schedule_of(DecodedTables& tables, uint8_t first_table, uint16_t service_id)
{
    std::vector<EitEvent> events;
    for (int table = first_table; table < first_table + 16; table++)
    {
        auto found = tables.eit.find((uint32_t)table << 16 | service_id);
        if (found != tables.eit.end())
            events.insert(events.end(), found->second.begin(), found->second.end());
    }
    return events;
}

TEST(SampleMuxEit, PresentFollowingAndSevenDayScheduleForActualAndOther)
{
    NetworkPlan network = make_network_plan("dvb-t");
    SampleSet samples("dvb-t");
    const TransponderPlan& here = network.transponders.front();
    DecodedTables tables = decode_tables(samples.read("dvb-t/" + here.get_file_name()), false);
    const time_t midnight = SAMPLE_BASE_TIME / 86400 * 86400;
    for (const TransponderPlan& t : network.transponders)
        for (const ServicePlan& s : t.services)
        {
            bool actual = &t == &here;
            SCOPED_TRACE(std::string(actual ? "actual " : "other ") + std::to_string(s.service_id));
            std::vector<GuideEvent> guide = make_guide(s, SAMPLE_BASE_TIME);
            std::vector<GuideEvent> pf = get_present_following(guide, SAMPLE_BASE_TIME);
            ASSERT_EQ(2u, pf.size());
            expect_events(pf, tables.eit[(uint32_t)(actual ? 0x4E : 0x4F) << 16 | s.service_id]);
            std::vector<GuideEvent> scheduled;
            for (const GuideEvent& e : guide)
                if (e.start >= midnight)
                    scheduled.push_back(e);
            ASSERT_GT(scheduled.back().start, SAMPLE_BASE_TIME + (GUIDE_DAYS * 24 - 3) * 3600);
            expect_events(scheduled, schedule_of(tables, actual ? 0x50 : 0x60, s.service_id));
        }
}

TEST(SampleMuxEit, TimeTablesCarryTheBaseTime)
{
    SampleSet samples("dvb-t");
    DecodedTables tables = decode_tables(samples.read("dvb-t/T578.ts"), false);
    ASSERT_FALSE(tables.tdt_times.empty());
    ASSERT_FALSE(tables.tot_times.empty());
    // The first of each goes out within the stream's first second.
    EXPECT_NEAR((double)SAMPLE_BASE_TIME, (double)from_utc_time(tables.tdt_times.front()), 1.0);
    EXPECT_NEAR((double)SAMPLE_BASE_TIME, (double)from_utc_time(tables.tot_times.front()), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Networks, SampleMuxDvbNetwork, testing::Values("dvb-t", "dvb-c", "dvb-s", "dvb-t2", "dvb-s2"),
    [](const testing::TestParamInfo<std::string>& info) {
        std::string name = info.param;
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

}
