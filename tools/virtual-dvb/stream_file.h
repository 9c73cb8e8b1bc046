#ifndef QUIVA_VIRTUAL_DVB_STREAM_FILE_H
#define QUIVA_VIRTUAL_DVB_STREAM_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

const size_t TS_PACKET_SIZE = 188;

// A transport-stream file mapped copy-on-write; a transponder plays it in a loop.
// Throws std::runtime_error when the file is missing or not 188-byte packets.
class StreamFile
{
public:
    explicit StreamFile(const std::string& path);
    ~StreamFile();
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    const std::string& get_path() const { return path; }
    size_t get_packet_count() const { return packet_count; }
    const uint8_t* get_packet(size_t index) const { return data + index * TS_PACKET_SIZE; }
    // The mapping is private: changes stay in this process.
    uint8_t* get_mutable_packet(size_t index) { return data + index * TS_PACKET_SIZE; }
    // Average rate between the first and last PCR of the first PCR PID, or 0.
    uint64_t get_pcr_bit_rate() const { return pcr_bit_rate; }
    // How far the file's clock moves in one loop (27 MHz ticks): its
    // packets at the PCRs' pace, or 0 without two PCRs on one PID.
    int64_t get_loop_ticks() const { return loop_ticks; }

private:
    void measure_pcr_rate();

    std::string path;
    uint8_t* data = nullptr;
    size_t mapped_size = 0;
    size_t packet_count = 0;
    uint64_t pcr_bit_rate = 0;
    int64_t loop_ticks = 0;
};

#endif
