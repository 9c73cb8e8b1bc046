/*
 * Builds small multiplexes in memory, plays them on virtual tuners and measures what a receiver
 * lost. make_mux numbers the packets of each PID, and the two counting functions read those
 * numbers back from a recording without any other knowledge of the stream. The fixture moves into
 * a temporary home before it mounts the adapters and leaves it again at the end. PipeReader
 * collects a pipe's bytes on its own thread and shares them with the test under a mutex.
 */
#include "tests/streaming/service_mux.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>

namespace {

// Stands at bytes 12 to 15 of a numbered packet and tells it apart from the packets that carry
// tables.
const uint8_t MAGIC[4] = {'Q', 'S', 'E', 'Q'};

// An ISO 639 language descriptor: tag 0x0A, length 4, three letters and an audio type of 0. The
// code must have at least three characters.
Bytes lang(const char* code)
{
    return {0x0A, 0x04, static_cast<uint8_t>(code[0]), static_cast<uint8_t>(code[1]), static_cast<uint8_t>(code[2]),
            0x00};
}

// One stream entry of a PMT. The upper three bits of the PID field are reserved and set, so PID
// 0x201 becomes 0xE2 0x01. The descriptor length is written to the low byte only, so descriptors
// must stay within 255 bytes.
Bytes es(uint8_t type, uint16_t pid, const Bytes& descriptors)
{
    Bytes entry = {type, static_cast<uint8_t>(0xE0 | (pid >> 8)), static_cast<uint8_t>(pid), 0xF0,
                   static_cast<uint8_t>(descriptors.size())};
    entry.insert(entry.end(), descriptors.begin(), descriptors.end());
    return entry;
}

// The body starts with the PCR PID and a programme descriptor length of 0, so the stream entries
// follow directly.
Bytes pmt(uint16_t program, uint16_t pcr_pid, const std::vector<Bytes>& entries, uint8_t version = 0)
{
    Bytes body = {static_cast<uint8_t>(0xE0 | (pcr_pid >> 8)), static_cast<uint8_t>(pcr_pid), 0xF0, 0x00};
    for (const Bytes& entry : entries)
    {
        body.insert(body.end(), entry.begin(), entry.end());
    }
    return make_section(0x02, program, version, body);
}

struct Schedule
{
    uint16_t pid;
    // 3 means three packets in each row, -4 means one in rows 0, 4, 8 and so on. Zero is not
    // allowed, as it would be divided by.
    int per_row; // packets per row; negative: one every -per_row rows
};

Bytes make_mux(int rows, const std::vector<std::pair<uint16_t, Bytes>>& tables, const std::vector<Schedule>& schedule,
               const std::vector<Bytes>& eit)
{
    std::map<uint16_t, uint32_t> period;
    for (const Schedule& s : schedule)
    {
        // The period has to be known before the first packet is written, because each packet
        // carries it. Over 160 rows, 3 gives 480 and -4 gives 40. For a negative value rows must
        // be a multiple of it, so that the period equals the number of packets really written.
        period[s.pid] = s.per_row > 0 ? rows * s.per_row : rows / -s.per_row;
    }
    std::map<uint16_t, uint32_t> sequence;
    std::map<uint16_t, uint8_t> counter;
    TransportStreamBuilder builder;
    for (int row = 0; row < rows; row++)
    {
        // Tables come on rows 0, 10, 20 and so on, ahead of the row's payload, so a receiver that
        // starts at the beginning sees them first.
        if (row % 10 == 0)
        {
            for (const auto& table : tables)
            {
                builder.add_section(table.first, table.second);
            }
            for (const Bytes& section : eit)
            {
                builder.add_section(0x12, section);
            }
        }
        for (const Schedule& s : schedule)
        {
            const int count = s.per_row > 0 ? s.per_row : (row % -s.per_row == 0 ? 1 : 0);
            for (int i = 0; i < count; i++)
            {
                Bytes packet(188, 0x55);
                packet[0] = 0x47;
                packet[1] = s.pid >> 8;
                packet[2] = s.pid & 0xFF;
                // 0x10 marks payload without an adaptation field. The four-bit continuity counter
                // is kept apart from the sequence number, which does not wrap at 16.
                packet[3] = 0x10 | (counter[s.pid]++ & 0x0F);
                const uint32_t values[2] = {sequence[s.pid]++, period[s.pid]};
                for (int v = 0; v < 2; v++)
                {
                    for (int b = 0; b < 4; b++)
                    {
                        // Most significant byte first, as read32 expects: 480 is stored as 00 00
                        // 01 E0.
                        packet[4 + 4 * v + b] = values[v] >> (24 - 8 * b);
                    }
                }
                std::copy(MAGIC, MAGIC + 4, packet.begin() + 12);
                builder.add_raw(packet);
            }
        }
    }
    return builder.get_bytes();
}

uint32_t read32(const uint8_t* p)
{
    // The casts come before the shifts because a byte would otherwise be promoted to int, and a
    // large one shifted by 24 would overflow it.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::string make_temporary_folder(const char* pattern)
{
    std::string folder = std::string(g_get_tmp_dir()) + "/" + pattern;
    // g_mkdtemp replaces the X letters in place, so it needs the string's own writable buffer, and
    // the pattern must contain XXXXXX.
    if (g_mkdtemp(&folder[0]) == nullptr)
    {
        throw std::runtime_error("cannot create " + folder);
    }
    return folder;
}

}

namespace {

// T1 with the MPEG audio of service 101 on audio_pid, announced in PMT
// version pmt_version.
Bytes make_t1(int rows, uint16_t audio_pid, uint8_t pmt_version, const std::vector<Bytes>& eit)
{
    // audio_pid is used both in the PMT entry and in the schedule, so the announcement and the
    // packets move together. The three entries of type 0x06 are private data, told apart only by
    // their descriptors: 0x6A for AC-3, 0x59 for subtitles and 0x56 for teletext.
    return make_mux(rows,
                    {{0x00, make_pat(1, {{101, 0x100}, {102, 0x110}, {103, 0x120}})},
                     {0x100, pmt(101, 0x200,
                                 {es(0x1B, 0x200, {}), es(0x03, audio_pid, lang("deu")),
                                  es(0x06, 0x202, {0x6A, 0x01, 0x00, 0x0A, 0x04, 'e', 'n', 'g', 0x00}),
                                  es(0x06, 0x203, {0x59, 0x08, 'f', 'r', 'a', 0x10, 0x00, 0x01, 0x00, 0x02}),
                                  es(0x06, 0x204, {0x56, 0x05, 'd', 'e', 'u', 0x09, 0x00})},
                                 pmt_version)},
                     {0x110, pmt(102, 0x300, {es(0x02, 0x300, {}), es(0x03, 0x301, lang("eng"))})},
                     {0x120, pmt(103, 0x401, {es(0x03, 0x401, lang("deu"))})}},
                    {{0x200, 3}, {audio_pid, 1}, {0x202, 1}, {0x203, -4}, {0x204, -4}, {0x300, 2}, {0x301, 1},
                     {0x401, 1}},
                    eit);
}

}

Bytes make_t1_mux(int rows, const std::vector<Bytes>& eit)
{
    return make_t1(rows, 0x201, 0, eit);
}

Bytes make_t1_regional_mux(int rows)
{
    // The version goes up together with the PID because receivers recognise a changed PMT by its
    // version number.
    return make_t1(rows, 0x211, 1, {});
}

Bytes make_t2_mux(int rows)
{
    // The PMT is on 0x100 here as well as in T1, so that PID alone does not tell which multiplex
    // is being received.
    return make_mux(rows,
                    {{0x00, make_pat(2, {{201, 0x100}})},
                     {0x100, pmt(201, 0x500, {es(0x02, 0x500, {}), es(0x03, 0x501, lang("fin"))})}},
                    {{0x500, 3}, {0x501, 1}}, {});
}

std::map<int, size_t> count_lost_packets(const std::vector<uint8_t>& ts)
{
    std::map<int, size_t> lost;
    std::map<int, uint32_t> last;
    // The data must begin at a packet boundary; an incomplete packet at the end is ignored.
    for (size_t offset = 0; offset + 188 <= ts.size(); offset += 188)
    {
        const uint8_t* packet = ts.data() + offset;
        if (!std::equal(MAGIC, MAGIC + 4, packet + 12))
        {
            continue;
        }
        const int pid = ((packet[1] << 8) | packet[2]) & 0x1FFF;
        const uint32_t sequence = read32(packet + 4);
        const uint32_t period = read32(packet + 8);
        if (last.count(pid) != 0)
        {
            // Consecutive packets give 0. With period 480, last 478 and now 1, the result is (1 +
            // 480 - 478 - 1) % 480 = 2, for the missing 479 and 0. Adding the period first keeps
            // the unsigned value from going below zero at the loop. A loss of exactly one whole
            // period cannot be seen.
            lost[pid] += (sequence + period - last[pid] - 1) % period;
        }
        else
        {
            // The first packet only sets the starting point. The entry of 0 still shows that the
            // PID was received.
            lost[pid] = 0;
        }
        last[pid] = sequence;
    }
    return lost;
}

SequenceCheck check_sequences(const std::vector<uint8_t>& ts)
{
    SequenceCheck result;
    std::map<int, uint32_t> last;
    for (size_t offset = 0; offset + 188 <= ts.size(); offset += 188)
    {
        const uint8_t* packet = ts.data() + offset;
        if (!std::equal(MAGIC, MAGIC + 3, packet + 12))
        {
            continue;
        }
        // The first three marker bytes must be intact. The last may be 'S' or its complement 0xAC,
        // which counts as damaged; with any other value the packet is not taken as a numbered one.
        if (packet[15] != MAGIC[3])
        {
            if (packet[15] != (MAGIC[3] ^ 0xFF))
            {
                continue;
            }
            result.damaged++;
        }
        const int pid = ((packet[1] << 8) | packet[2]) & 0x1FFF;
        const uint32_t sequence = read32(packet + 4);
        const uint32_t period = read32(packet + 8);
        if (last.count(pid) != 0)
        {
            const size_t missing = (sequence + period - last[pid] - 1) % period;
            if (missing != 0)
            {
                result.gaps.push_back(SequenceGap{pid, offset, missing});
            }
        }
        // Also reached for a damaged packet, so damage alone makes no gap.
        last[pid] = sequence;
    }
    return result;
}

Channel make_channel(unsigned int channel_id, const std::string& name, uint32_t frequency, int service_id)
{
    Channel channel;
    channel.channel_id = channel_id;
    channel.name = name;
    channel.service_id = service_id;
    channel.transponder.frontend_type = FE_OFDM;
    channel.transponder.frontend_parameters.frequency = frequency;
    channel.transponder.frontend_parameters.u.ofdm.bandwidth = BANDWIDTH_8_MHZ;
    return channel;
}

StreamingFixture::StreamingFixture(int tuners, const std::map<std::string, std::string>& keys, bool fast,
                                   const std::vector<Bytes>& eit)
{
    enter_home();
    std::map<std::string, std::string> all_keys = {{"lock_delay_ms", "0"}, {"bit_rate", "4000000"}};
    for (const auto& key : keys)
    {
        // A key given by the caller replaces the default of the same name.
        all_keys[key.first] = key.second;
    }
    VirtualAdapterConfig config;
    // Meant for one or two tuners: adapters beyond the second would be created but not listed for
    // either transponder.
    const std::string adapters = tuners == 1 ? "0" : "0;1";
    for (int i = 0; i < tuners; i++)
    {
        config.add_adapter("DVB-T", "Quiva Virtual DVB-T " + std::to_string(i));
    }
    config.add_transponder("T1", adapters, T1_FREQUENCY, "t1.ts", all_keys);
    config.add_transponder("T2", adapters, T2_FREQUENCY, "t2.ts", all_keys);
    // 160 is a multiple of 4, as the sparse PIDs of T1 need for an exact period.
    mount(config, {{"t1.ts", make_t1_mux(160, eit)}, {"t2.ts", make_t2_mux(160)}}, fast);
}

StreamingFixture::StreamingFixture(const VirtualAdapterConfig& config, const VirtualAdapter::Files& files)
{
    enter_home();
    mount(config, files, false);
}

void StreamingFixture::enter_home()
{
    home = make_temporary_folder("quiva-streaming-home-XXXXXX");
    g_setenv("HOME", home.c_str(), TRUE);
    // Recordings go to the working folder while no recording folder is set;
    // tests running side by side must not share it.
    old_folder = Glib::get_current_dir();
    if (chdir(home.c_str()) != 0)
    {
        throw std::runtime_error("cannot enter " + home);
    }
}

void StreamingFixture::mount(const VirtualAdapterConfig& config, const VirtualAdapter::Files& files, bool fast)
{
    // The virtual devices must exist before the device manager looks for tuners.
    adapter.reset(new VirtualAdapter(config, files, fast));
    device_manager.initialise();
}

StreamingFixture::~StreamingFixture()
{
    // Leaves the home before deleting it. Problems are only logged, since throwing from a
    // destructor would end the program.
    if (chdir(old_folder.c_str()) != 0)
    {
        g_warning("could not return to %s", old_folder.c_str());
    }
    const std::string command = "rm -rf '" + home + "'";
    if (system(command.c_str()) != 0)
    {
        g_warning("could not remove %s", home.c_str());
    }
}

PipeReader::PipeReader(const std::string& path)
    : fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), paused(false), stopping(false)
{
    if (fd == -1)
    {
        throw std::runtime_error("cannot open " + path + " for reading");
    }
    // Started last, when the other members are ready for run to use.
    thread = std::thread(&PipeReader::run, this);
}

