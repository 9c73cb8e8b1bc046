#ifndef QUIVA_VIRTUAL_DVB_CONFIG_H
#define QUIVA_VIRTUAL_DVB_CONFIG_H

#include <cstdint>
#include <string>
#include <vector>

// What an adapter's tuner receives: DVB-T2 also DVB-T, DVB-S2 also DVB-S.
enum class DeliverySystem { DVB_T, DVB_C, DVB_S, ATSC, UNSUPPORTED, BROKEN, DVB_T2, DVB_S2 };

inline bool is_terrestrial(DeliverySystem type)
{
    return type == DeliverySystem::DVB_T || type == DeliverySystem::DVB_T2;
}

inline bool is_satellite(DeliverySystem type)
{
    return type == DeliverySystem::DVB_S || type == DeliverySystem::DVB_S2;
}

struct AdapterConfig
{
    int index = 0;
    DeliverySystem type = DeliverySystem::DVB_T;
    std::string name;
};

// One transponder of the key file; enumeration fields hold kernel values and
// are compared with a tuning request unless either side says AUTO.
struct TransponderConfig
{
    std::string name;
    std::vector<int> adapters;  // empty: every adapter
    uint32_t frequency = 0;     // Hz; DVB-S: satellite frequency in kHz
    std::string file;           // absolute path
    uint16_t signal_strength = 52000;
    uint16_t snr = 40000;
    int lock_delay_ms = 100;
    uint64_t bit_rate = 0;
    int inversion = 0;
    int bandwidth = 0;
    int code_rate_HP = 0;
    int code_rate_LP = 0;
    int constellation = 0;
    int transmission_mode = 0;
    int guard_interval = 0;
    int hierarchy_information = 0;
    int modulation = 0;
    uint32_t symbol_rate = 0;  // 0: not compared
    int fec_inner = 0;
    char polarisation = 'H';
    int satellite = 0;
    // The kernel's SYS_*; 0 (SYS_UNDEFINED): the first generation of the
    // adapter's kind (DVB-T, DVB-S) or its only system.
    int delivery_system = 0;
    uint32_t stream_id = ~0U;  // PLP or input stream; ~0U (NO_STREAM_ID_FILTER): a multiplex of one
    uint32_t scrambling_sequence_index = 0;  // DVB-S2: the Gold code of its physical layer scrambling
    int pilot = 2;              // PILOT_AUTO
    int rolloff = 3;            // ROLLOFF_AUTO
    // v5 statistics in decibels (dBm, dB) when set; else relative.
    bool has_decibels = false;
    int64_t signal_mdbm = 0;  // 0.001 dBm
    int64_t cnr_mdb = 0;      // 0.001 dB

    bool on_adapter(int adapter) const;
};

struct Config
{
    std::string folder;
    std::vector<AdapterConfig> adapters;
    std::vector<TransponderConfig> transponders;
};

// Reads the GLib key file; throws std::runtime_error naming the bad group/key.
Config load_config(const std::string& path);

#endif
