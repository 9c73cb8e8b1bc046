#include <cstring>
#include <ctime>
#include <memory>
#include <gtest/gtest.h>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/sdt.h>
#include <dvbpsi/nit.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/dr_43.h>
#include <dvbpsi/dr_44.h>
#include <dvbpsi/dr_48.h>
#include <dvbpsi/dr_4d.h>
#include <dvbpsi/dr_5a.h>
}

#include "dvb/section_parser.h"
#include "section_test_support.h"

// libdvbpsi builds the sections from plain values; our parser must read the
// same values back.

namespace
{

struct HandleDeleter
{
    void operator()(dvbpsi_t* handle) const { dvbpsi_delete(handle); }
};
struct SectionsDeleter
{
    void operator()(dvbpsi_psi_section_t* sections) const { dvbpsi_DeletePSISections(sections); }
};
struct DescriptorDeleter
{
    void operator()(dvbpsi_descriptor_t* descriptor) const { dvbpsi_DeleteDescriptors(descriptor); }
};
typedef std::unique_ptr<dvbpsi_t, HandleDeleter> Handle;
typedef std::unique_ptr<dvbpsi_psi_section_t, SectionsDeleter> Sections;
typedef std::unique_ptr<dvbpsi_descriptor_t, DescriptorDeleter> Descriptor;

Handle new_handle()
{
    return Handle(dvbpsi_new(nullptr, DVBPSI_MSG_NONE));
}

Bytes first_section(const Sections& sections)
{
    EXPECT_NE(nullptr, sections.get());
    EXPECT_EQ(nullptr, sections->p_next) << "expected a single section";
    return Bytes(sections->p_data, sections->p_data + sections->i_length + 3);
}

void set_text(uint8_t* target, int& length, const char* text)
{
    length = static_cast<int>(strlen(text));
    memcpy(target, text, strlen(text));
}

uint64_t mjd_time(unsigned int mjd, unsigned int bcd_time)
{
    return (static_cast<uint64_t>(mjd) << 24) | bcd_time;
}

} // namespace

TEST(SectionParserDvbpsi, ServiceDescriptionSection)
{
    Handle handle = new_handle();
    dvbpsi_sdt_t* sdt = dvbpsi_sdt_new(0x42, 0x0401, 3, true, 0x2114);
    struct Name
    {
        uint16_t id;
        const char* provider;
        const char* name;
    };
    const Name names[] = {{0x0101, "ARD", "Das Erste HD"}, {0x0102, "ZDFvision", "ZDF"}, {0x0103, "", "arte"}};
    for (const Name& n : names)
    {
        dvbpsi_sdt_service_t* service = dvbpsi_sdt_service_add(sdt, n.id, true, true, 4, false);
        dvbpsi_service_dr_t decoded = {};
        decoded.i_service_type = 0x19;
        decoded.i_service_provider_name_length = static_cast<uint8_t>(strlen(n.provider));
        memcpy(decoded.i_service_provider_name, n.provider, strlen(n.provider));
        decoded.i_service_name_length = static_cast<uint8_t>(strlen(n.name));
        memcpy(decoded.i_service_name, n.name, strlen(n.name));
        Descriptor descriptor(dvbpsi_GenServiceDr(&decoded, false));
        ASSERT_NE(nullptr, descriptor.get());
        dvbpsi_sdt_service_descriptor_add(service, descriptor->i_tag, descriptor->i_length, descriptor->p_data);
    }
    dvbpsi_sdt_service_add(sdt, 0x0104, false, false, 1, true); // without descriptors
    Sections sections(dvbpsi_sdt_sections_generate(handle.get(), sdt));
    dvbpsi_sdt_delete(sdt);
    const Bytes bytes = first_section(sections);

    SectionParser parser("");
    Buffer buffer;
    load(buffer, bytes);
    EXPECT_EQ(0u, buffer.crc32());
    ServiceDescriptionSection result;
    parser.parse_sdt(buffer, result);
    EXPECT_EQ(0x0401u, result.transport_stream_id);
    ASSERT_EQ(4u, result.services.size());
    for (size_t i = 0; i < 3; i++)
    {
        EXPECT_EQ(names[i].id, result.services[i].id);
        EXPECT_EQ(names[i].provider, result.services[i].provider_name);
        EXPECT_EQ(names[i].name, result.services[i].name);
    }
    EXPECT_EQ(0x0104u, result.services[3].id);
    EXPECT_EQ("", result.services[3].name);
}

