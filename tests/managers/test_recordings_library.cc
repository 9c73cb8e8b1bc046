/*
 * Checks how a recording's length, name and sidecar are read, first each by itself and then
 * together through list_recordings. Instead of sample files, make_packet and make_stream build
 * small transport streams with chosen clock values, so the expected durations follow from plain
 * subtraction. Each test that writes files does so in its own TemporaryFolder. File names come
 * from make_recording_file_name, which ties the parser to the names the program itself gives.
 */
#include "core/common.h"
#include "core/exception.h"
#include "managers/recording_duration.h"
#include "managers/recording_name.h"
#include "managers/recording_sidecar.h"
#include "managers/recordings_library.h"
#include "streaming/recording_file_name.h"
#include "tests/support/database_test_support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

// The recordings library reads what a file's name, its stream and its
// sidecar tell, and lists a folder without tripping over what is not a
// recording.

namespace {

typedef std::vector<unsigned char> Bytes;

// One transport packet of pid; with pcr >= 0 an adaptation field carries it.
Bytes make_packet(int pid, int64_t pcr)
{
    // A transport packet is 188 bytes long; what is not set below stays 0xFF as filling.
    Bytes packet(188, 0xFF);
    packet[0] = 0x47;
    // The pid has 13 bits: the upper five go here, the lower eight into the next byte. The mask
    // leaves the three flag bits above them at zero.
    packet[1] = static_cast<unsigned char>((pid >> 8) & 0x1F);
    packet[2] = static_cast<unsigned char>(pid & 0xFF);
    // 0x30 announces an adaptation field followed by payload, 0x10 payload alone. A reader must
    // not look for a clock in the second kind.
    packet[3] = pcr >= 0 ? 0x30 : 0x10;
    if (pcr >= 0)
    {
        const uint64_t base = static_cast<uint64_t>(pcr);
        // Counts the bytes after itself: one of flags and six of PCR.
        packet[4] = 7;    // adaptation_field_length
        packet[5] = 0x10; // PCR_flag
        // The clock base has 33 bits, spread over four bytes and the top bit of a fifth. For 10
        // seconds it is 900000, which gives 00 06 DD D0 and then 7E: a low bit of 0 followed by
        // six reserved bits set to one. The 27 MHz extension stays zero.
        packet[6] = static_cast<unsigned char>(base >> 25);
        packet[7] = static_cast<unsigned char>(base >> 17);
        packet[8] = static_cast<unsigned char>(base >> 9);
        packet[9] = static_cast<unsigned char>(base >> 1);
        packet[10] = static_cast<unsigned char>(((base & 1) << 7) | 0x7E);
        packet[11] = 0;
    }
    return packet;
}

// PCRs of 0x100 at the given values with a payload packet of 0x101 between
// them, and a PCR of a second programme (0x200) at each end that must not
// count.
Bytes make_stream(const std::vector<int64_t>& pcrs, int filler_packets = 1)
{
    Bytes stream;
    auto append = [&](const Bytes& packet) { stream.insert(stream.end(), packet.begin(), packet.end()); };
    // The stream opens with a packet that has no clock, so a reader has to look past the first
    // one. Two clock values and one filler give 1 + 2 * 2 + 1 = 6 packets, the size the library
    // test expects.
    append(make_packet(0x101, -1));
    for (int64_t pcr : pcrs)
    {
        append(make_packet(0x100, pcr));
        for (int i = 0; i < filler_packets; i++)
        {
            append(make_packet(0x101, -1));
        }
    }
    // Comes last and with a tiny value: a reader that took the last clock of any pid would see a
    // jump back, or a wrap, and report a wrong length.
    append(make_packet(0x200, 5));
    return stream;
}

// The PCR base ticks at 90 kHz.
const int64_t second = 90000;

// duration_ms is compared only where readable is true.
struct DurationCase
{
    const char* name;
    Bytes bytes;
    bool readable;
    int64_t duration_ms;
};

}

