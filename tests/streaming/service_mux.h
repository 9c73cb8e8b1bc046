#ifndef QUIVA_TESTS_STREAMING_SERVICE_MUX_H
#define QUIVA_TESTS_STREAMING_SERVICE_MUX_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dvb/channel.h"
#include "dvb/device_manager.h"
#include "tests/support/transport_stream_builder.h"
#include "tests/support/virtual_adapter.h"

// Two small DVB-T multiplexes for the streaming tests, played by the virtual
// adapter. Every payload packet carries its PID's sequence number and the
// length of that sequence (bytes 4-7 and 8-11), so a receiver can tell
// exactly which packets it lost, across the loop of the file too.
//
// T1 (578 MHz): service 101 "Das Erste/HD" (video 0x200 with the PCR, MPEG
// audio 0x201 deu, AC-3 0x202 eng, subtitles 0x203 fra, teletext 0x204),
// service 102 (video 0x300, audio 0x301), radio service 103 (audio 0x401
// with the PCR). T2 (586 MHz): service 201 (video 0x500, audio 0x501).
const uint32_t T1_FREQUENCY = 578000000;
const uint32_t T2_FREQUENCY = 586000000;

// rows: how many rounds of service packets; eit: sections put on PID 0x12
// every few rounds.
Bytes make_t1_mux(int rows, const std::vector<Bytes>& eit = {});
Bytes make_t2_mux(int rows);
// T1 after a regional switch of service 101: PMT version 1, its MPEG audio
// on PID 0x211 instead of 0x201, the rest unchanged.
Bytes make_t1_regional_mux(int rows);

// The first sequence gap per PID in a recorded stream: for each PID with
// sequence-numbered packets, how many packets are missing between the first
// and the last one received (0 when none is lost).
std::map<int, size_t> count_lost_packets(const std::vector<uint8_t>& ts);

// Where the sequence numbers of a PID jump: the byte offset of the first
// packet after the gap and how many packets are missing. Packets whose
// payload a fault injection damaged (the last byte of the marker flipped)
// still count as received, and are counted.
struct SequenceGap
{
    int pid;
    size_t offset;
    size_t missing;
};
struct SequenceCheck
{
    std::vector<SequenceGap> gaps;
    size_t damaged = 0;
};
SequenceCheck check_sequences(const std::vector<uint8_t>& ts);

// A channel of the multiplexes above.
Channel make_channel(unsigned int channel_id, const std::string& name, uint32_t frequency, int service_id);

// Mounted multiplexes, discovered tuners and a fresh HOME for the pipe.
class StreamingFixture
{
public:
    // tuners: "0" for one DVB-T tuner, "0;1" for two (both see T1 and T2).
    // Extra transponder keys go to both transponders.
    explicit StreamingFixture(int tuners, const std::map<std::string, std::string>& keys = {},
                              bool fast = false, const std::vector<Bytes>& eit = {});
    // Any adapters and streams instead of the two multiplexes above.
    StreamingFixture(const VirtualAdapterConfig& config, const VirtualAdapter::Files& files);
    ~StreamingFixture();

    VirtualAdapter& get_adapter() { return *adapter; }
    DeviceManager& get_device_manager() { return device_manager; }
    Frontend& get_frontend(int index) { return *device_manager.get_frontends().at(index); }
    const std::string& get_home() const { return home; }

private:
    void enter_home();
    void mount(const VirtualAdapterConfig& config, const VirtualAdapter::Files& files, bool fast);

    std::string home;
    std::string old_folder;
    std::unique_ptr<VirtualAdapter> adapter;
    DeviceManager device_manager;
};

// The player's side of the display pipe: a thread reading all it can. It
// can stop reading for a while (a stalled player) or close its end.
class PipeReader
{
public:
    explicit PipeReader(const std::string& path);
    ~PipeReader();

    void set_paused(bool paused) { this->paused = paused; }
    void close();
    std::vector<uint8_t> get_data();
    size_t get_size();

private:
    void run();

    int fd;
    std::atomic<bool> paused;
    std::atomic<bool> stopping;
    std::mutex mutex;
    std::vector<uint8_t> data;
    std::thread thread;
};

// Waits until condition holds or timeout_ms passes; returns condition().
template <typename Condition>
bool wait_until(Condition condition, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms && !condition(); waited += 10)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

#endif
