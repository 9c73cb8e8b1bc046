#include <functional>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "core/exception.h"
#include "tests/support/streaming_context.h"
#include "dvb/frontend.h"
#include "streaming/stream_manager.h"
#include "tests/streaming/service_mux.h"

namespace {

// Streams of every tuner, "|" between tuners.
std::string describe(const StreamManager& manager)
{
    static const char* names[] = {"display", "manual", "scheduled"};
    std::string text;
    for (const auto& thread : manager.get_frontend_threads())
    {
        text += text.empty() && &thread == &manager.get_frontend_threads().front() ? "" : "|";
        bool first = true;
        for (const auto& stream : thread->get_streams())
        {
            text += std::string(first ? "" : " ") + names[stream->get_type()] + ":" + stream->get_channel().name.raw();
            first = false;
        }
    }
    return text;
}

struct Step
{
    const char* name;
    std::function<void(StreamManager&)> action;
    const char* error; // nullptr: must succeed
    const char* streams;
    int record_toggle; // last record state emitted in the step; -1: none
};

class StreamManagerTest : public ::testing::Test
{
protected:
    StreamManagerTest()
        : a(make_channel(1, "A", T1_FREQUENCY, 101)), b(make_channel(2, "B", T1_FREQUENCY, 102)),
          c(make_channel(3, "C", T2_FREQUENCY, 201)), cable(make_channel(4, "Cable", T1_FREQUENCY, 101)),
          second(make_channel(5, "Second", T1_FREQUENCY, 101))
    {
        cable.transponder.frontend_type = FE_QAM;
        second.transponder.set_delivery_system(SYS_DVBT2);
    }

    void run_steps(StreamManager& manager, const std::vector<Step>& steps)
    {
        // The manager and its signal end with the test; the fixture outlives them.
        manager.signal_record_state().connect([this](bool active) { toggle = active ? 1 : 0; });
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.name);
            toggle = -1;
            try
            {
                step.action(manager);
                EXPECT_EQ(nullptr, step.error);
            }
            catch (const Exception& exception)
            {
                ASSERT_NE(nullptr, step.error) << exception.what();
                EXPECT_EQ(step.error, exception.what());
            }
            EXPECT_EQ(step.streams, describe(manager));
            EXPECT_EQ(step.record_toggle, toggle);
            remember_files(manager);
        }
    }

    void remember_files(const StreamManager& manager)
    {
        for (const auto& thread : manager.get_frontend_threads())
        {
            for (const auto& stream : thread->get_streams())
            {
                if (stream->is_recording())
                {
                    files.push_back(stream->get_filename());
                }
            }
        }
    }

    void TearDown() override
    {
        for (const std::string& file : files)
        {
            g_unlink(file.c_str());
        }
    }

    Channel a, b, c, cable, second;
    int toggle = -1;
    std::vector<std::string> files;
};

const char* NO_FRONTEND = "Failed to get available frontend";

}

TEST_F(StreamManagerTest, OneTunerSharesItsTransponderAndNeverLeavesARecording)
{
    StreamingFixture fixture(1);
    OwnStreamingContext streaming;
    StreamManager manager;
    manager.create(fixture.get_device_manager().get_frontends(), streaming.context);
    manager.start();
    EXPECT_FALSE(manager.has_display_stream());
    EXPECT_THROW(manager.get_display_stream(), Exception);

    run_steps(manager, {
        {"show A", [&](StreamManager& m) { m.start_display(a); }, nullptr, "display:A", 0},
        {"show B on the same transponder", [&](StreamManager& m) { m.start_display(b); }, nullptr, "display:B", 0},
        {"show C elsewhere: retuned", [&](StreamManager& m) { m.start_display(c); }, nullptr, "display:C", 0},
        {"record A elsewhere: tuner not idle", [&](StreamManager& m) { m.start_recording(a); }, NO_FRONTEND,
         "display:C", -1},
        {"record C itself", [&](StreamManager& m) { m.start_recording(c); }, nullptr, "display:C manual:C", 1},
        {"record C again: nothing", [&](StreamManager& m) { m.start_recording(c); }, nullptr, "display:C manual:C", -1},
        {"show A elsewhere while recording", [&](StreamManager& m) { m.start_display(a); }, NO_FRONTEND,
         "display:C manual:C", -1},
        {"stop display", [&](StreamManager& m) { m.stop_display(); }, nullptr, "manual:C", -1},
        {"show B elsewhere while recording", [&](StreamManager& m) { m.start_display(b); }, NO_FRONTEND, "manual:C",
         -1},
        {"show C beside its recording", [&](StreamManager& m) { m.start_display(c); }, nullptr, "manual:C display:C", 1},
        {"stop recording C", [&](StreamManager& m) { m.stop_recording(c); }, nullptr, "display:C", 0},
        {"cable channel on a DVB-T tuner", [&](StreamManager& m) { m.start_display(cable); }, NO_FRONTEND,
         "display:C", -1},
        {"record cable channel", [&](StreamManager& m) { m.start_recording(cable); }, NO_FRONTEND, "display:C", -1},
        {"DVB-T2 channel on a DVB-T tuner", [&](StreamManager& m) { m.start_display(second); },
         "This tuner cannot receive DVB-T2", "display:C", -1},
        {"record DVB-T2 channel", [&](StreamManager& m) { m.start_recording(second); },
         "This tuner cannot receive DVB-T2", "display:C", -1},
    });
    EXPECT_TRUE(manager.has_display_stream());
    EXPECT_EQ(&c, &manager.get_display_channel());
    EXPECT_FALSE(manager.is_recording());
}

