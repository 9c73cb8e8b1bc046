#include <gtest/gtest.h>

#include "dvb/section_parser.h"
#include "section_vectors.h"
#include "tests/support/log_capture.h"

class EitTime : public OffsetTimeZone
{
};

TEST(SectionParserSdt, ReadsServicesNamesAndMissingDescriptors)
{
    SectionParser parser("");
    Buffer buffer;
    load(buffer, SDT);
    ServiceDescriptionSection sdt;
    parser.parse_sdt(buffer, sdt);
    EXPECT_EQ(0x0401u, sdt.transport_stream_id);
    ASSERT_EQ(3u, sdt.services.size());
    EXPECT_EQ(0x0011u, sdt.services[0].id);
    EXPECT_EQ("ARD", sdt.services[0].provider_name);
    EXPECT_EQ("Das Erste", sdt.services[0].name);
    EXPECT_EQ(0x0012u, sdt.services[1].id);
    EXPECT_EQ("", sdt.services[1].provider_name);
    EXPECT_EQ("", sdt.services[1].name);
    EXPECT_EQ("ZDF", sdt.services[2].provider_name);
    EXPECT_EQ("ZDFneo HD", sdt.services[2].name);
}

// One bad service name used to throw and drop the section, and with it
// every service of the transponder in a scan.
TEST(SectionParserSdt, AHostileNameCostsOnlyItself)
{
    struct Case
    {
        std::string name; // the service_name bytes
        const char* expected;
    };
    const Case cases[] = {
        {"\x08" "Arte\xE0", "Arte\xEF\xBF\xBD"},                 // ISO 8859-12 does not exist
        {std::string("\x10\x00\x0C" "Arte\xE0", 8), "Arte\xEF\xBF\xBD"}, // nor by the three-byte form
        {"\x15" "Arte\xFF", "Arte\xEF\xBF\xBD"},                 // invalid UTF-8
        {std::string("\x11\x00" "A\x00", 4), "A\xEF\xBF\xBD"},   // odd-length UTF-16
        {std::string("\x11\xDC\x00\x00" "A", 5), "\xEF\xBF\xBD" "A"}, // lone surrogate
        {"\x1F\x01" "Arte", ""},                                 // compressed: not decodable
        {"Ar\x1Bte\x01", "Arte"},                                // C0 controls
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::PrintToString(test.name));
        const Bytes sdt = section(0x42, join({
            u16(0x0401), {0xC1, 0x00, 0x00}, u16(0x2114), {0xFF},
            u16(0x0011), {0xFC}, with_length12(descriptor(0x48, join({{0x01}, text("P"), text(test.name)}))),
            u16(0x0012), {0xFC}, with_length12(descriptor(0x48, join({{0x01}, text("P"), text("Next")}))),
        }));
        SectionParser parser("");
        Buffer buffer;
        load(buffer, sdt);
        ServiceDescriptionSection result;
        EXPECT_EQ("no exception", exception_message([&] { parser.parse_sdt(buffer, result); }));
        ASSERT_EQ(2u, result.services.size());
        EXPECT_EQ(test.expected, result.services[0].name.raw());
        EXPECT_EQ("Next", result.services[1].name.raw());
    }
}

