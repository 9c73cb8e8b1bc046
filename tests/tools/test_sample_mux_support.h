#ifndef QUIVA_TESTS_TOOLS_SAMPLE_MUX_SUPPORT_H
#define QUIVA_TESTS_TOOLS_SAMPLE_MUX_SUPPORT_H

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

// Helpers for the sample multiplex tests: the real quiva-sample-mux run into
// a temporary folder, ffprobe's view of a file, and the tables of a file as
// libdvbpsi decodes them.

// 2026-01-01 03:20:34 UTC: not on an hour, so present/following is mid-event.
const time_t SAMPLE_BASE_TIME = 1767237634;

class SampleSet
{
public:
    // Runs the generator for the given networks ("dvb-t,atsc"); throws with
    // its output when it fails.
    explicit SampleSet(const std::string& networks, time_t base_time = SAMPLE_BASE_TIME, double seconds = 3);
    ~SampleSet();
    SampleSet(const SampleSet&) = delete;
    SampleSet& operator=(const SampleSet&) = delete;

    std::string get_path(const std::string& relative) const { return folder + "/" + relative; }
    std::vector<uint8_t> read(const std::string& relative) const;
    std::string read_text(const std::string& relative) const;

private:
    std::string folder;
};

// ffprobe -show_programs in its "flat" form: key -> value, e.g.
// "programs.program.0.program_num" -> "273".
std::map<std::string, std::string> probe_programs(const std::string& path);

// What ffmpeg reports (at error level) while decoding every picture and
// sound of a file; empty when all decodes cleanly.
std::string decode_errors(const std::string& path);

struct Descriptor
{
    uint8_t tag = 0;
    std::vector<uint8_t> body;
};
using Descriptors = std::vector<Descriptor>;
const Descriptor* find_descriptor(const Descriptors& descriptors, uint8_t tag);

struct SdtService
{
    uint16_t service_id = 0;
    Descriptors descriptors;
};

struct NitTransport
{
    uint16_t transport_stream_id = 0;
    uint16_t original_network_id = 0;
    Descriptors descriptors;
};

struct EitEvent
{
    uint16_t event_id = 0;
    uint64_t start_time = 0;  // MJD and BCD as sent
    uint32_t duration = 0;    // BCD as sent
    Descriptors descriptors;
};

struct AtscChannel
{
    std::vector<uint8_t> short_name;  // 14 bytes UTF-16BE
    uint16_t major = 0, minor = 0, program_number = 0, source_id = 0, channel_tsid = 0;
    uint8_t service_type = 0;
};

struct AtscEvent
{
    uint16_t event_id = 0;
    uint32_t start_time = 0;
    uint32_t length = 0;
    std::vector<uint8_t> title;  // the multiple string structure
};

// Every table libdvbpsi completes while the file plays twice in a row.
struct DecodedTables
{
    std::map<uint8_t, std::map<uint16_t, std::vector<SdtService>>> sdt;  // table_id -> ts id -> services
    Descriptors network_descriptors;
    uint16_t network_id = 0;
    std::vector<NitTransport> nit;
    // (table_id << 16 | service_id) -> events of that table, in order
    std::map<uint32_t, std::vector<EitEvent>> eit;
    std::vector<uint64_t> tdt_times;
    std::vector<uint64_t> tot_times;
    // ATSC
    std::vector<AtscChannel> vct;
    std::vector<std::pair<uint16_t, uint16_t>> mgt;  // table_type, pid
    uint32_t stt_system_time = 0;
    uint8_t stt_gps_utc_offset = 0;
    // (pid << 16 | source_id) -> events
    std::map<uint32_t, std::vector<AtscEvent>> atsc_eit;
};

DecodedTables decode_tables(const std::vector<uint8_t>& stream, bool atsc);

// Packet indexes at which sections of a table id (and table_id_extension,
// unless -1) start on a PID.
std::vector<size_t> find_section_starts(const std::vector<uint8_t>& stream, uint16_t pid, uint8_t table_id,
    int extension = -1);

#endif
