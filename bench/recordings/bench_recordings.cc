// The time to read a recordings folder of 1000 recordings, each of 1 GB
// (sparse: only the stretches the library reads are written), named as
// quiva names them and half with a sidecar. Prints the best and the median
// of several reads; the first read after writing is as warm as the page
// cache makes it.

#include "core/common.h"
#include "managers/recording_sidecar.h"
#include "managers/recordings_library.h"
#include "streaming/recording_file_name.h"
#include "tests/support/database_test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

const int recording_count = 1000;
const off_t recording_size = 1LL << 30;
const int stretch_packets = 1024;

// Builds 1024 packets, 192512 bytes. Every eighth packet is on PID 0x100 and carries a PCR, the
// rest are on PID 0x101 with payload only; bytes not set below keep the 0xFF fill.
std::vector<unsigned char> make_stretch(uint64_t first_pcr)
{
    std::vector<unsigned char> bytes(188 * stretch_packets, 0xFF);
    for (int i = 0; i < stretch_packets; i++)
    {
        unsigned char* packet = &bytes[188 * i];
        packet[0] = 0x47;
        packet[1] = 0x01;
        packet[2] = i % 8 == 0 ? 0x00 : 0x01;
        packet[3] = i % 8 == 0 ? 0x30 : 0x10;
        if (i % 8 == 0)
        {
            // Each packet stands for 900 ticks of the 90 kHz clock, 10 ms, so the PCRs are 80 ms
            // apart and the last one is 10.16 s after the first.
            const uint64_t base = first_pcr + i * 900;
            packet[4] = 7;
            packet[5] = 0x10;
            packet[6] = base >> 25;
            packet[7] = base >> 17;
            packet[8] = base >> 9;
            packet[9] = base >> 1;
            // The top bit is the lowest bit of the base, then six reserved ones and a zero
            // extension bit. Byte 11 keeps its 0xFF, which makes the extension 255, still below
            // its limit of 300.
            packet[10] = ((base & 1) << 7) | 0x7E;
        }
    }
    return bytes;
}

void write_recording(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::vector<unsigned char> head = make_stretch(0);
    // The tail's clock starts one hour after the head's, so first and last PCR span a little over
    // an hour.
    const std::vector<unsigned char> tail = make_stretch(90000ULL * 3600);
    // Rounded down to a whole packet so that the tail stays aligned with the head: 1073549312
    // becomes 1073549184, and the file ends 128 bytes short of 1 GB. Nothing is written between
    // the two stretches, which leaves a hole.
    const off_t tail_at = (recording_size - static_cast<off_t>(tail.size())) / 188 * 188;
    if (fd < 0 || pwrite(fd, head.data(), head.size(), 0) < 0 || pwrite(fd, tail.data(), tail.size(), tail_at) < 0)
    {
        perror(path.c_str());
    }
    close(fd);
}

}

int main()
{
    TemporaryFolder folder;
    // Starting a year back with one recording an hour, 1000 recordings cover about 42 days and all
    // lie in the past.
    const time_t start = time(nullptr) - 3600LL * 24 * 365;
    for (int i = 0; i < recording_count; i++)
    {
        const Glib::ustring name = make_recording_file_name(
            Glib::ustring::compose("Channel %1", i % 40), Glib::ustring::compose("Programme %1", i),
            get_time_text(start + i * 3600, "%c"), false);
        const std::string path = folder.file(name.raw());
        write_recording(path);
        if (i % 2 == 0)
        {
            write_sidecar(path, {Glib::ustring::compose("Guide title %1", i), "A programme", i * 1000});
        }
    }
    std::vector<double> times_ms;
    size_t listed = 0;
    for (int run = 0; run < 7; run++)
    {
        const auto begin = std::chrono::steady_clock::now();
        listed = list_recordings(folder.get_path()).size();
        times_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    // Taken before the sort, which loses the order of the runs.
    const double first_ms = times_ms.front();
    std::sort(times_ms.begin(), times_ms.end());
    printf("%zu recordings listed: first read %.1f ms, best %.1f ms, median %.1f ms (goal 500 ms)\n", listed,
           first_ms, times_ms.front(), times_ms[times_ms.size() / 2]);
    // A listing that misses or adds a recording fails the run, since its times would not be
    // comparable.
    return listed == recording_count ? 0 : 1;
}