TEST(SectionParserDvbpsi, NetworkInformationSection)
{
    Handle handle = new_handle();
    dvbpsi_nit_t* nit = dvbpsi_nit_new(0x40, 0x3001, 7, true, 0x3001);
    uint8_t network_name[] = {'N', 'e', 't'};
    dvbpsi_nit_descriptor_add(nit, 0x40, sizeof(network_name), network_name);

    dvbpsi_terr_deliv_sys_dr_t terrestrial = {};
    terrestrial.i_centre_frequency = 474000000 / 10;
    terrestrial.i_bandwidth = 1;            // 7 MHz
    terrestrial.i_constellation = 1;        // 16-QAM
    terrestrial.i_hierarchy_information = 2;
    terrestrial.i_code_rate_hp_stream = 1;  // 2/3
    terrestrial.i_code_rate_lp_stream = 0;  // 1/2
    terrestrial.i_guard_interval = 3;       // 1/4
    terrestrial.i_transmission_mode = 0;    // 2k
    dvbpsi_cable_deliv_sys_dr_t cable = {};
    cable.i_frequency = 0x03620000;         // 362.0000 MHz
    cable.i_fec_outer = 2;
    cable.i_modulation = 5;                 // 256-QAM
    cable.i_symbol_rate = 0x0069000;        // 6.9000 Msym/s
    cable.i_fec_inner = 8;                  // 4/5
    dvbpsi_sat_deliv_sys_dr_t satellite = {};
    satellite.i_frequency = 0x01236250;     // 12.36250 GHz
    satellite.i_orbital_position = 0x0130;
    satellite.i_west_east_flag = 1;
    satellite.i_polarization = 0;           // horizontal
    satellite.i_symbol_rate = 0x0275000;    // 27.5000 Msym/s
    satellite.i_fec_inner = 2;              // 2/3
    Descriptor descriptors[] = {
        Descriptor(dvbpsi_GenTerrDelivSysDr(&terrestrial, false)),
        Descriptor(dvbpsi_GenCableDelivSysDr(&cable, false)),
        Descriptor(dvbpsi_GenSatDelivSysDr(&satellite, false)),
    };
    uint16_t ts_id = 1;
    for (const Descriptor& descriptor : descriptors)
    {
        ASSERT_NE(nullptr, descriptor.get());
        dvbpsi_nit_ts_t* ts = dvbpsi_nit_ts_add(nit, ts_id++, 0x3001);
        dvbpsi_nit_ts_descriptor_add(ts, descriptor->i_tag, descriptor->i_length, descriptor->p_data);
        uint8_t service_list[] = {0x00, 0x01, 0x01};
        dvbpsi_nit_ts_descriptor_add(ts, 0x41, sizeof(service_list), service_list);
    }
    Sections sections(dvbpsi_nit_sections_generate(handle.get(), nit, 0x40));
    dvbpsi_nit_delete(nit);
    const Bytes bytes = first_section(sections);

    SectionParser parser("");
    Buffer buffer;
    load(buffer, bytes);
    std::vector<Transponder> result;
    parser.parse_nit(buffer, result);
    ASSERT_EQ(3u, result.size());
    const dvb_frontend_parameters& t = result[0].frontend_parameters;
    EXPECT_EQ(474000000u, t.frequency);
    EXPECT_EQ(BANDWIDTH_7_MHZ, t.u.ofdm.bandwidth);
    EXPECT_EQ(QAM_16, t.u.ofdm.constellation);
    EXPECT_EQ(HIERARCHY_2, t.u.ofdm.hierarchy_information);
    EXPECT_EQ(FEC_2_3, t.u.ofdm.code_rate_HP);
    EXPECT_EQ(FEC_1_2, t.u.ofdm.code_rate_LP);
    EXPECT_EQ(GUARD_INTERVAL_1_4, t.u.ofdm.guard_interval);
    EXPECT_EQ(TRANSMISSION_MODE_2K, t.u.ofdm.transmission_mode);
    const dvb_frontend_parameters& c = result[1].frontend_parameters;
    EXPECT_EQ(362000000u, c.frequency);
    EXPECT_EQ(QAM_256, c.u.qam.modulation);
    EXPECT_EQ(6900000u, c.u.qam.symbol_rate);
    EXPECT_EQ(FEC_4_5, c.u.qam.fec_inner);
    const dvb_frontend_parameters& s = result[2].frontend_parameters;
    EXPECT_EQ(12362500u, s.frequency);
    EXPECT_EQ(0, result[2].polarisation);
    EXPECT_EQ(27500000u, s.u.qpsk.symbol_rate);
    EXPECT_EQ(FEC_2_3, s.u.qpsk.fec_inner);
}

