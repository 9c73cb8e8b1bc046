#include <functional>
#include <set>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>

#include "core/exception.h"
#include "core/signals.h"
#include "dvb/frontend.h"
#include "streaming/frontend_thread.h"
#include "tests/streaming/service_mux.h"
#include "tests/streaming/ts_check.h"

namespace {

const std::vector<std::string> SERVICE_101_STREAMS = {
    "video h264 0x200 ", "audio mp3 0x201 deu", "audio ac3 0x202 eng", "subtitle dvb_subtitle 0x203 fra",
    "subtitle dvb_teletext 0x204 deu"};

std::string recording_path(const FrontendThread& thread)
{
    for (const auto& stream : thread.get_streams())
    {
        if (stream->is_recording())
        {
            return stream->get_filename();
        }
    }
    return "";
}

size_t file_size(const std::string& path)
{
    GStatBuf buffer;
    return g_stat(path.c_str(), &buffer) == 0 ? buffer.st_size : 0;
}

std::string describe_streams(const FrontendThread& thread)
{
    static const char* names[] = {"display", "manual", "scheduled"};
    std::string text;
    for (const auto& stream : thread.get_streams())
    {
        text += std::string(text.empty() ? "" : " ") + names[stream->get_type()] + ":" + stream->get_channel().name.raw();
    }
    return text;
}

// What an output of service 101 must look like.
void check_service_output(const std::string& what, const std::vector<uint8_t>& ts, const std::string& folder)
{
    SCOPED_TRACE(what);
    ASSERT_GE(ts.size(), 188u * 100);
    EXPECT_EQ(0u, ts.size() % 188);
    // The generated PAT first, then the PMT on PID 255.
    EXPECT_EQ(0x47, ts[0]);
    EXPECT_EQ(0, ((ts[1] << 8) | ts[2]) & 0x1FFF);
    EXPECT_EQ(255, ((ts[189] << 8) | ts[190]) & 0x1FFF);

    const TsContents contents = decode_ts(ts);
    std::set<int> pids;
    for (const auto& entry : contents.packets_per_pid)
    {
        pids.insert(entry.first);
    }
    EXPECT_EQ((std::set<int>{0x00, 0xFF, 0x200, 0x201, 0x202, 0x203, 0x204}), pids);
    EXPECT_EQ((std::map<int, int>{{0, 0x10}, {1000, 255}}), contents.pat);
    EXPECT_EQ(0, contents.psi_continuity_errors);

    const std::map<int, size_t> lost = count_lost_packets(ts);
    EXPECT_EQ((std::map<int, size_t>{{0x200, 0}, {0x201, 0}, {0x202, 0}, {0x203, 0}, {0x204, 0}}), lost);

    const std::string path = folder + "/probe.ts";
    write_file(path, ts);
    const ProbeResult probe = probe_file(path);
    g_unlink(path.c_str());
    EXPECT_EQ(1, probe.programs) << probe.output;
    EXPECT_EQ(SERVICE_101_STREAMS, probe.streams) << probe.output;
}

}

TEST(FrontendThread, DisplayAndRecordingOfOneChannelCarryEveryPacketOfTheService)
{
    StreamingFixture fixture(1);
    Channel channel = make_channel(1, "Das Erste/HD", T1_FREQUENCY, 101);
    FrontendThread thread(fixture.get_frontend(0), 5000);

    thread.start_display(channel);
    EXPECT_EQ(T1_FREQUENCY, fixture.get_frontend(0).get_frontend_parameters().frequency);
    PipeReader reader(FrontendThread::get_fifo_path());
    ASSERT_TRUE(wait_until([&] { return reader.get_size() > 188 * 200; }, 5000));

    thread.start_recording(channel, "", false);
    const std::string path = recording_path(thread);
    const std::string name = Glib::path_get_basename(path);
    EXPECT_EQ(0u, name.find("Das Erste_HD - ")) << name;
    EXPECT_EQ(name.size() - 5, name.rfind(".mpeg")) << name;
    ASSERT_TRUE(wait_until([&] { return file_size(path) > 188 * 1000; }, 5000));

    thread.stop_recording(channel);
    thread.stop_display();
    EXPECT_EQ("", describe_streams(thread));
    reader.close();

    check_service_output("display pipe", reader.get_data(), fixture.get_home());
    check_service_output("recording", read_file(path), fixture.get_home());
    g_unlink(path.c_str());
}

