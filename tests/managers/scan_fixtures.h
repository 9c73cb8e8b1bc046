#ifndef QUIVA_TESTS_MANAGERS_SCAN_FIXTURES_H
#define QUIVA_TESTS_MANAGERS_SCAN_FIXTURES_H

#include <fstream>
#include <mutex>
#include <string>
#include <vector>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "dvb/transponder.h"
#include "tests/support/log_capture.h"

// A fresh folder under the temporary directory, removed with its files.
class ScanTestFolder
{
public:
    ScanTestFolder()
    {
        std::string pattern = std::string(g_get_tmp_dir()) + "/quiva-scan-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (g_mkdtemp(buffer.data()) == nullptr)
        {
            ADD_FAILURE() << "cannot create a temporary folder";
        }
        path = buffer.data();
    }
    ~ScanTestFolder()
    {
        std::string command = "rm -rf '" + path + "'";
        if (system(command.c_str()) != 0)
        {
            ADD_FAILURE() << "cannot remove " << path;
        }
    }
    ScanTestFolder(const ScanTestFolder&) = delete;
    ScanTestFolder& operator=(const ScanTestFolder&) = delete;

    // Writes the bytes to a file of the folder and returns its path.
    std::string write(const std::string& name, const std::string& content) const
    {
        std::string file = path + "/" + name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    const std::string& get_path() const { return path; }

private:
    std::string path;
};

// A short text of the members that matter for the delivery system, with
// the enumerations as numbers, so expectations read as one line each:
// "T freq inv bw hp lp constellation mode guard hierarchy", "C freq inv sr
// fec modulation", "S freq inv pol sr fec", "A freq inv modulation"; "S2
// ... stream gold N" for a scrambling code.
inline std::string describe(const Transponder& transponder)
{
    const dvb_frontend_parameters& p = transponder.frontend_parameters;
    char text[200];
    // The stream id as a signed number: -1 for none.
    const int stream_id = static_cast<int>(transponder.stream_id);
    switch (transponder.get_delivery_system())
    {
    case SYS_DVBT2:
        snprintf(text, sizeof(text), "T2 %u %d %d %d %d %d %d %d %d %d", p.frequency, p.inversion,
                 p.u.ofdm.bandwidth, p.u.ofdm.code_rate_HP, p.u.ofdm.code_rate_LP, p.u.ofdm.constellation,
                 p.u.ofdm.transmission_mode, p.u.ofdm.guard_interval, p.u.ofdm.hierarchy_information, stream_id);
        return text;
    case SYS_DVBS2:
        snprintf(text, sizeof(text), "S2 %u %d %d %u %d %d %d %d %d", p.frequency, p.inversion,
                 transponder.polarisation, p.u.qpsk.symbol_rate, p.u.qpsk.fec_inner,
                 transponder.satellite_modulation, transponder.rolloff, transponder.pilot, stream_id);
        // The scrambling code only where it is not the default.
        return transponder.scrambling_sequence_index == 0
                   ? text
                   : text + std::string(" gold ") + std::to_string(transponder.scrambling_sequence_index);
    default:
        break;
    }
    switch (transponder.frontend_type)
    {
    case FE_OFDM:
        snprintf(text, sizeof(text), "T %u %d %d %d %d %d %d %d %d", p.frequency, p.inversion,
                 p.u.ofdm.bandwidth, p.u.ofdm.code_rate_HP, p.u.ofdm.code_rate_LP,
                 p.u.ofdm.constellation, p.u.ofdm.transmission_mode, p.u.ofdm.guard_interval,
                 p.u.ofdm.hierarchy_information);
        break;
    case FE_QAM:
        snprintf(text, sizeof(text), "C %u %d %u %d %d", p.frequency, p.inversion,
                 p.u.qam.symbol_rate, p.u.qam.fec_inner, p.u.qam.modulation);
        break;
    case FE_QPSK:
        snprintf(text, sizeof(text), "S %u %d %d %u %d", p.frequency, p.inversion,
                 transponder.polarisation, p.u.qpsk.symbol_rate, p.u.qpsk.fec_inner);
        break;
    case FE_ATSC:
        snprintf(text, sizeof(text), "A %u %d %d", p.frequency, p.inversion, p.u.vsb.modulation);
        break;
    default:
        snprintf(text, sizeof(text), "type %d", transponder.frontend_type);
    }
    return text;
}

inline std::vector<std::string> describe(const std::vector<Transponder>& transponders)
{
    std::vector<std::string> result;
    for (const Transponder& transponder : transponders)
    {
        result.push_back(describe(transponder));
    }
    return result;
}

#endif
