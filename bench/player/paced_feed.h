#ifndef QUIVA_BENCH_PLAYER_PACED_FEED_H
#define QUIVA_BENCH_PLAYER_PACED_FEED_H

#include <atomic>
#include <cstdint>
#include <string>

// Feeds a transport stream file into a FIFO (as a PipeWriter's feed) as a
// tuner does: each packet goes out when the stream's own clock (its PCR)
// says it was sent, in the batches between two PCRs. skew_ppm runs that
// clock fast (positive) or slow against ours, as a broadcaster's may. Stops
// at the end of the file, which ends the player.
class PacedFeed
{
public:
    PacedFeed(const std::string& file_path, int skew_ppm);

    // Runs on the PipeWriter's thread.
    void operator()(int out, const std::atomic<bool>& stopping);

    // How far behind its schedule the writer has been at worst: a reader
    // that stops taking the stream holds it up.
    double get_worst_lag_ms() const { return worst_lag_us / 1000.0; }

private:
    bool write_batch(int out, const std::string& batch, int64_t due_us);

    std::string file_path;
    double clock_factor;
    std::atomic<int64_t> worst_lag_us;
    int64_t start_us;
};

#endif