TEST(SectionParserNit, ReadsTheThreeDeliverySystems)
{
    SectionParser parser("");
    Buffer buffer;
    load(buffer, NIT);
    std::vector<Transponder> transponders;
    LogCapture log;
    parser.parse_nit(buffer, transponders);
    ASSERT_EQ(3u, transponders.size());
    // The service list descriptor after the terrestrial one is seen, and
    // skipped, at its own start.
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_DEBUG, "Ignoring descriptor tag 0x41"));
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_DEBUG,
        "transport_stream_length is 65, network_descriptor_length is 6 and offset is "
        + std::to_string(NIT.size() - 4)));

    const dvb_frontend_parameters& t = transponders[0].frontend_parameters;
    EXPECT_EQ(FE_OFDM, transponders[0].frontend_type);
    EXPECT_EQ(INVERSION_AUTO, t.inversion);
    EXPECT_EQ(578000000u, t.frequency);
    EXPECT_EQ(BANDWIDTH_8_MHZ, t.u.ofdm.bandwidth);
    EXPECT_EQ(QAM_64, t.u.ofdm.constellation);
    EXPECT_EQ(HIERARCHY_NONE, t.u.ofdm.hierarchy_information);
    EXPECT_EQ(FEC_3_4, t.u.ofdm.code_rate_HP);
    EXPECT_EQ(FEC_2_3, t.u.ofdm.code_rate_LP);
    EXPECT_EQ(GUARD_INTERVAL_1_8, t.u.ofdm.guard_interval);
    EXPECT_EQ(TRANSMISSION_MODE_8K, t.u.ofdm.transmission_mode);

    const dvb_frontend_parameters& c = transponders[1].frontend_parameters;
    EXPECT_EQ(FE_QAM, transponders[1].frontend_type);
    EXPECT_EQ(346000000u, c.frequency);
    EXPECT_EQ(6900000u, c.u.qam.symbol_rate);
    EXPECT_EQ(QAM_64, c.u.qam.modulation);
    EXPECT_EQ(FEC_3_4, c.u.qam.fec_inner);

    const dvb_frontend_parameters& s = transponders[2].frontend_parameters;
    EXPECT_EQ(FE_QPSK, transponders[2].frontend_type);
    EXPECT_EQ(11727000u, s.frequency);
    EXPECT_EQ(1, transponders[2].polarisation);
    EXPECT_EQ(27500000u, s.u.qpsk.symbol_rate);
    EXPECT_EQ(FEC_3_4, s.u.qpsk.fec_inner);
}

// A frequency no tuner takes (terrestrial: 2^32 - 1 times 10 Hz; cable:
// 9999.9999 MHz) drops its own descriptor only.
TEST(SectionParserNit, FrequencyBeyondRangeCostsOnlyItsDescriptor)
{
    const Bytes nit = section(0x40, join({
        u16(1), {0xC1, 0, 0}, length12(0), length12(45), u16(1), u16(1), length12(39),
        descriptor(0x5A, {0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}),
        descriptor(0x44, {0x99, 0x99, 0x99, 0x99, 0xFF, 0xF2, 0x03, 0x00, 0x69, 0x00, 0x03}),
        descriptor(0x5A, {0x03, 0x71, 0xF5, 0x40, 0x1F, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF})}));
    SectionParser parser("");
    Buffer buffer;
    load(buffer, nit);
    std::vector<Transponder> transponders;
    LogCapture log;
    parser.parse_nit(buffer, transponders);
    ASSERT_EQ(1u, transponders.size());
    EXPECT_EQ(578000000u, transponders[0].frontend_parameters.frequency);
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_DEBUG, "Ignoring delivery system descriptor: Invalid frequency in the "
                                                "terrestrial delivery system descriptor: 42949672950 is out of range"));
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_DEBUG, "Ignoring delivery system descriptor: Invalid frequency in the "
                                                "cable delivery system descriptor: 9999999900 is out of range"));
}

