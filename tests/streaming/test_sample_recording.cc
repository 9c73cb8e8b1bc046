#include <map>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "streaming/frontend_thread.h"
#include "tests/streaming/service_mux.h"
#include "tests/streaming/ts_check.h"
#include "tests/support/child_process.h"
#include "tests/support/streaming_context.h"

namespace {

// PID -> continuity counter breaks among packets with payload, outside the
// generated tables.
std::map<int, int> count_counter_breaks(const std::vector<uint8_t>& ts)
{
    std::map<int, int> last;
    std::map<int, int> breaks;
    for (size_t offset = 0; offset + 188 <= ts.size(); offset += 188)
    {
        const uint8_t* packet = ts.data() + offset;
        const int pid = ((packet[1] << 8) | packet[2]) & 0x1FFF;
        if (pid == 0 || pid == 255 || (packet[3] & 0x10) == 0)
        {
            continue;
        }
        const int counter = packet[3] & 0x0F;
        if (last.count(pid) != 0 && ((last[pid] + 1) & 0x0F) != counter)
        {
            breaks[pid]++;
        }
        last[pid] = counter;
    }
    return breaks;
}

}

// A real broadcast-like multiplex (pictures and sound from quiva-sample-mux):
// what the pipe and a recording carry must be, for ffprobe, the service's
// own program and nothing else.
TEST(SampleRecording, PipeAndRecordingHoldTheServicesProgram)
{
    char pattern[] = "/tmp/quiva-sample-recording-XXXXXX";
    const std::string samples = g_mkdtemp(pattern);
    std::string output;
    ASSERT_EQ(0, run_program({QUIVA_BINARY_DIR "/tools/sample-mux/quiva-sample-mux", "-o", samples, "-n", "dvb-t",
                              "-s", "3"},
                             output, {}, 120000))
        << output;
    const std::string source = samples + "/dvb-t/T578.ts";
    // Service 274: H.264, MPEG audio, AC-3, DVB subtitles and teletext.
    const ProbeResult broadcast = probe_file(source, 274);
    ASSERT_EQ(5u, broadcast.streams.size()) << broadcast.output;

    VirtualAdapterConfig config;
    config.add_adapter("DVB-T");
    config.add_transponder("T578", "0", T1_FREQUENCY, "T578.ts", {{"lock_delay_ms", "0"}});
    StreamingFixture fixture(config, {{"T578.ts", read_file(source)}});
    Channel channel = make_channel(2, "Quiva Zwei HD", T1_FREQUENCY, 274);
    std::string path;
    std::vector<uint8_t> shown;
    {
        OwnStreamingContext streaming;
        FrontendThread thread(fixture.get_frontend(0), streaming.context);
        thread.start_display(channel);
        PipeReader reader(FrontendThread::get_fifo_path());
        thread.start_recording(channel, "", false);
        path = thread.get_streams().back()->get_filename();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        thread.stop_recording(channel);
        thread.stop_display();
        reader.close();
        shown = reader.get_data();
    }
    const std::string shown_path = fixture.get_home() + "/shown.ts";
    write_file(shown_path, shown);
    for (const std::string& file : {path, shown_path})
    {
        SCOPED_TRACE(file);
        const ProbeResult result = probe_file(file);
        EXPECT_EQ(1, result.programs) << result.output;
        EXPECT_EQ(broadcast.streams, result.streams) << result.output;
    }
    // Nothing lost: the adapter numbers each PID's packets without a gap.
    const TsContents recorded = decode_ts(read_file(path));
    EXPECT_EQ(0, recorded.psi_continuity_errors);
    EXPECT_TRUE(count_counter_breaks(read_file(path)).empty());
    g_unlink(path.c_str());
    const std::string command = "rm -rf '" + samples + "'";
    EXPECT_EQ(0, system(command.c_str()));
}
