#include "tests/support/sample_tuner.h"

#include "managers/channels_conf_import.h"
#include "tests/support/child_process.h"

#include <fstream>
#include <glibmm/fileutils.h>
#include <regex>
#include <stdexcept>

namespace {

std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}

SampleTuner::SampleTuner(const std::string& folder, int seconds)
{
    const std::string samples = folder + "/samples";
    std::string output;
    if (run_program({QUIVA_BINARY_DIR "/tools/sample-mux/quiva-sample-mux", "--output", samples, "--networks", "dvb-t",
                     "--seconds", std::to_string(seconds)}, output) != 0)
    {
        throw std::runtime_error("quiva-sample-mux failed: " + output);
    }
    // The adapter's files lie beside its configuration.
    std::string config = Glib::file_get_contents(samples + "/virtual-dvb.conf");
    config = std::regex_replace(config, std::regex("file=dvb-t/"), "file=");
    VirtualAdapter::Files files;
    for (const char* name : {"T578.ts", "T586.ts"})
    {
        files[name] = read_file(samples + "/dvb-t/" + name);
    }
    adapter.reset(new VirtualAdapter(config, files));
    import_channels_conf(samples + "/dvb-t/channels.conf", FE_OFDM,
                         [this](const Channel& channel) { channels.push_back(channel); });
    for (unsigned int i = 0; i < channels.size(); i++)
    {
        channels[i].channel_id = i + 1;
    }
}