TEST(SectionParserNit, MapsBroadcastCodesToApiValues)
{
    struct Case
    {
        uint8_t first, second, third; // the 24 bits at terrestrial byte 6
        fe_bandwidth_t bandwidth;
        fe_modulation_t constellation;
        fe_hierarchy_t hierarchy;
        fe_code_rate_t hp, lp;
        fe_guard_interval_t guard;
        fe_transmit_mode_t mode;
    };
    const Case cases[] = {
        {0x1F, 0x00, 0x00, BANDWIDTH_8_MHZ, QAM_AUTO, HIERARCHY_NONE, FEC_1_2, FEC_1_2,
         GUARD_INTERVAL_1_32, TRANSMISSION_MODE_2K},
        {0x3F, 0x4B, 0x8A, BANDWIDTH_7_MHZ, QAM_16, HIERARCHY_1, FEC_5_6, FEC_7_8,
         GUARD_INTERVAL_1_16, TRANSMISSION_MODE_8K},
        {0x5F, 0xDC, 0xBC, BANDWIDTH_6_MHZ, QAM_AUTO, HIERARCHY_4, FEC_7_8, FEC_AUTO,
         GUARD_INTERVAL_1_4, TRANSMISSION_MODE_AUTO},
        // interleaver bit of the hierarchy ignored; reserved code rates
        {0x7F, 0xB6, 0xF0, BANDWIDTH_AUTO, QAM_64, HIERARCHY_2, FEC_AUTO, FEC_AUTO,
         GUARD_INTERVAL_1_8, TRANSMISSION_MODE_2K},
    };
    for (const Case& test : cases)
    {
        const Bytes nit = section(0x40, join({
            u16(1), {0xC1, 0, 0}, length12(0), length12(19), u16(1), u16(1), length12(13),
            descriptor(0x5A, {0, 0, 0, 1, test.first, test.second, test.third, 0xFF, 0xFF, 0xFF, 0xFF})}));
        SectionParser parser("");
        Buffer buffer;
        load(buffer, nit);
        std::vector<Transponder> transponders;
        parser.parse_nit(buffer, transponders);
        ASSERT_EQ(1u, transponders.size());
        const dvb_ofdm_parameters& ofdm = transponders[0].frontend_parameters.u.ofdm;
        SCOPED_TRACE(testing::Message() << std::hex << int(test.first) << " " << int(test.second)
                     << " " << int(test.third));
        EXPECT_EQ(test.bandwidth, ofdm.bandwidth);
        EXPECT_EQ(test.constellation, ofdm.constellation);
        EXPECT_EQ(test.hierarchy, ofdm.hierarchy_information);
        EXPECT_EQ(test.hp, ofdm.code_rate_HP);
        EXPECT_EQ(test.lp, ofdm.code_rate_LP);
        EXPECT_EQ(test.guard, ofdm.guard_interval);
        EXPECT_EQ(test.mode, ofdm.transmission_mode);
    }

    // fec_inner 0..9 and cable modulations 0..6 through cable descriptors.
    const fe_code_rate_t fec[] = {FEC_AUTO, FEC_1_2, FEC_2_3, FEC_3_4, FEC_5_6, FEC_7_8,
                                  FEC_8_9, FEC_AUTO, FEC_4_5, FEC_AUTO};
    const fe_modulation_t modulation[] = {QAM_AUTO, QAM_16, QAM_32, QAM_64, QAM_128, QAM_256, QAM_AUTO};
    for (uint8_t code = 0; code < 10; code++)
    {
        const uint8_t modulation_code = code % 7;
        const Bytes nit = section(0x40, join({
            u16(1), {0xC1, 0, 0}, length12(0), length12(19), u16(1), u16(1), length12(13),
            descriptor(0x44, {0x03, 0x46, 0x00, 0x00, 0xFF, 0xF2, modulation_code, 0x00, 0x69, 0x00,
                              code})}));
        SectionParser parser("");
        Buffer buffer;
        load(buffer, nit);
        std::vector<Transponder> transponders;
        parser.parse_nit(buffer, transponders);
        ASSERT_EQ(1u, transponders.size());
        EXPECT_EQ(fec[code], transponders[0].frontend_parameters.u.qam.fec_inner) << int(code);
        EXPECT_EQ(modulation[modulation_code], transponders[0].frontend_parameters.u.qam.modulation);
    }
}