TEST(RecordingDuration, IsTheSpanOfTheFirstClockAndRefusesWhatIsNoStream)
{
    // The junk consists of sync bytes, so finding a single 0x47 is not enough to tell where the
    // packets start.
    Bytes junk_first(50, 0x47);
    const Bytes plain = make_stream({10 * second, 20 * second, 70 * second});
    junk_first.insert(junk_first.end(), plain.begin(), plain.end());
    Bytes cut = plain;
    // Shortens only the closing 0x200 packet, leaving 88 bytes of it, so the span of the first
    // clock is unchanged.
    cut.resize(cut.size() - 100); // a recording still being written
    // Far apart: the clock is found beyond the first stretch read.
    const Bytes sparse = make_stream({2 * second, 32 * second}, 3000);
    std::string text = "This is a text file, not a recording\n";
    Bytes payload_only;
    for (int i = 0; i < 5; i++)
    {
        const Bytes packet = make_packet(0x101, -1);
        payload_only.insert(payload_only.end(), packet.begin(), packet.end());
    }
    // The plain stream runs from 10 to 70 seconds, so 60000 ms. The wrapping one starts 2 seconds
    // before the 33-bit limit and ends 3 seconds after it, which makes 5000. A single reference is
    // still a readable stream of length 0, whereas none at all is refused. The last case has a
    // sync byte at every packet start but no adaptation field, hence no clock.
    const std::vector<DurationCase> cases = {
        {"plain", plain, true, 60000},
        {"junk before the first packet", junk_first, true, 60000},
        {"cut in its last packet", cut, true, 60000},
        {"clock wraps", make_stream({(1LL << 33) - 2 * second, 3 * second}), true, 5000},
        {"references far apart", sparse, true, 30000},
        {"one reference", make_stream({4 * second}), true, 0},
        {"no reference", payload_only, false, 0},
        {"text", Bytes(text.begin(), text.end()), false, 0},
        {"empty", Bytes(), false, 0},
        {"sync bytes only", Bytes(188 * 4, 0x47), false, 0},
    };
    TemporaryFolder folder;
    for (const DurationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("recording.mpeg");
        write_file_bytes(path, c.bytes);
        // Starts at -1, so a reader that succeeds without setting the duration fails even where 0
        // is expected.
        int64_t duration_ms = -1;
        Glib::ustring reason;
        EXPECT_EQ(c.readable, read_recording_duration(path, duration_ms, reason)) << reason;
        if (c.readable)
        {
            EXPECT_EQ(c.duration_ms, duration_ms);
        }
        else
        {
            EXPECT_FALSE(reason.empty());
        }
    }
    int64_t duration_ms = 0;
    Glib::ustring reason;
    EXPECT_FALSE(read_recording_duration(folder.file("missing.mpeg"), duration_ms, reason));
}

TEST(RecordingName, ReadsBackTheNamesQuivaGives)
{
    // Hour, minute and second are all different and not zero, so a part that is dropped or swapped
    // on the way back changes the result.
    const time_t start = 1798761600 + 3 * 3600 + 25 * 60 + 7;
    // %c is the locale's own form of date and time, so the parser has to understand what the
    // running locale writes.
    const Glib::ustring time_text = get_time_text(start, "%c");
    struct NameCase
    {
        Glib::ustring channel;
        Glib::ustring description;
        bool remove_colon;
    };
    const std::vector<NameCase> cases = {
        {"Quiva Eins", "Tagesschau", false},
        {"Quiva Eins", "", false},
        {"Quiva Eins", "News - Weather - Sport", true},
        {"Arte - HD", "Film", false},
    };
    for (const NameCase& c : cases)
    {
        const Glib::ustring file_name = make_recording_file_name(c.channel, c.description, time_text, c.remove_colon);
        SCOPED_TRACE(file_name.raw());
        RecordingName name;
        ASSERT_TRUE(parse_recording_name(file_name, name));
        EXPECT_EQ(start, name.start);
        // The channel is the last part before the time. That reads "News - Weather - Sport" back
        // correctly as a description, but splits "Arte - HD" so that the two fields match only
        // when joined again.
        if (c.channel.find(" - ") == Glib::ustring::npos)
        {
            EXPECT_EQ(c.channel, name.channel);
            EXPECT_EQ(c.description, name.description);
        }
        else
        {
            // The name cannot tell which " - " ends the description.
            EXPECT_EQ(c.description + " - " + c.channel, name.description + " - " + name.channel);
        }
    }
    RecordingName name;
    EXPECT_FALSE(parse_recording_name("holiday.ts", name));
    EXPECT_FALSE(parse_recording_name(" - x.mpeg", name));
    ASSERT_TRUE(parse_recording_name("Film - Arte - yesterday.mpeg", name));
    // A time that cannot be read does not spoil the name: start is 0 and the other parts are still
    // filled in.
    EXPECT_EQ(0, name.start);
    EXPECT_EQ("Arte", name.channel);
}

