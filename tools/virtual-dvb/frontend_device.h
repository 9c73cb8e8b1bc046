#ifndef QUIVA_VIRTUAL_DVB_FRONTEND_DEVICE_H
#define QUIVA_VIRTUAL_DVB_FRONTEND_DEVICE_H

#include "config.h"

#include <cstddef>
#include <cstdint>
#include <sys/ioctl.h>
#include <deque>
#include <linux/dvb/frontend.h>
#include <vector>

struct Transponder;

// What a tuning asks for: the legacy parameters and what only DVBv5 names.
struct TuneRequest
{
    dvb_frontend_parameters legacy {};
    uint32_t system = SYS_UNDEFINED;
    uint32_t stream_id = NO_STREAM_ID_FILTER;
    uint32_t scrambling_sequence_index = 0;
    uint32_t modulation = QPSK;  // satellite: the legacy struct has none
    uint32_t pilot = PILOT_AUTO;
    uint32_t rolloff = ROLLOFF_AUTO;
};

// frontend0 of one adapter: the tuning request, the SEC state of a universal
// LNB behind a DiSEqC switch, the lock that follows the lock delay when a
// transponder matches, and the kernel's queue of status events.
class FrontendDevice
{
public:
    FrontendDevice(const AdapterConfig& config, std::vector<Transponder*> transponders);

    // Kernel ioctl semantics; returns 0 or -errno. Blocking FE_GET_EVENT is
    // left to the caller (has_event).
    int ioctl(unsigned int command, uintptr_t arg, const void* in, void* out, bool writable);

    // DTV_TUNE: as FE_SET_FRONTEND, in the delivery system the request names.
    int tune(const TuneRequest& request);
    // What the frontend is tuned to; with lock, the multiplex's true values.
    TuneRequest get_found() const;
    // The first system of the adapter's kind, which legacy calls tune.
    uint32_t get_legacy_system() const;

    void update(int64_t now);
    // Earliest time update() has something to do, or 0.
    int64_t get_deadline() const { return lock_at; }
    bool has_event() const { return !events.empty() || event_overflow; }
    int pop_event(dvb_frontend_event& event);

    // The transponder whose stream flows, or null without lock.
    Transponder* get_locked() const { return (status & FE_HAS_LOCK) ? match : nullptr; }
    // The transponder whose carrier the tuner sees, locked or not.
    Transponder* get_heard() const { return (status & FE_HAS_SIGNAL) ? match : nullptr; }
    void force_lock(bool on, int64_t now);
    void set_signal_override(int value) { signal_override = value; }
    fe_sec_voltage_t get_voltage() const { return voltage; }
    fe_sec_tone_mode_t get_tone() const { return tone; }
    // At 100 % nothing decodes: the demodulator loses sync and lock.
    void set_corruption(int percent, int64_t now);
    void count_errors(uint32_t blocks, uint32_t bits)
    {
        uncorrected += blocks;
        bit_errors += bits;
    }

private:
    int get_info(dvb_frontend_info& info) const;
    int set_sec(unsigned int command, uintptr_t arg, const void* in);
    void tune(int64_t now);
    Transponder* find_match() const;
    bool matches(const TransponderConfig& t) const;
    bool matches_satellite(const TransponderConfig& t) const;
    uint32_t system_of(const TransponderConfig& t) const;
    void set_status(fe_status_t value);
    void follow_signal(int64_t now);
    void push_event();
    void read_parameters(dvb_frontend_parameters& out) const;

    AdapterConfig config;
    std::vector<Transponder*> transponders;
    TuneRequest request;
    bool tuned = false;
    fe_status_t status = fe_status_t(0);
    Transponder* match = nullptr;
    int64_t lock_at = 0;
    bool lock_forced_off = false;
    std::deque<dvb_frontend_event> events;
    bool event_overflow = false;
    fe_sec_tone_mode_t tone = SEC_TONE_OFF;
    fe_sec_voltage_t voltage = SEC_VOLTAGE_13;
    int satellite = 0;
    bool committed_since_tune = false;
    int signal_override = -1;
    int corrupt_percent = 0;
    uint32_t uncorrected = 0;
    uint32_t bit_errors = 0;  // since the last FE_READ_BER
};

#endif