TEST_F(EitTime, ReadsEventsTextsAndTimes)
{
    SectionParser parser("");
    Buffer buffer;
    load(buffer, EIT);
    EventInformationSection eit;
    parser.parse_eit(buffer, eit);
    EXPECT_EQ(0x0011u, eit.service_id);
    EXPECT_EQ(5u, eit.version_number);
    ASSERT_EQ(2u, eit.events.size()); // event_id 0 skipped

    const Event& first = eit.events[0];
    EXPECT_EQ(0x1234u, first.event_id);
    EXPECT_EQ(5u, first.version_number);
    // 6 September 1982 12:45:00 UTC (EN 300 468 Annex C), plus libc's
    // timezone (5 hours west here).
    EXPECT_EQ(400164300 + 5 * 3600, first.start_time);
    EXPECT_EQ(3600u + 45 * 60 + 30, first.duration);
    ASSERT_EQ(2u, first.texts.size());
    const EventText& deu = first.texts.at("deu");
    EXPECT_EQ("deu", deu.language);
    EXPECT_EQ("Tagesschau", deu.title);
    EXPECT_EQ("Nachrichten", deu.subtitle);
    EXPECT_EQ("", deu.description);
    const EventText& eng = first.texts.at("eng");
    EXPECT_EQ("eng", eng.language);
    EXPECT_EQ("NewsDirector", eng.title);
    EXPECT_EQ("Headlines", eng.subtitle);
    EXPECT_EQ("A. SmithMore.", eng.description);

    const Event& second = eit.events[1];
    EXPECT_EQ(0x1235u, second.event_id);
    // MJD 55211: broken-down month 12 of year 109, carried into 2010.
    EXPECT_EQ(1263513600 + 5 * 3600, second.start_time);
    EXPECT_EQ(1800u, second.duration);
    ASSERT_EQ(1u, second.texts.size());
    const EventText& fra = second.texts.at("fra");
    EXPECT_EQ("", fra.language);
    EXPECT_EQ("", fra.title);
    EXPECT_EQ("Seul", fra.description);
}

TEST_F(EitTime, RepeatedShortEventsAppendAndEventsBeforeAFailureStay)
{
    const Bytes eit = section(0x4E, join({
        u16(0x0011), {0xC1, 0x00, 0x00}, u16(1), u16(1), {0x00, 0x4E},
        u16(0x0001), u16(45218), {0x12, 0x45, 0x00}, {0x00, 0x10, 0x00}, length12(22),
        descriptor(0x4D, join({{'e', 'n', 'g'}, text("Part"), text("")})),
        descriptor(0x4D, join({{'e', 'n', 'g'}, text(" two"), text("")})),
        // second event: its descriptor claims 9 bytes but the loop holds 5
        u16(0x0002), u16(45218), {0x13, 0x00, 0x00}, {0x00, 0x10, 0x00}, length12(5),
        {0x4D, 0x09, 'e', 'n', 'g'},
    }));
    SectionParser parser("");
    Buffer buffer;
    load(buffer, eit);
    EventInformationSection result;
    EXPECT_EQ("ASSERT: offset > end_descriptor_offset",
              exception_message([&] { parser.parse_eit(buffer, result); }));
    ASSERT_EQ(1u, result.events.size());
    EXPECT_EQ("Part two", result.events[0].texts.at("eng").title);
}

namespace
{

time_t parse_start(unsigned int mjd, unsigned int bcd_time)
{
    const Bytes eit = section(0x4E, join({
        u16(0x0011), {0xC1, 0x00, 0x00}, u16(1), u16(1), {0x00, 0x4E},
        u16(0x0001), u16(mjd), {static_cast<uint8_t>(bcd_time >> 16), static_cast<uint8_t>(bcd_time >> 8),
                                static_cast<uint8_t>(bcd_time)}, {0x00, 0x10, 0x00}, length12(0),
    }));
    SectionParser parser("");
    Buffer buffer;
    load(buffer, eit);
    EventInformationSection result;
    parser.parse_eit(buffer, result);
    EXPECT_EQ(1u, result.events.size());
    return result.events.empty() ? 0 : result.events[0].start_time;
}

// What the broadcast time scale was defined by: the Annex C date, then
// mktime taking it as standard time.
time_t annex_c_mktime(unsigned int mjd, int hour, int minute)
{
    const int year = static_cast<int>((mjd - 15078.2) / 365.25);
    const int month = static_cast<int>((mjd - 14956.1 - static_cast<int>(year * 365.25)) / 30.6001);
    struct tm broken_down = {};
    broken_down.tm_year = year;
    broken_down.tm_mon = month - 2;
    broken_down.tm_mday = static_cast<int>(mjd) - 14956 - static_cast<int>(year * 365.25)
        - static_cast<int>(month * 30.6001);
    broken_down.tm_hour = hour;
    broken_down.tm_min = minute;
    broken_down.tm_isdst = 0;
    return mktime(&broken_down);
}

} // namespace