TEST_F(StreamManagerTest, TwoTunersSplitDisplayAndRecording)
{
    StreamingFixture fixture(2);
    OwnStreamingContext streaming;
    StreamManager manager;
    manager.create(fixture.get_device_manager().get_frontends(), streaming.context);
    manager.start();
    const Glib::ustring second = fixture.get_frontend(1).get_path();

    run_steps(manager, {
        {"show A", [&](StreamManager& m) { m.start_display(a); }, nullptr, "display:A|", 0},
        {"record C takes the idle tuner", [&](StreamManager& m) { m.start_recording(c); }, nullptr, "display:A|manual:C",
         0},
        {"record B joins the display's transponder", [&](StreamManager& m) { m.start_recording(b); }, nullptr,
         "display:A manual:B|manual:C", 0},
        {"show C moves to the recording tuner", [&](StreamManager& m) { m.start_display(c); }, nullptr,
         "manual:B|manual:C display:C", 1},
        {"scheduled A on the second tuner retunes it and the display follows nowhere",
         [&](StreamManager& m) { m.start_recording_on(second, a, "News"); }, nullptr, "manual:B|scheduled:A", -1},
        {"scheduled recording on a missing tuner",
         [&](StreamManager& m) { m.start_recording_on("/dev/dvb/adapter9/frontend0", a, ""); },
         "Failed to find frontend '/dev/dvb/adapter9/frontend0' for scheduled recording", "manual:B|scheduled:A", -1},
        {"show B beside its recording", [&](StreamManager& m) { m.start_display(b); }, nullptr,
         "manual:B display:B|scheduled:A", 1},
        {"stop recording B", [&](StreamManager& m) { m.stop_recording(b); }, nullptr, "display:B|scheduled:A", 0},
    });
    EXPECT_TRUE(manager.is_recording());
    EXPECT_TRUE(manager.is_recording(a));
    EXPECT_FALSE(manager.is_recording(b));
}

TEST_F(StreamManagerTest, DisplayFollowsARecordingThatTakesItsTuner)
{
    StreamingFixture fixture(1);
    OwnStreamingContext streaming;
    StreamManager manager;
    manager.create(fixture.get_device_manager().get_frontends(), streaming.context);
    manager.start();
    const Glib::ustring tuner = fixture.get_frontend(0).get_path();
    // What the main window does with the news.
    streaming.events.signal_event().connect([&](const CoreEvent& event) {
        for (Channel* channel : {&a, &b, &c})
        {
            if (event.kind == EventKind::DISPLAY_REQUESTED && channel->channel_id == event.channel_id)
            {
                manager.start_display(*channel);
            }
        }
    });

    run_steps(manager, {
        {"show A", [&](StreamManager& m) { m.start_display(a); }, nullptr, "display:A", 0},
        {"scheduled C elsewhere takes the tuner, the display follows",
         [&](StreamManager& m) {
             m.start_recording_on(tuner, c, "Film");
             streaming.events.deliver();
         }, nullptr, "scheduled:C display:C", 1},
    });
    EXPECT_EQ(&c, &manager.get_display_channel());
    ASSERT_TRUE(streaming.settle(manager));
    EXPECT_EQ(T2_FREQUENCY, fixture.get_frontend(0).get_frontend_parameters().frequency);
}

// A stop asked for while a set-up waits for the tuner's lock returns at
// once; what is to follow runs on the GUI thread with the news that the
// threads have ended, in order, a start asked for meanwhile among it.
TEST_F(StreamManagerTest, StopReturnsWhileASetUpWaitsForTheLockAndWhatFollowsComesWithTheNews)
{
    StreamingFixture fixture(1, {{"lock_delay_ms", "1500"}});
    OwnStreamingContext streaming;
    StreamManager manager;
    manager.create(fixture.get_device_manager().get_frontends(), streaming.context);
    manager.start();
    manager.start_display(c);
    const FrontendThread& thread = *manager.get_frontend_threads().front();
    ASSERT_TRUE(thread.is_setting_up());

    std::vector<std::string> followed;
    manager.stop([&] {
        followed.push_back("stopped");
        EXPECT_TRUE(thread.is_terminated());
    });
    // A join would have waited for the lock and the end of the set-up.
    EXPECT_TRUE(thread.is_setting_up());
    EXPECT_TRUE(manager.is_stopping());
    EXPECT_TRUE(followed.empty());
    try
    {
        manager.start_display(a);
        ADD_FAILURE() << "a display was set up while the threads were stopping";
    }
    catch (const Exception& exception)
    {
        EXPECT_EQ("The tuners are stopping", exception.what());
    }
    manager.start();
    manager.stop([&] { followed.push_back("stopped again"); });
    manager.when_stopped([&] { followed.push_back("when stopped"); });

    ASSERT_TRUE(wait_until([&] {
        streaming.events.deliver();
        return followed.size() == 3;
    }, 20000));
    // What waited for the first stop, then the second, after the start.
    EXPECT_EQ((std::vector<std::string>{"stopped", "when stopped", "stopped again"}), followed);
    EXPECT_FALSE(manager.is_stopping());
    manager.when_stopped([&] { followed.push_back("at once"); });
    EXPECT_EQ("at once", followed.back());
}
