#ifndef QUIVA_VIRTUAL_DVB_ADAPTER_DEVICE_H
#define QUIVA_VIRTUAL_DVB_ADAPTER_DEVICE_H

#include "config.h"
#include "frontend_device.h"
#include "frontend_properties.h"
#include "ring_buffer.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

class DemuxFilter;
class StreamFile;
struct Transponder;

// One adapterN: its frontend, its demux filters and dvr0, and the "air"
// that feeds them: the locked transponder's stream, looped, at its rate.
class AdapterDevice
{
public:
    static const size_t DVR_BUFFER_SIZE = 10 * 188 * 1024;  // the kernel's default

    AdapterDevice(const AdapterConfig& config, std::vector<Transponder*> transponders, bool fast);

    const AdapterConfig& get_config() const { return config; }
    FrontendDevice& get_frontend() { return frontend; }
    FrontendProperties& get_properties() { return properties; }
    RingBuffer& get_dvr() { return dvr; }

    void add_filter(DemuxFilter* filter) { filters.push_back(filter); }
    void remove_filter(DemuxFilter* filter);
    void set_dvr_reader(bool present) { dvr_reader = present; }

    // Delivers what the clock says is due. In fast mode also, while dvr0's
    // reader waits for data (dvr_wanted), as much more as half of dvr0 holds,
    // so a reader that stops finds the stream going on at its rate, section
    // filters fed and dvr0 overflowing, as in the kernel.
    void update(int64_t now, bool dvr_wanted = false);
    int64_t get_deadline() const;
    bool is_streaming() const { return stream != nullptr; }

    void stop_pid(uint16_t pid, bool stopped) { stopped_pids[pid] = stopped; }
    void set_corruption(int percent, int64_t now);

private:
    void follow_lock(int64_t now);
    bool fast_filling() const;
    void fill_fast(int64_t now);
    void deliver_due(int64_t now);
    void deliver(size_t packets);
    void pass_over(uint64_t packets);
    void loop_passed(uint64_t loops);
    void restart_sections();
    void deliver_packet(const uint8_t* source);
    void corrupt(uint8_t* packet);

    AdapterConfig config;
    FrontendDevice frontend;
    FrontendProperties properties;
    RingBuffer dvr;
    bool dvr_reader = false;
    bool fast;
    std::vector<DemuxFilter*> filters;
    Transponder* transponder = nullptr;
    std::shared_ptr<StreamFile> stream;
    // The stream played last and when it was left, to resume it in time.
    struct Left
    {
        Transponder* transponder = nullptr;
        std::shared_ptr<StreamFile> stream;
        int64_t at = 0;
    } left;
    uint64_t bit_rate = 0;
    int64_t clock_start = 0;
    uint64_t delivered = 0;
    size_t position = 0;
    // Each pass through the file moves its time stamps on by its length,
    // so the loop is one stream to a client.
    int64_t loop_ticks = 0;
    int64_t loop_shift = 0;
    // Fast mode: how many packets that dvr0 does not take it may still pass over.
    double skip_budget = 0;
    int64_t skip_budget_at = 0;
    uint8_t counters[8192] = {};
    std::bitset<8192> stopped_pids;
    std::bitset<8192> pcr_jumped;  // PIDs whose next PCR starts a new time base (another stream)
    int corrupt_percent = 0;
    int corrupt_share = 0;
    bool corrupt_counter_next = true;
};

#endif
