#include "core/exception.h"
#include "dvb/demuxer.h"
#include "dvb/device_manager.h"
#include "tests/dvb/plain_dvb_tree.h"
#include "tests/support/transport_stream_builder.h"
#include "tests/dvb/tuned_adapter.h"
#include "tests/support/virtual_adapter.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <unistd.h>

namespace {

const uint16_t TABLES_PID = 0x100;
const uint16_t ALTERED_PID = 0x101;
const uint16_t PAYLOAD_PID = 0x200;
const uint16_t SILENT_PID = 0x1FF0;
const uint8_t TABLE_IDS[] = {0xC7, 0xC8, 0xC9, 0xCA};

Bytes table_section(uint8_t table_id)
{
    return make_section(table_id, 0x1234, 3, {table_id, 0x01, 0x02, 0x03});
}

// The same section with its syntax indicator cleared: the kernel checks CRCs
// only of sections that claim one, so this one reaches the reader.
Bytes altered_section()
{
    Bytes section = table_section(0xC8);
    section[1] ^= 0x80;
    return section;
}

VirtualAdapter::Files section_stream()
{
    TransportStreamBuilder builder;
    builder.add_section(0, make_pat(1, {{1, 0x1000}}));
    for (uint8_t table_id : TABLE_IDS)
    {
        builder.add_section(TABLES_PID, table_section(table_id));
    }
    builder.add_section(ALTERED_PID, altered_section());
    for (int i = 0; i < 4; i++)
    {
        builder.add_payload(PAYLOAD_PID, 0x55, i == 0);
    }
    builder.add_null_packets(4);
    return {{"stream.ts", builder.get_bytes()}};
}

std::string section_failure(Demuxer& demuxer, Buffer& buffer, int timeout_ms)
{
    try
    {
        demuxer.read_section(buffer, timeout_ms);
    }
    catch (const Exception& exception)
    {
        return exception.what();
    }
    return "read";
}

Bytes contents(const Buffer& buffer)
{
    return Bytes(buffer.get_buffer(), buffer.get_buffer() + buffer.get_length());
}

// The tuned adapter playing section_stream().
class DemuxerTest : public ::testing::Test, protected TunedAdapter
{
protected:
    DemuxerTest() : TunedAdapter(section_stream()) {}
};

}

TEST(Demuxer, OpenFailureThrowsWithTheSystemError)
{
    try
    {
        Demuxer demuxer("/nonexistent/adapter0/demux0");
        FAIL() << "a missing device opened";
    }
    catch (const SystemException& exception)
    {
        EXPECT_EQ("Failed to open demux device: No such file or directory", exception.what());
    }
}

// A plain file answers no demux ioctl but reads like a section stream, which
// reaches every step of read_section.
TEST(Demuxer, PlainFileShowsEachFailure)
{
    PlainDvbTree tree;
    tree.add_file("demux0");
    const std::string path = tree.get_root() + "/demux0";
    Demuxer demuxer(path);
    const std::string no_ioctl = ": Inappropriate ioctl for device";
    try
    {
        demuxer.set_filter(0x12, 0x4E, 0xFE);
        ADD_FAILURE() << "set_filter";
    }
    catch (const SystemException& exception)
    {
        EXPECT_EQ("Failed to set section filter for demuxer" + no_ioctl, exception.what());
    }
    try
    {
        demuxer.set_pes_filter(0x100, DMX_PES_OTHER);
        ADD_FAILURE() << "set_pes_filter";
    }
    catch (const SystemException& exception)
    {
        EXPECT_EQ("Failed to set PES filter" + no_ioctl, exception.what());
    }
    try
    {
        demuxer.stop();
        ADD_FAILURE() << "stop";
    }
    catch (const SystemException& exception)
    {
        EXPECT_EQ("Failed to stop demuxer" + no_ioctl, exception.what());
    }

    const Bytes good = table_section(0xC8);
    struct Case
    {
        Bytes bytes;
        std::string result;
    };
    const Case cases[] = {
        {good, "read"},
        {altered_section(), "CRC32 check failed"},
        {{}, "Failed to read header"},
        {{0xC8, 0xB0}, "Failed to read header"},
        {Bytes(good.begin(), good.end() - 1), "Failed to read section"},
    };
    for (const Case& c : cases)
    {
        tree.add_file("section", c.bytes);
        Demuxer reader(tree.get_root() + "/section");
        Buffer buffer;
        EXPECT_EQ(c.result, section_failure(reader, buffer, 1000)) << c.result;
        if (c.result == "read")
        {
            EXPECT_EQ(good, contents(buffer));
        }
    }
}

