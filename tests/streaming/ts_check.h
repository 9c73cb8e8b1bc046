#ifndef QUIVA_TESTS_STREAMING_TS_CHECK_H
#define QUIVA_TESTS_STREAMING_TS_CHECK_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Buffer;

// Independent views of transport streams for the streaming tests: the PSI
// decoded by libdvbpsi, packet counts per PID, and what ffprobe makes of a
// file.

struct PsiStream
{
    int type = 0;
    int pid = 0;
    // Body of the first descriptor of each tag.
    std::map<int, std::vector<uint8_t>> descriptors;
};

struct PsiProgram
{
    int program_number = 0;
    int version = 0;
    int pcr_pid = 0;
    std::vector<PsiStream> streams;
};

struct TsContents
{
    // program_number -> PMT PID of the last PAT.
    std::map<int, int> pat;
    // Every complete, CRC-correct PMT in stream order.
    std::vector<PsiProgram> pmts;
    std::map<int, size_t> packets_per_pid;
    size_t packet_count = 0;
    // Continuity counter breaks on PIDs 0 and the PMT PIDs.
    int psi_continuity_errors = 0;
};

TsContents decode_ts(const std::vector<uint8_t>& ts);

// A section: fills in section_length from the size and appends the CRC.
std::vector<uint8_t> make_section(std::vector<uint8_t> bytes);
void to_buffer(const std::vector<uint8_t>& bytes, Buffer& buffer);

// A payload-only packet on pid filled with a recognisable pattern.
std::vector<uint8_t> make_packet(int pid, int counter, uint8_t fill);

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

// ffprobe's view of a file: one line per stream in PID order,
// "codec_type codec_name pid language" (of one program when program is not
// -1), and the count of programs in the file.
struct ProbeResult
{
    int programs = 0;
    std::vector<std::string> streams;
    std::string output;
};
ProbeResult probe_file(const std::string& path, int program = -1);

#endif
