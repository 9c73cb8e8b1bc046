#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <sys/resource.h>

#include "core/exception.h"
#include "dvb/frontend.h"
#include "streaming/frontend_thread.h"
#include "tests/streaming/service_mux.h"
#include "tests/streaming/ts_check.h"
#include "tests/support/log_capture.h"
#include "tests/support/streaming_context.h"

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

// Shows one channel to a player reading the pipe and records another (or
// the same); returns the player, path the recording's file.
std::unique_ptr<PipeReader> show_and_record(FrontendThread& thread, Channel& shown, Channel& recorded,
                                            std::string& path)
{
    thread.start_display(shown);
    std::unique_ptr<PipeReader> reader(new PipeReader(FrontendThread::get_fifo_path()));
    thread.start_recording(recorded, "", false);
    path = recording_path(thread);
    return reader;
}

// The channel shown to a player that reads the pipe, once it gets packets.
std::unique_ptr<PipeReader> show(FrontendThread& thread, OwnStreamingContext& streaming, Channel& channel)
{
    thread.start_display(channel);
    EXPECT_TRUE(streaming.settle(thread));
    std::unique_ptr<PipeReader> reader(new PipeReader(FrontendThread::get_fifo_path()));
    EXPECT_TRUE(wait_until([&] { return reader->get_size() > 188 * 200; }, 5000));
    return reader;
}

