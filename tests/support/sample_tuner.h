#ifndef QUIVA_TESTS_SUPPORT_SAMPLE_TUNER_H
#define QUIVA_TESTS_SUPPORT_SAMPLE_TUNER_H

#include "dvb/channel.h"
#include "tests/support/virtual_adapter.h"

#include <memory>
#include <string>
#include <vector>

// The sample DVB-T network of quiva-sample-mux written into folder, playing
// on a mounted virtual tuner, with its channels as the channels.conf import
// gives them and ids 1..n. Throws std::runtime_error when the samples
// cannot be made or mounted.
class SampleTuner
{
public:
    explicit SampleTuner(const std::string& folder, int seconds = 6);

    std::vector<Channel>& get_channels() { return channels; }
    VirtualAdapter& get_adapter() { return *adapter; }

private:
    std::unique_ptr<VirtualAdapter> adapter;
    std::vector<Channel> channels;
};

#endif