TEST(FrontendThread, RadioServiceGetsAnEmptyVideoEntry)
{
    StreamingFixture fixture(1);
    Channel channel = make_channel(3, "Radio", T1_FREQUENCY, 103);
    FrontendThread thread(fixture.get_frontend(0), 5000);
    thread.start_recording(channel, "Morning show", false);
    const std::string path = recording_path(thread);
    EXPECT_EQ(0u, Glib::path_get_basename(path).find("Morning show - Radio - "));
    ASSERT_TRUE(wait_until([&] { return file_size(path) > 188 * 200; }, 5000));
    thread.stop_recording(channel);

    const std::vector<uint8_t> ts = read_file(path);
    g_unlink(path.c_str());
    const TsContents contents = decode_ts(ts);
    ASSERT_FALSE(contents.pmts.empty());
    const PsiProgram& program = contents.pmts.front();
    EXPECT_EQ(0x401, program.pcr_pid);
    ASSERT_EQ(2u, program.streams.size());
    EXPECT_EQ(0x02, program.streams[0].type);
    EXPECT_EQ(0, program.streams[0].pid);
    EXPECT_EQ(0x401, program.streams[1].pid);
    EXPECT_EQ((std::map<int, size_t>{{0x401, 0}}), count_lost_packets(ts));
}

TEST(FrontendThread, ManualAndScheduledRecordingsReplaceEachOtherByTheRules)
{
    StreamingFixture fixture(1);
    Channel a = make_channel(1, "A", T1_FREQUENCY, 101);
    Channel b = make_channel(2, "B", T1_FREQUENCY, 102);
    FrontendThread thread(fixture.get_frontend(0), 5000);
    std::vector<std::string> files;

    struct Step
    {
        const char* name;
        Channel* channel;
        bool scheduled;
        const char* expected;
    };
    const Step steps[] = {
        {"manual A", &a, false, "manual:A"},
        {"manual A again does nothing", &a, false, "manual:A"},
        {"manual B beside it", &b, false, "manual:A manual:B"},
        {"scheduled A replaces manual A", &a, true, "manual:B scheduled:A"},
        {"manual A beside scheduled A is ignored", &a, false, "manual:B scheduled:A"},
        {"scheduled A again does nothing", &a, true, "manual:B scheduled:A"},
    };
    const ChannelStream* scheduled_a = nullptr;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        thread.start_recording(*step.channel, "", step.scheduled);
        EXPECT_EQ(step.expected, describe_streams(thread));
        for (const auto& stream : thread.get_streams())
        {
            files.push_back(stream->get_filename());
            if (stream->get_type() == CHANNEL_STREAM_TYPE_SCHEDULED_RECORDING)
            {
                // The same stream stays in place once scheduled.
                EXPECT_TRUE(scheduled_a == nullptr || scheduled_a == stream.get());
                scheduled_a = stream.get();
            }
        }
    }
    thread.stop_recording(a);
    EXPECT_EQ("manual:B", describe_streams(thread));
    thread.stop_recording(b);
    EXPECT_EQ("", describe_streams(thread));
    for (const std::string& file : files)
    {
        g_unlink(file.c_str());
    }
}

TEST(FrontendThread, RecordingOnAnotherTransponderTakesTheTunerAndTheDisplayFollows)
{
    StreamingFixture fixture(1);
    Channel a = make_channel(1, "A", T1_FREQUENCY, 101);
    Channel other = make_channel(7, "Other", T2_FREQUENCY, 201);
    FrontendThread thread(fixture.get_frontend(0), 5000);
    std::vector<guint> followed;
    sigc::connection connection = signal_start_display.connect([&](guint id) { followed.push_back(id); });

    thread.start_display(a);
    thread.start_recording(other, "", true);
    connection.disconnect();
    EXPECT_EQ("scheduled:Other", describe_streams(thread));
    EXPECT_EQ(std::vector<guint>{7}, followed);
    EXPECT_EQ(T2_FREQUENCY, fixture.get_frontend(0).get_frontend_parameters().frequency);

    const std::string path = recording_path(thread);
    ASSERT_TRUE(wait_until([&] { return file_size(path) > 188 * 200; }, 5000));
    thread.stop_recording(other);
    const std::vector<uint8_t> ts = read_file(path);
    g_unlink(path.c_str());
    EXPECT_EQ((std::map<int, size_t>{{0x500, 0}, {0x501, 0}}), count_lost_packets(ts));
}