// Where a zone's standard offset never changed the instant is mktime's, on
// every day from 1970 to the end of the 16-bit MJD, summers included.
TEST(SectionParserEit, StartTimesEqualMktimeWhereTheStandardOffsetStood)
{
    for (const char* zone : {"UTC", "EST5", "Europe/Berlin"})
    {
        ScopedZone scoped(zone);
        for (unsigned int mjd = 40587; mjd <= 65535; mjd += 7)
        {
            ASSERT_EQ(annex_c_mktime(mjd, 23, 59), parse_start(mjd, 0x235900)) << zone << " MJD " << mjd;
        }
    }
}

// Caracas moved from UTC-4 to UTC-4:30 in December 2007 and back in May
// 2016: an event of January 2010 still comes out on the time scale of now.
TEST(SectionParserEit, StartTimesUseTheOffsetOfNowWhereTheZoneChanged)
{
    ScopedZone caracas("America/Caracas");
    ASSERT_EQ(4 * 3600, timezone);
    // 15 January 2010 12:00 UTC
    EXPECT_EQ(1263556800 + 4 * 3600, parse_start(55211, 0x120000));
}

TEST(SectionParserEit, EventLoopBeyondTheSectionIsRejected)
{
    // descriptors_loop_length 40 with only 4 bytes before the CRC
    const Bytes eit = section(0x4E, join({
        u16(0x0011), {0xC1, 0x00, 0x00}, u16(1), u16(1), {0x00, 0x4E},
        u16(0x0001), u16(45218), {0x12, 0x45, 0x00}, {0x00, 0x10, 0x00}, length12(40),
        {0x4D, 0x02, 'e', 'n'},
    }));
    SectionParser parser("");
    Buffer buffer;
    load(buffer, eit);
    EventInformationSection result;
    EXPECT_EQ("ASSERT: offset > end_section_offset",
              exception_message([&] { parser.parse_eit(buffer, result); }));
    EXPECT_TRUE(result.events.empty());
}

TEST(SectionParserDvb, TruncatedAndCorruptSectionsThrowAndStayInside)
{
    SectionParser parser("");
    auto sdt = counting<ServiceDescriptionSection>(parser, &SectionParser::parse_sdt,
        [](const ServiceDescriptionSection& r) { return r.services.size(); });
    auto nit = counting<std::vector<Transponder>>(parser, &SectionParser::parse_nit,
        [](const std::vector<Transponder>& r) { return r.size(); });
    auto eit = counting<EventInformationSection>(parser, &SectionParser::parse_eit,
        [](const EventInformationSection& r) { return r.events.size(); });
    expect_truncations_safe(SDT, sdt);
    expect_truncations_safe(NIT, nit);
    expect_truncations_safe(EIT, eit);
    // section_length; SDT descriptors_loop_length, descriptor length, the
    // provider name's length byte
    expect_corrupt_lengths_rejected(SDT, {2, 15, 17, 19}, sdt);
    // section_length, network_descriptors_length, transport_descriptors_length,
    // terrestrial descriptor length
    expect_corrupt_lengths_rejected(NIT, {2, 9, 23, 25}, nit);
    // section_length, the skipped event's descriptors_loop_length, then in
    // the next event: descriptors_loop_length, descriptor length, event_name
    // length
    expect_corrupt_lengths_rejected(EIT, {2, 25, 48, 50, 54}, eit);
}