double process_cpu_seconds()
{
    struct timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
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
    OwnStreamingContext streaming;
    FrontendThread thread(fixture.get_frontend(0), streaming.context);

    std::unique_ptr<PipeReader> shown = show(thread, streaming, channel);
    PipeReader& reader = *shown;
    EXPECT_EQ(T1_FREQUENCY, fixture.get_frontend(0).get_frontend_parameters().frequency);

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

// The per-stream PID filter: with two services of one multiplex running at
// once, neither output carries a packet of the other.
TEST(FrontendThread, TwoServicesOfOneTransponderEachGetOnlyTheirOwnPackets)
{
    StreamingFixture fixture(1);
    Channel first = make_channel(1, "First", T1_FREQUENCY, 101);
    Channel second = make_channel(2, "Second", T1_FREQUENCY, 102);
    OwnStreamingContext streaming;
    FrontendThread thread(fixture.get_frontend(0), streaming.context);
    std::string path;
    std::unique_ptr<PipeReader> reader = show_and_record(thread, first, second, path);
    ASSERT_TRUE(wait_until([&] { return file_size(path) > 188 * 1000 && reader->get_size() > 188 * 1000; }, 5000));
    thread.stop_recording(second);
    thread.stop_display();
    reader->close();

    struct Output
    {
        const char* name;
        std::vector<uint8_t> ts;
        std::set<int> pids;
        std::map<int, size_t> lost;
    };
    const Output outputs[] = {
        {"display of 101", reader->get_data(), {0x00, 0xFF, 0x200, 0x201, 0x202, 0x203, 0x204},
         {{0x200, 0}, {0x201, 0}, {0x202, 0}, {0x203, 0}, {0x204, 0}}},
        {"recording of 102", read_file(path), {0x00, 0xFF, 0x300, 0x301}, {{0x300, 0}, {0x301, 0}}},
    };
    g_unlink(path.c_str());
    for (const Output& output : outputs)
    {
        SCOPED_TRACE(output.name);
        std::set<int> pids;
        for (const auto& entry : decode_ts(output.ts).packets_per_pid)
        {
            pids.insert(entry.first);
        }
        EXPECT_EQ(output.pids, pids);
        EXPECT_EQ(output.lost, count_lost_packets(output.ts));
    }
}

// A regional switch: the broadcast PMT of the recorded service changes its
// version and moves the audio to another PID while the recording runs.
TEST(FrontendThread, NewPmtVersionIsFollowedWhileRecording)
{
    VirtualAdapterConfig config;
    config.add_adapter("DVB-T");
    config.add_transponder("T1", "0", T1_FREQUENCY, "t1.ts", {{"lock_delay_ms", "0"}, {"bit_rate", "4000000"}});
    StreamingFixture fixture(config, {{"t1.ts", make_t1_mux(160)}, {"regional.ts", make_t1_regional_mux(160)}});
    Channel channel = make_channel(1, "A", T1_FREQUENCY, 101);
    OwnStreamingContext streaming;
    FrontendThread thread(fixture.get_frontend(0), streaming.context);
    LogCapture log;
    thread.start_recording(channel, "", false);
    const std::string path = recording_path(thread);
    ASSERT_TRUE(wait_until([&] { return file_size(path) > 188 * 500; }, 5000));
    const size_t switched_at = file_size(path);
    fixture.get_adapter().control("switch T1 regional.ts");
    ASSERT_TRUE(wait_until([&] { return file_size(path) > switched_at + 188 * 1500; }, 5000));
    thread.stop_recording(channel);
    const std::vector<uint8_t> ts = read_file(path);
    g_unlink(path.c_str());

    EXPECT_EQ(1, log.count_containing("PMT of 'A' changed from version 0 to 1: now PCR 0x200 audio 0x211 "));
    const TsContents contents = decode_ts(ts);
    ASSERT_FALSE(contents.pmts.empty());
    const PsiProgram& first = contents.pmts.front();
    const PsiProgram& last = contents.pmts.back();
    EXPECT_EQ(0, first.version);
    EXPECT_EQ(1, last.version);
    ASSERT_EQ(first.streams.size(), last.streams.size());
    EXPECT_EQ(0x201, first.streams[1].pid);
    EXPECT_EQ(0x211, last.streams[1].pid);
    EXPECT_EQ(0, contents.psi_continuity_errors);
    EXPECT_GT(contents.packets_per_pid.at(0x211), 100u);
    // The old audio stops where the new one starts, and nothing of the new
    // one is lost after its first packet.
    size_t last_old = 0;
    size_t first_new = ts.size();
    for (size_t offset = 0; offset + 188 <= ts.size(); offset += 188)
    {
        const int pid = ((ts[offset + 1] << 8) | ts[offset + 2]) & 0x1FFF;
        last_old = pid == 0x201 ? offset : last_old;
        first_new = pid == 0x211 ? std::min(first_new, offset) : first_new;
    }
    EXPECT_LT(last_old, first_new);
    EXPECT_EQ(0u, count_lost_packets(ts).at(0x211));
}

TEST(FrontendThread, RadioServiceGetsAnEmptyVideoEntry)
{
    StreamingFixture fixture(1);
    Channel channel = make_channel(3, "Radio", T1_FREQUENCY, 103);
    OwnStreamingContext streaming;
    FrontendThread thread(fixture.get_frontend(0), streaming.context);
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
    OwnStreamingContext streaming;
    FrontendThread thread(fixture.get_frontend(0), streaming.context);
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
    OwnStreamingContext streaming;
    FrontendThread thread(fixture.get_frontend(0), streaming.context);
    std::vector<guint> followed;
    streaming.events.signal_event().connect([&](const CoreEvent& event) {
        if (event.kind == EventKind::DISPLAY_REQUESTED)
        {
            followed.push_back(event.channel_id);
        }
    });

    thread.start_display(a);
    thread.start_recording(other, "", true);
    ASSERT_TRUE(streaming.settle(thread));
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
    OwnStreamingContext streaming;
    FrontendThread thread(fixture.get_frontend(0), streaming.context);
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

// Each fault for a while, then none: what it must cost, and no more.
TEST(FrontendThread, LockLossAndCorruptPacketsDoNotStopStreaming)
{
    StreamingFixture fixture(1);
    Channel channel = make_channel(1, "A", T1_FREQUENCY, 101);
    OwnStreamingContext streaming;
    FrontendThread thread(fixture.get_frontend(0), streaming.context);
    std::string path;
    std::unique_ptr<PipeReader> reader = show_and_record(thread, channel, channel, path);
    const ChannelStream* recording = nullptr;
    for (const auto& stream : thread.get_streams())
    {
        recording = stream->is_recording() ? stream.get() : recording;
    }
    ASSERT_TRUE(wait_until([&] { return file_size(path) > 188 * 200; }, 5000));

    struct Fault
    {
        const char* on;
        const char* off;
        bool stalls;  // nothing arrives while it lasts
        bool damages; // damaged packets pass through to the outputs
        const char* logged_on;
        const char* logged_off;
    };
    const Fault faults[] = {
        {"lock 0 off", "lock 0 on", true, false, "Lock lost (", "Lock regained ("},
        {"corrupt 0 20", "corrupt 0 0", false, true, nullptr, nullptr},
        {"signal 0 0", "signal 0 52000", false, false, nullptr, nullptr},
    };
    // Byte ranges of the recording in which the lock was off, and a little
    // after, until the first packets of every PID came back.
    size_t window_start = 0;
    size_t window_end = 0;
    for (const Fault& fault : faults)
    {
        SCOPED_TRACE(fault.on);
        LogCapture log;
        const size_t errors_before = recording->get_health().get_continuity_errors();
        const size_t before = file_size(path);
        fixture.get_adapter().control(fault.on);
        // Long enough for what was on its way to be written.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const size_t during = file_size(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const size_t late = file_size(path);
        fixture.get_adapter().control(fault.off);
        const size_t recorded = file_size(path);
        const size_t shown = reader->get_size();
        EXPECT_TRUE(wait_until([&] { return file_size(path) > recorded + 188 * 400; }, 5000));
        EXPECT_TRUE(wait_until([&] { return reader->get_size() > shown + 188 * 200; }, 5000));
        EXPECT_EQ(fault.stalls, late == during) << during << " then " << late;
        // A lost lock shows in the counters too, as on a kernel adapter: the
        // air went on meanwhile (unless a multiple of 16 packets went by).
        if (!fault.stalls)
        {
            EXPECT_EQ(fault.damages, recording->get_health().get_continuity_errors() > errors_before);
        }
        if (fault.stalls)
        {
            window_start = before;
            window_end = file_size(path);
        }
        EXPECT_EQ(fault.logged_on ? 1 : 0, log.count_containing(fault.logged_on ? fault.logged_on : "Lock lost"));
        EXPECT_EQ(fault.logged_off ? 1 : 0, log.count_containing(fault.logged_off ? fault.logged_off : "Lock regained"));
    }
    // The recording's health goes to the log as it ends.
    LogCapture end;
    const std::string health =
        "Recording of 'A' ended: " + std::to_string(recording->get_health().get_continuity_errors()) +
        " continuity errors";
    thread.stop_recording(channel);
    EXPECT_EQ(1, end.count_containing(health)) << end.text();
    thread.stop_display();

    const SequenceCheck check = check_sequences(read_file(path));
    g_unlink(path.c_str());
    EXPECT_GT(check.damaged, 0u);
    for (const SequenceGap& gap : check.gaps)
    {
        EXPECT_TRUE(gap.offset >= window_start && gap.offset <= window_end)
            << "PID 0x" << std::hex << gap.pid << std::dec << " lost " << gap.missing << " packets before byte "
            << gap.offset << ", outside the lock loss (" << window_start << " to " << window_end << ")";
    }
}

// A request returns while the tuner still waits for its lock; the set-up
// and its result come from the frontend thread, the end with its health.
TEST(FrontendThread, RequestsReturnBeforeTheTunerLocksAndTheResultsComeAsNews)
{
    StreamingFixture fixture(1, {{"lock_delay_ms", "1500"}});
    Channel channel = make_channel(1, "A", T1_FREQUENCY, 101);
    OwnStreamingContext streaming;
    FrontendThread thread(fixture.get_frontend(0), streaming.context);
    std::vector<CoreEvent> news;
    streaming.events.signal_event().connect([&](const CoreEvent& event) { news.push_back(event); });

    thread.start_recording(channel, "", false);
    EXPECT_TRUE(thread.is_setting_up()) << "the request waited for the tuner";
    EXPECT_EQ("manual:A", describe_streams(thread));
    ASSERT_TRUE(streaming.settle(thread));
    const std::string path = recording_path(thread);
    ASSERT_EQ(1u, news.size());
    EXPECT_EQ(EventKind::RECORDING_STARTED, news[0].kind);
    EXPECT_EQ(path, news[0].text.raw());
    EXPECT_EQ(fixture.get_frontend(0).get_path(), news[0].device);
    ASSERT_TRUE(wait_until([&] { return file_size(path) > 188 * 200; }, 5000));

    thread.stop_recording(channel);
    streaming.events.deliver();
    ASSERT_EQ(2u, news.size());
    EXPECT_EQ(EventKind::RECORDING_ENDED, news[1].kind);
    EXPECT_EQ(1u, news[1].channel_id);
    EXPECT_EQ(file_size(path), news[1].health.bytes_written);
    EXPECT_EQ(0u, news[1].health.continuity_errors);
    EXPECT_EQ(0u, news[1].health.dropped_packets);
    g_unlink(path.c_str());
}

TEST(FrontendThread, FailedRequestLeavesTheRecordingRunning)
{
    StreamingFixture fixture(1);
    Channel channel = make_channel(1, "A", T1_FREQUENCY, 101);
    Channel missing = make_channel(9, "Missing", T1_FREQUENCY, 999);
    OwnStreamingContext streaming;
    FrontendThread thread(fixture.get_frontend(0), streaming.context);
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
    std::vector<std::string> failures;
    streaming.events.signal_event().connect([&](const CoreEvent& event) {
        if (event.kind == EventKind::DISPLAY_FAILED || event.kind == EventKind::RECORDING_FAILED)
        {
            failures.push_back(event.text.raw());
        }
    });
    for (const Request& request : requests)
    {
        SCOPED_TRACE(request.name);
        failures.clear();
        request.action();
        ASSERT_TRUE(streaming.settle(thread));
        EXPECT_EQ(std::vector<std::string>{"Failed to find Program Map PID for service"}, failures);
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

// A tuner unplugged while it shows and records a channel, then plugged in
// again: said once each way, the recording ended with its file kept, no
// busy loop meanwhile, and the display picked up again.
TEST(FrontendThread, TunerThatGoesAwayEndsItsRecordingsQuietlyAndIsTakenBackWhenItReturns)
{
    // Streaming, or silent already: a poll that is never woken must not hide the loss.
    const struct
    {
        const char* first;
        const char* logged;
    } ways[] = {{nullptr, nullptr}, {"lock 0 off", "Lock lost ("}};
    for (const auto& going : ways)
    {
        SCOPED_TRACE(going.first != nullptr ? going.first : "streaming");
        StreamingFixture fixture(1);
        Channel channel = make_channel(1, "A", T1_FREQUENCY, 101);
        Channel other = make_channel(2, "B", T1_FREQUENCY, 102);
        OwnStreamingContext streaming;
        FrontendThread thread(fixture.get_frontend(0), streaming.context);
        std::vector<CoreEvent> news;
        streaming.events.signal_event().connect([&](const CoreEvent& event) {
            // The lock watch's news of the signal may come first; it has no text.
            if (!((event.kind == EventKind::TUNER_LOST || event.kind == EventKind::TUNER_REGAINED) && event.text.empty()))
            {
                news.push_back(event);
            }
        });
        auto heard = [&](EventKind kind) {
            streaming.events.deliver();
            return std::any_of(news.begin(), news.end(), [kind](const CoreEvent& event) { return event.kind == kind; });
        };
        std::string path;
        std::unique_ptr<PipeReader> reader = show_and_record(thread, channel, channel, path);
        ASSERT_TRUE(streaming.settle(thread));
        ASSERT_TRUE(wait_until([&] { return file_size(path) > 188 * 200 && reader->get_size() > 188 * 200; }, 5000));
        news.clear();
        const std::string gone = "Tuner 'Quiva Virtual DVB-T 0 (DVB-T)' is gone";
        const Glib::ustring device = fixture.get_frontend(0).get_path();

        LogCapture log;
        if (going.first != nullptr)
        {
            fixture.get_adapter().control(going.first);
            ASSERT_TRUE(wait_until([&] { return log.count_containing(going.logged) == 1; }, 5000)) << log.text();
        }
        fixture.get_adapter().vanish();
        ASSERT_TRUE(wait_until([&] { return heard(EventKind::RECORDING_FAILED); }, 5000));
        ASSERT_EQ(2u, news.size());
        EXPECT_EQ(EventKind::TUNER_LOST, news[0].kind);
        EXPECT_EQ(gone, news[0].text.raw());
        EXPECT_EQ(device, news[0].device);
        EXPECT_EQ(1u, news[1].channel_id);
        EXPECT_EQ(gone + "; what was recorded until then is kept in '" + path + "'", news[1].text.raw());
        EXPECT_GT(news[1].health.bytes_written, 188u * 200);
        EXPECT_EQ(file_size(path), news[1].health.bytes_written);
        EXPECT_EQ("display:A", describe_streams(thread)) << "the recording ends, the display waits";

        // Asked for while the tuner is away, a recording fails at once.
        thread.start_recording(other, "", false);
        ASSERT_TRUE(wait_until([&] { return heard(EventKind::RECORDING_FAILED) && news.size() == 3; }, 5000));
        EXPECT_EQ(gone, news[2].text.raw());
        EXPECT_EQ("display:A", describe_streams(thread));

        {
            // Away for a while: next to no work and not a line of log.
            LogCapture quiet;
            const double cpu_before = process_cpu_seconds();
            std::this_thread::sleep_for(std::chrono::seconds(2));
            EXPECT_LT(process_cpu_seconds() - cpu_before, 0.3);
            EXPECT_EQ("", quiet.text());
        }

        fixture.get_adapter().reappear();
        ASSERT_TRUE(wait_until([&] { return heard(EventKind::DISPLAY_STARTED); }, 15000));
        ASSERT_EQ(5u, news.size());
        EXPECT_EQ(EventKind::TUNER_REGAINED, news[3].kind);
        EXPECT_EQ("Tuner 'Quiva Virtual DVB-T 0 (DVB-T)' is back", news[3].text.raw());
        EXPECT_EQ(device, news[3].device);
        EXPECT_EQ(1u, news[4].channel_id);
        const size_t shown = reader->get_size();
        EXPECT_TRUE(wait_until([&] { return reader->get_size() > shown + 188 * 200; }, 5000));
        EXPECT_EQ(1, log.count_containing("Tuner 'Quiva Virtual DVB-T 0 (DVB-T)' is gone (")) << log.text();
        EXPECT_EQ(1, log.count_containing("Tuner 'Quiva Virtual DVB-T 0 (DVB-T)' is back (")) << log.text();
        EXPECT_EQ(news[1].health.bytes_written, file_size(path)) << "the recording's file stays as it was";

        thread.stop_display();
        reader->close();
        g_unlink(path.c_str());
    }
}

namespace {

// Where this process's recordings go when no folder is set: the videos
// folder of a user-dirs file of its own (GLib reads it once asked again), so
// the shared settings of the tests beside it stay as they are. Call before
// anything of GLib asks for the configuration folder.
void set_videos_folder(const std::string& home, const std::string& folder)
{
    const std::string config = home + "/config";
    g_mkdir_with_parents(config.c_str(), 0700);
    g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
    Glib::file_set_contents(config + "/user-dirs.dirs", "XDG_VIDEOS_DIR=\"" + folder + "\"\n");
    g_reload_user_special_dirs_cache();
}

}

// A recording whose file cannot be made is refused at once, with the reason,
// and takes nothing away: not the display on another transponder.
TEST(FrontendThread, RecordingThatCannotBeCreatedIsRefusedAndTheDisplayStays)
{
    char home[] = "/tmp/quiva-unwritable-XXXXXX";
    ASSERT_NE(nullptr, g_mkdtemp(home));
    const std::string plain_file = std::string(home) + "/plain-file";
    Glib::file_set_contents(plain_file, "");
    set_videos_folder(home, plain_file);
    StreamingFixture fixture(1);
    Channel a = make_channel(1, "A", T1_FREQUENCY, 101);
    Channel other = make_channel(7, "Other", T2_FREQUENCY, 201);
    OwnStreamingContext streaming;
    FrontendThread thread(fixture.get_frontend(0), streaming.context);
    std::vector<CoreEvent> failures;
    streaming.events.signal_event().connect([&](const CoreEvent& event) {
        if (event.kind == EventKind::RECORDING_FAILED)
        {
            failures.push_back(event);
        }
    });

    thread.start_display(a);
    ASSERT_TRUE(streaming.settle(thread));
    for (bool scheduled : {false, true})
    {
        SCOPED_TRACE(scheduled ? "scheduled" : "manual");
        failures.clear();
        thread.start_recording(other, "News", scheduled);
        EXPECT_EQ("display:A", describe_streams(thread));
        ASSERT_TRUE(streaming.settle(thread));
        ASSERT_EQ(1u, failures.size());
        EXPECT_EQ("The recording folder '" + plain_file + "' is not a folder", failures[0].text.raw());
        EXPECT_EQ(7u, failures[0].channel_id);
        EXPECT_EQ(fixture.get_frontend(0).get_path(), failures[0].device);
        EXPECT_EQ("display:A", describe_streams(thread));
    }
    EXPECT_EQ(T1_FREQUENCY, fixture.get_frontend(0).get_frontend_parameters().frequency);
    thread.stop_display();
    g_unlink(plain_file.c_str());
}

// A disk that fills mid-recording (here the file size limit, which the
// frontend thread meets as EFBIG): the recording ends, says so with what it
// kept, and the file holds whole packets with none missing up to its end.
TEST(FrontendThread, RecordingThatStopsBeingWritableEndsAndKeepsWhatItWrote)
{
    char home[] = "/tmp/quiva-full-disk-XXXXXX";
    ASSERT_NE(nullptr, g_mkdtemp(home));
    set_videos_folder(home, home);
    StreamingFixture fixture(1);
    Channel channel = make_channel(1, "A", T1_FREQUENCY, 101);
    OwnStreamingContext streaming;
    FrontendThread thread(fixture.get_frontend(0), streaming.context);
    std::vector<CoreEvent> failures;
    streaming.events.signal_event().connect([&](const CoreEvent& event) {
        if (event.kind == EventKind::RECORDING_FAILED || event.kind == EventKind::RECORDING_ENDED)
        {
            failures.push_back(event);
        }
    });
    thread.start_recording(channel, "", false);
    ASSERT_TRUE(streaming.settle(thread));
    const std::string path = recording_path(thread);
    ASSERT_EQ(std::string(home), Glib::path_get_dirname(path));
    ASSERT_TRUE(wait_until([&] { return file_size(path) > 188 * 200; }, 5000));

    struct rlimit saved = {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limit = saved;
    limit.rlim_cur = file_size(path) + 188 * 500 + 100;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
    const bool ended = wait_until(
        [&] {
            streaming.events.deliver();
            return !failures.empty();
        },
        10000);
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(ended);
    ASSERT_EQ(1u, failures.size());
    EXPECT_EQ(EventKind::RECORDING_FAILED, failures[0].kind);
    const std::string text = failures[0].text.raw();
    EXPECT_EQ(0u, text.find("File too large; the ")) << text;
    EXPECT_NE(std::string::npos, text.find(" recorded until then are kept in '" + path + "'")) << text;
    EXPECT_EQ("", describe_streams(thread)) << "the failed recording is gone";

    const std::vector<uint8_t> ts = read_file(path);
    EXPECT_EQ(0u, ts.size() % 188);
    EXPECT_LE(ts.size(), limit.rlim_cur);
    EXPECT_GT(ts.size() + 188, limit.rlim_cur) << "the file holds all it could take";
    EXPECT_EQ((std::map<int, size_t>{{0x200, 0}, {0x201, 0}, {0x202, 0}, {0x203, 0}, {0x204, 0}}),
              count_lost_packets(ts));
    g_unlink(path.c_str());
}

// A recording asked for from a moment the display's live buffer holds: it
// begins with what the display carried then, and goes on live with no
// packet of the service lost or repeated at the join.
TEST(FrontendThread, RecordingFromEarlierBeginsInTheDisplaysBufferAndJoinsLive)
{
    StreamingFixture fixture(1);
    Channel channel = make_channel(1, "A", T1_FREQUENCY, 101);
    OwnStreamingContext streaming;
    FrontendThread thread(fixture.get_frontend(0), streaming.context);
    std::unique_ptr<PipeReader> shown_stream = show(thread, streaming, channel);
    PipeReader& reader = *shown_stream;
    g_usleep(3 * G_USEC_PER_SEC);

    const size_t shown_at_request = reader.get_size();
    // Whole seconds: at most two before now, after the player came.
    thread.start_recording(channel, "", false, time(nullptr) - 1);
    const std::string path = recording_path(thread);
    const CatchUpStart* start = thread.get_streams().back()->get_catch_up_start();
    ASSERT_NE(nullptr, start);
    EXPECT_TRUE(start->from_programme_start);
    ASSERT_TRUE(streaming.settle(thread));
    const size_t recorded_at_start = file_size(path);
    ASSERT_TRUE(wait_until([&] { return file_size(path) > recorded_at_start + 188 * 500; }, 5000));
    thread.stop_recording(channel);
    thread.stop_display();
    reader.close();

    const std::vector<uint8_t> ts = read_file(path);
    EXPECT_EQ((std::map<int, size_t>{{0x200, 0}, {0x201, 0}, {0x202, 0}, {0x203, 0}, {0x204, 0}}),
              count_lost_packets(ts));
    // Past the recording's own tables, the packets shown a second or two before the request.
    ASSERT_GT(ts.size(), 188u * 24);
    const std::vector<uint8_t>& shown = reader.get_data();
    const auto found = std::search(shown.begin(), shown.end(), ts.begin() + 188 * 4, ts.begin() + 188 * 24);
    ASSERT_NE(shown.end(), found) << "the recording's beginning is not among the packets shown";
    EXPECT_LT(static_cast<size_t>(found - shown.begin()) + 188 * 100, shown_at_request);
    g_unlink(path.c_str());
}