TEST(FrontendThread, StalledOrVanishedPlayerCostsTheRecordingNothing)
{
    StreamingFixture fixture(1);
    Channel channel = make_channel(1, "A", T1_FREQUENCY, 101);
    FrontendThread thread(fixture.get_frontend(0), 5000);
    thread.start_display(channel);
    thread.start_recording(channel, "", false);
    const std::string path = recording_path(thread);
    const ChannelStream* display = nullptr;
    for (const auto& stream : thread.get_streams())
    {
        display = stream->is_recording() ? display : stream.get();
    }
    ASSERT_NE(nullptr, display);

    {
        PipeReader reader(FrontendThread::get_fifo_path());
        ASSERT_TRUE(wait_until([&] { return reader.get_size() > 188 * 100; }, 5000));
        // A player that stops reading: the pipe fills and display packets go.
        reader.set_paused(true);
        ASSERT_TRUE(wait_until([&] { return display->get_output().get_dropped_packets() > 500; }, 5000));
        const size_t before = reader.get_size();
        reader.set_paused(false);
        ASSERT_TRUE(wait_until([&] { return reader.get_size() > before + 188 * 500; }, 5000));
        // The player goes away altogether.
    }
    const size_t recorded = file_size(path);
    ASSERT_TRUE(wait_until([&] { return file_size(path) > recorded + 188 * 1000; }, 5000));

    // A new player gets the tables first.
    PipeReader next(FrontendThread::get_fifo_path());
    ASSERT_TRUE(wait_until([&] { return next.get_size() > 188 * 10; }, 5000));
    const std::vector<uint8_t> fresh = next.get_data();
    EXPECT_EQ(0, ((fresh[1] << 8) | fresh[2]) & 0x1FFF);
    EXPECT_EQ(255, ((fresh[189] << 8) | fresh[190]) & 0x1FFF);

    thread.stop_recording(channel);
    thread.stop_display();
    const std::vector<uint8_t> ts = read_file(path);
    g_unlink(path.c_str());
    EXPECT_EQ((std::map<int, size_t>{{0x200, 0}, {0x201, 0}, {0x202, 0}, {0x203, 0}, {0x204, 0}}),
              count_lost_packets(ts));
}

TEST(FrontendThread, LockLossAndCorruptPacketsDoNotStopStreaming)
{
    StreamingFixture fixture(1);
    Channel channel = make_channel(1, "A", T1_FREQUENCY, 101);
    FrontendThread thread(fixture.get_frontend(0), 5000);
    thread.start_display(channel);
    PipeReader reader(FrontendThread::get_fifo_path());
    thread.start_recording(channel, "", false);
    const std::string path = recording_path(thread);
    ASSERT_TRUE(wait_until([&] { return file_size(path) > 188 * 200; }, 5000));

    struct Fault
    {
        const char* on;
        const char* off;
    };
    const Fault faults[] = {{"lock 0 off", "lock 0 on"}, {"corrupt 0 20", "corrupt 0 0"}, {"signal 0 0", "signal 0 52000"}};
    for (const Fault& fault : faults)
    {
        SCOPED_TRACE(fault.on);
        fixture.get_adapter().control(fault.on);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        fixture.get_adapter().control(fault.off);
        const size_t recorded = file_size(path);
        const size_t shown = reader.get_size();
        EXPECT_TRUE(wait_until([&] { return file_size(path) > recorded + 188 * 200; }, 5000));
        EXPECT_TRUE(wait_until([&] { return reader.get_size() > shown + 188 * 200; }, 5000));
    }
    thread.stop_recording(channel);
    thread.stop_display();
    g_unlink(path.c_str());
}

TEST(FrontendThread, FailedRequestLeavesTheRecordingRunning)
{
    StreamingFixture fixture(1);
    Channel channel = make_channel(1, "A", T1_FREQUENCY, 101);
    Channel missing = make_channel(9, "Missing", T1_FREQUENCY, 999);
    FrontendThread thread(fixture.get_frontend(0), 5000);
    thread.start_recording(channel, "", false);
    const std::string path = recording_path(thread);
    ASSERT_TRUE(wait_until([&] { return file_size(path) > 188 * 200; }, 5000));

    struct Request
    {
        const char* name;
        std::function<void()> action;
    };
    const Request requests[] = {
        {"display", [&] { thread.start_display(missing); }},
        {"manual recording", [&] { thread.start_recording(missing, "", false); }},
    };
    for (const Request& request : requests)
    {
        SCOPED_TRACE(request.name);
        EXPECT_THROW(request.action(), Exception);
        EXPECT_EQ("manual:A", describe_streams(thread));
        const size_t recorded = file_size(path);
        EXPECT_TRUE(wait_until([&] { return file_size(path) > recorded + 188 * 200; }, 5000));
    }
    thread.stop_recording(channel);
    const std::vector<uint8_t> ts = read_file(path);
    g_unlink(path.c_str());
    EXPECT_EQ((std::map<int, size_t>{{0x200, 0}, {0x201, 0}, {0x202, 0}, {0x203, 0}, {0x204, 0}}),
              count_lost_packets(ts));
}