// The satellite descriptor's DVB-S2 bits as libdvbpsi writes them.
TEST(SectionParserDvbpsi, SatelliteSecondGeneration)
{
    struct Case
    {
        uint8_t roll_off, modulation_type, fec_inner;
        fe_rolloff_t rolloff;
        fe_modulation_t modulation;
        fe_code_rate_t fec;
    };
    const Case cases[] = {
        {0, 1, 3, ROLLOFF_35, QPSK, FEC_3_4},
        {1, 2, 7, ROLLOFF_25, PSK_8, FEC_3_5},
        {2, 2, 9, ROLLOFF_20, PSK_8, FEC_9_10},
        {3, 0, 2, ROLLOFF_AUTO, QAM_AUTO, FEC_2_3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.roll_off));
        Handle handle = new_handle();
        dvbpsi_nit_t* nit = dvbpsi_nit_new(0x40, 0x3001, 7, true, 0x3001);
        dvbpsi_sat_deliv_sys_dr_t satellite = {};
        satellite.i_frequency = 0x01149400; // 11.49400 GHz
        satellite.i_orbital_position = 0x0192;
        satellite.i_polarization = 1;
        satellite.i_roll_off = c.roll_off;
        satellite.i_modulation_system = 1;
        satellite.i_modulation_type = c.modulation_type;
        satellite.i_symbol_rate = 0x0220000; // 22.0000 Msym/s
        satellite.i_fec_inner = c.fec_inner;
        Descriptor descriptor(dvbpsi_GenSatDelivSysDr(&satellite, false));
        ASSERT_NE(nullptr, descriptor.get());
        dvbpsi_nit_ts_t* ts = dvbpsi_nit_ts_add(nit, 1, 0x3001);
        dvbpsi_nit_ts_descriptor_add(ts, descriptor->i_tag, descriptor->i_length, descriptor->p_data);
        Sections sections(dvbpsi_nit_sections_generate(handle.get(), nit, 0x40));
        dvbpsi_nit_delete(nit);

        SectionParser parser("");
        Buffer buffer;
        load(buffer, first_section(sections));
        std::vector<Transponder> result;
        parser.parse_nit(buffer, result);
        ASSERT_EQ(1u, result.size());
        EXPECT_EQ(SYS_DVBS2, result[0].get_delivery_system());
        EXPECT_EQ(11494000u, result[0].frontend_parameters.frequency);
        EXPECT_EQ(1, result[0].polarisation);
        EXPECT_EQ(22000000u, result[0].frontend_parameters.u.qpsk.symbol_rate);
        EXPECT_EQ(c.fec, result[0].frontend_parameters.u.qpsk.fec_inner);
        EXPECT_EQ(c.rolloff, result[0].rolloff);
        EXPECT_EQ(c.modulation, result[0].satellite_modulation);
    }
}