PipeReader::~PipeReader()
{
    close();
}

void PipeReader::close()
{
    // Makes a second call harmless, so the destructor can follow an explicit close.
    if (fd == -1)
    {
        return;
    }
    stopping = true;
    // The thread must have ended before the descriptor is closed, or it could poll a number
    // already given to another file.
    thread.join();
    ::close(fd);
    fd = -1;
}

void PipeReader::run()
{
    std::vector<uint8_t> buffer(65536);
    while (!stopping)
    {
        // Nothing is read while paused, so the pipe fills up and the writer feels the stall.
        if (paused)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        struct pollfd pfd = {fd, POLLIN, 0};
        // The 20 ms limit lets the loop notice a pause or a stop even when no data comes.
        if (::poll(&pfd, 1, 20) <= 0)
        {
            continue;
        }
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count > 0)
        {
            // Locked only for the append, so a test asking for the data never waits for a read.
            std::lock_guard<std::mutex> guard(mutex);
            data.insert(data.end(), buffer.begin(), buffer.begin() + count);
        }
        else
        {
            // No writer at the moment.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

std::vector<uint8_t> PipeReader::get_data()
{
    std::lock_guard<std::mutex> guard(mutex);
    // A copy, which the caller can examine while the thread goes on appending.
    return data;
}

size_t PipeReader::get_size()
{
    std::lock_guard<std::mutex> guard(mutex);
    return data.size();
}
