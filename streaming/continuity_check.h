#ifndef QUIVA_STREAMING_CONTINUITY_CHECK_H
#define QUIVA_STREAMING_CONTINUITY_CHECK_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The health of one stream's packets: continuity_counter breaks per PID
// (ISO/IEC 13818-1, 2.4.3.3: a payload packet counts up by one; one repeat
// and a signalled discontinuity are allowed) and packets the demodulator
// flagged with transport_error_indicator. Fed by the frontend thread; the
// counts may be read from any thread.
class ContinuityCheck
{
public:
    ContinuityCheck();

    void check(const uint8_t* packet);

    size_t get_continuity_errors() const { return continuity_errors; }
    size_t get_transport_errors() const { return transport_errors; }

private:
    // Last counter per PID; NONE before the first payload packet.
    static constexpr uint8_t NONE = 0xFF;
    std::vector<uint8_t> last_counter;
    std::atomic<size_t> continuity_errors;
    std::atomic<size_t> transport_errors;
};

#endif