TEST(SectionParserDvbpsi, EventInformationSection)
{
    Handle handle = new_handle();
    dvbpsi_eit_t* eit = dvbpsi_eit_new(0x4E, 0x0101, 9, true, 0x0401, 0x2114, 1, 0x4E);

    dvbpsi_eit_event_t* first = dvbpsi_eit_event_add(eit, 0x0A01, mjd_time(59945, 0x203000), 0x014500, 4,
                                                     false, 0);
    dvbpsi_short_event_dr_t short_event = {};
    memcpy(short_event.i_iso_639_code, "deu", 3);
    set_text(short_event.i_event_name, short_event.i_event_name_length, "Tatort");
    set_text(short_event.i_text, short_event.i_text_length, "Krimi");
    Descriptor short_descriptor(dvbpsi_GenShortEventDr(&short_event, false));
    ASSERT_NE(nullptr, short_descriptor.get());
    dvbpsi_eit_event_descriptor_add(first, short_descriptor->i_tag, short_descriptor->i_length,
                                    short_descriptor->p_data);

    // libdvbpsi 1.3.3's extended event generator leaves out length_of_items,
    // so this descriptor is built by hand and only carried by libdvbpsi.
    Bytes extended = join({{0x00, 'd', 'e', 'u', 16}, text("Regie"), text("M. Muster"),
                           text("Ein Fall fuer zwei.")});
    dvbpsi_eit_event_descriptor_add(first, 0x4E, static_cast<uint8_t>(extended.size()), extended.data());

    dvbpsi_eit_event_t* second = dvbpsi_eit_event_add(eit, 0x0A02, mjd_time(59945, 0x220500), 0x000059, 1,
                                                      false, 0);
    memcpy(short_event.i_iso_639_code, "eng", 3);
    set_text(short_event.i_event_name, short_event.i_event_name_length, "Weather");
    short_event.i_text_length = 0;
    Descriptor second_descriptor(dvbpsi_GenShortEventDr(&short_event, false));
    dvbpsi_eit_event_descriptor_add(second, second_descriptor->i_tag, second_descriptor->i_length,
                                    second_descriptor->p_data);

    Sections sections(dvbpsi_eit_sections_generate(handle.get(), eit, 0x4E));
    dvbpsi_eit_delete(eit);
    const Bytes bytes = first_section(sections);

    tzset();
    SectionParser parser("");
    Buffer buffer;
    load(buffer, bytes);
    EventInformationSection result;
    try
    {
        parser.parse_eit(buffer, result);
    }
    catch (const Exception& e)
    {
        FAIL() << e.what();
    }
    EXPECT_EQ(0x0101u, result.service_id);
    EXPECT_EQ(9u, result.version_number);
    ASSERT_EQ(2u, result.events.size());
    // MJD 59945 is 1 January 2023.
    EXPECT_EQ(1672605000 + timezone, result.events[0].start_time);
    EXPECT_EQ(6300u, result.events[0].duration);
    const EventText& deu = result.events[0].texts.at("deu");
    EXPECT_EQ("deu", deu.language);
    EXPECT_EQ("TatortRegie", deu.title);
    EXPECT_EQ("Krimi", deu.subtitle);
    EXPECT_EQ("M. MusterEin Fall fuer zwei.", deu.description);
    EXPECT_EQ(0x0A02u, result.events[1].event_id);
    EXPECT_EQ(1672610700 + timezone, result.events[1].start_time);
    EXPECT_EQ(59u, result.events[1].duration);
    EXPECT_EQ("Weather", result.events[1].texts.at("eng").title);
    EXPECT_EQ("", result.events[1].texts.at("eng").subtitle);
}