TEST(RecordingSidecar, KeepsTitleAndPlaceAndSurvivesASpoiltFile)
{
    TemporaryFolder folder;
    const std::string recording = folder.file("Film - Arte - Sat.mpeg");
    // No sidecar has been written yet, and reading gives defaults instead of throwing.
    EXPECT_EQ(0, read_sidecar(recording).resume_ms);
    write_sidecar(recording, {"Der Film", "Ein Film über Filme", 754000});
    const RecordingSidecar read = read_sidecar(recording);
    EXPECT_EQ("Der Film", read.title);
    EXPECT_EQ("Ein Film über Filme", read.description);
    EXPECT_EQ(754000, read.resume_ms);

    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next read. The value that is no number falls back to 0 alone, and the title beside it
    // survives.
    std::ofstream(get_sidecar_path(recording)) << "[Recording]\ntitle=Der Film\nresume_ms=soon\n";
    const RecordingSidecar spoilt = read_sidecar(recording);
    EXPECT_EQ("Der Film", spoilt.title);
    EXPECT_EQ(0, spoilt.resume_ms);
    std::ofstream(get_sidecar_path(recording)) << "\x01\x02 not a key file";
    EXPECT_EQ("", read_sidecar(recording).title);

    // Writing reports failure by exception, unlike reading, since the place to resume would
    // otherwise be lost unnoticed.
    EXPECT_THROW(write_sidecar(folder.file("missing/x.mpeg"), read), Exception);
}

TEST(RecordingsLibrary, ListsRecordingsNewestFirstAndMarksTheUnreadable)
{
    TemporaryFolder folder;
    const time_t older = 1798761600;
    const time_t newer = older + 86400;
    const std::string film =
        folder.file(make_recording_file_name("Arte", "Film", get_time_text(older, "%c"), false).raw());
    const std::string news =
        folder.file(make_recording_file_name("Quiva Eins", "", get_time_text(newer, "%c"), false).raw());
    write_file_bytes(film, make_stream({0, 90 * second}));
    write_file_bytes(news, make_stream({0, 30 * second}));
    write_sidecar(film, {"Der Film", "", 12000});
    const std::string text = "not a stream";
    // The same text under two extensions: notes.ts is listed as unreadable, notes.txt is not
    // listed. The folder made below has the right extension but is left out as well.
    write_file_bytes(folder.file("notes.ts"), Bytes(text.begin(), text.end()));
    write_file_bytes(folder.file("notes.txt"), Bytes(text.begin(), text.end()));
    mkdir(folder.file("folder.ts").c_str(), 0700);
    // The notes have no time in their name: their file's time counts.
    const struct utimbuf oldest = {older - 86400, older - 86400};
    // Has to come after the file is written, which would set its time to now and sort it first. A
    // day before the film puts it last.
    utime(folder.file("notes.ts").c_str(), &oldest);

    const std::vector<RecordingEntry> entries = list_recordings(folder.get_path());
    // Guards the indexes used below.
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(news, entries[0].path);
    EXPECT_EQ("Quiva Eins", entries[0].channel);
    // Without a sidecar the file name serves as the title, while the film shows the title from its
    // sidecar.
    EXPECT_EQ(entries[0].file_name, entries[0].title);
    EXPECT_EQ(newer, entries[0].start);
    EXPECT_EQ(30000, entries[0].duration_ms);

    EXPECT_EQ("Der Film", entries[1].title);
    EXPECT_EQ("Arte", entries[1].channel);
    EXPECT_EQ(90000, entries[1].duration_ms);
    EXPECT_EQ(12000, entries[1].resume_ms);
    EXPECT_EQ(188 * 6, entries[1].size);
    EXPECT_TRUE(entries[1].readable);

    EXPECT_EQ("notes.ts", entries[2].file_name);
    EXPECT_FALSE(entries[2].readable);
    EXPECT_FALSE(entries[2].problem.empty());
    EXPECT_TRUE(list_recordings(folder.file("missing")).empty());
}
