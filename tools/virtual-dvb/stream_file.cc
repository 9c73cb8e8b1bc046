#include "stream_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::runtime_error file_error(const std::string& path, const std::string& what)
{
    return std::runtime_error("Stream file '" + path + "': " + what);
}

struct Descriptor
{
    int fd;
    ~Descriptor() { if (fd >= 0) close(fd); }
};

// Returns the PCR in 27 MHz units, or -1 when the packet carries none.
int64_t read_pcr(const uint8_t* packet)
{
    bool has_adaptation = (packet[3] & 0x20) != 0;
    if (!has_adaptation || packet[4] < 7 || (packet[5] & 0x10) == 0)
    {
        return -1;
    }
    const uint8_t* p = packet + 6;
    int64_t base = ((int64_t)p[0] << 25) | (p[1] << 17) | (p[2] << 9) | (p[3] << 1) | (p[4] >> 7);
    int64_t extension = ((p[4] & 1) << 8) | p[5];
    return base * 300 + extension;
}

}

StreamFile::StreamFile(const std::string& file_path) : path(file_path)
{
    Descriptor file { open(path.c_str(), O_RDONLY | O_CLOEXEC) };
    if (file.fd < 0)
    {
        throw file_error(path, strerror(errno));
    }
    struct stat info;
    if (fstat(file.fd, &info) != 0)
    {
        throw file_error(path, strerror(errno));
    }
    packet_count = info.st_size / TS_PACKET_SIZE;
    if (packet_count == 0)
    {
        throw file_error(path, "holds no transport stream packet");
    }
    mapped_size = packet_count * TS_PACKET_SIZE;
    void* mapping = mmap(nullptr, mapped_size, PROT_READ | PROT_WRITE, MAP_PRIVATE, file.fd, 0);
    if (mapping == MAP_FAILED)
    {
        throw file_error(path, strerror(errno));
    }
    data = static_cast<uint8_t*>(mapping);
    for (size_t i = 0; i < packet_count; i++)
    {
        if (data[i * TS_PACKET_SIZE] != 0x47)
        {
            munmap(mapping, mapped_size);
            throw file_error(path, "packet " + std::to_string(i) + " has no sync byte 0x47");
        }
    }
    measure_pcr_rate();
}

StreamFile::~StreamFile()
{
    munmap(data, mapped_size);
}

void StreamFile::measure_pcr_rate()
{
    int pcr_pid = -1;
    int64_t first_pcr = -1, last_pcr = -1;
    size_t first_index = 0, last_index = 0;
    for (size_t i = 0; i < packet_count; i++)
    {
        const uint8_t* packet = get_packet(i);
        int pid = ((packet[1] & 0x1F) << 8) | packet[2];
        int64_t pcr = read_pcr(packet);
        if (pcr < 0 || (pcr_pid >= 0 && pid != pcr_pid))
        {
            continue;
        }
        if (pcr_pid < 0)
        {
            pcr_pid = pid;
            first_pcr = pcr;
            first_index = i;
        }
        last_pcr = pcr;
        last_index = i;
    }
    if (last_pcr > first_pcr && last_index > first_index)
    {
        double seconds = (last_pcr - first_pcr) / 27e6;
        pcr_bit_rate = (uint64_t)((last_index - first_index) * TS_PACKET_SIZE * 8 / seconds);
        double ticks_per_packet = (double)(last_pcr - first_pcr) / (double)(last_index - first_index);
        loop_ticks = (int64_t)(ticks_per_packet * (double)packet_count + 0.5);
    }
}