TEST_F(DemuxerTest, SectionFilterPassesTheMaskedTableIds)
{
    struct Case
    {
        uint8_t table_id;
        uint8_t mask;
        std::set<uint8_t> expected;
    };
    const Case cases[] = {
        {0xC8, 0xFE, {0xC8, 0xC9}},
        {0x00, 0x00, {0xC7, 0xC8, 0xC9, 0xCA}},
        {0xC8, 0xFF, {0xC8}},
        {0xCA, 0xFE, {0xCA}},
    };
    for (const Case& c : cases)
    {
        Demuxer demuxer(demux_path);
        demuxer.set_filter(TABLES_PID, c.table_id, c.mask);
        std::set<uint8_t> seen;
        Buffer buffer;
        for (int i = 0; i < 16; i++)
        {
            demuxer.read_section(buffer, 5000);
            ASSERT_GE(buffer.get_length(), 1);
            EXPECT_EQ(table_section(buffer[0]), contents(buffer));
            EXPECT_EQ(0u, buffer.crc32());
            seen.insert(buffer[0]);
        }
        EXPECT_EQ(c.expected, seen) << int(c.table_id) << "/" << int(c.mask);
    }
}

// read() makes one system read: a section filter gives at most one section.
TEST_F(DemuxerTest, ReadReturnsWhatOneReadGives)
{
    Demuxer demuxer(demux_path);
    demuxer.set_filter(TABLES_PID, 0xC7, 0xFF);
    uint8_t bytes[4096];
    const int count = demuxer.read(bytes, sizeof(bytes), 5000);
    EXPECT_EQ(table_section(0xC7), Bytes(bytes, bytes + count));
}

TEST_F(DemuxerTest, AlteredSectionFailsTheCrcCheck)
{
    Demuxer demuxer(demux_path);
    demuxer.set_filter(ALTERED_PID, 0, 0);
    Buffer buffer;
    for (int i = 0; i < 2; i++)
    {
        // The demuxer stays usable after the failure.
        EXPECT_EQ("CRC32 check failed", section_failure(demuxer, buffer, 5000));
        EXPECT_EQ(altered_section(), contents(buffer));
    }
}

TEST_F(DemuxerTest, ReadSectionTimesOutAfterTheGivenTimeout)
{
    for (int timeout_ms : {0, 1000})
    {
        Demuxer demuxer(demux_path);
        demuxer.set_filter(SILENT_PID, 0, 0);
        Buffer buffer;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(demuxer.read_section(buffer, timeout_ms), TimeoutException);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(timeout_ms - 50)) << timeout_ms;
        EXPECT_EQ("Read timeout", section_failure(demuxer, buffer, 0));
    }
}

TEST_F(DemuxerTest, StopHaltsTheFilterUntilItIsSetAgain)
{
    Demuxer demuxer(demux_path);
    demuxer.set_filter(TABLES_PID, 0xC7, 0xFF);
    Buffer buffer;
    demuxer.read_section(buffer, 5000);
    demuxer.stop();
    EXPECT_FALSE(demuxer.poll(300));
    demuxer.set_filter(TABLES_PID, 0xC9, 0xFF);
    demuxer.read_section(buffer, 5000);
    EXPECT_EQ(table_section(0xC9), contents(buffer));
}

TEST_F(DemuxerTest, PesFilterRoutesItsPidToTheDvr)
{
    const std::string dvr_path = virtual_adapter.get_device(0, "dvr0");
    const int dvr = open(dvr_path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(dvr, 0) << dvr_path;
    Demuxer demuxer(demux_path);
    demuxer.set_pes_filter(PAYLOAD_PID, DMX_PES_OTHER);
    std::map<uint16_t, int> packets;
    uint8_t packet[188];
    pollfd pfd = {dvr, POLLIN, 0};
    while (packets[PAYLOAD_PID] < 20 && ::poll(&pfd, 1, 5000) > 0)
    {
        if (read(dvr, packet, sizeof(packet)) == sizeof(packet))
        {
            packets[packet_pid(packet)]++;
        }
    }
    close(dvr);
    EXPECT_EQ(20, packets[PAYLOAD_PID]);
    EXPECT_EQ(1u, packets.size());
}
