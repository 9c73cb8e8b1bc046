/*
 * Drives a StatusIcon on a real Core whose channels come from a virtual tuner, and checks its
 * tooltip, icon name and visibility in turn: idle, one channel shown while another records, idle
 * again, and idle with an unread problem. The icon takes its state from the core, so the test
 * changes streams or settings first and then calls update(). The problem goes another way, as an
 * event that is posted and delivered, with the tooltip read straight after. All of it works in a
 * temporary folder that is removed at the end.
 */
#include "core/common.h"
#include "managers/core.h"
#include "tests/support/child_process.h"
#include "tests/support/sample_tuner.h"
#include "ui/actions.h"
#include "ui/status_icon.h"
#include "ui/ui_file.h"

#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <memory>
#include <regex>

// The notification-area icon over the real streams of a virtual tuner.

TEST(StatusIcon, TellsWhatEveryTunerDoesAndShowsWhenRecording)
{
    // mkdtemp() replaces the six X in place, so it needs the string's own writable buffer.
    std::string folder = Glib::build_filename(Glib::get_tmp_dir(), "quiva-icon-XXXXXX");
    ASSERT_NE(nullptr, mkdtemp(&folder[0]));
    setenv("HOME", folder.c_str(), 1);
    SampleTuner tuner(folder, 4);
    std::vector<Channel>& channels = tuner.get_channels();
    // One channel is displayed and a different one recorded, so that the tooltip has a line for
    // each.
    ASSERT_GE(channels.size(), 2u);

    // Gtk::Main takes argc and argv by reference, hence the named variables; the array ends with a
    // null pointer as a real argv does.
    int argc = 1;
    char name[] = "test_ui";
    char* args[] = {name, nullptr};
    char** argv = args;
    Gtk::Main kit(argc, argv);
    Core core(Options(), folder + "/quiva.db");
    ASSERT_TRUE(core.initialise_database({}));
    core.start();
    Configuration& configuration = core.get_configuration();
    configuration.set_boolean("display_status_icon", false);
    StreamManager& streams = core.get_stream_manager();

    std::unique_ptr<Actions> actions;
    load_ui_file(QUIVA_SOURCE_DIR "/glade/quiva.ui",
                 [&actions](const Glib::RefPtr<Gtk::Builder>& loaded) { actions.reset(new Actions(loaded)); });
    StatusIcon icon(core, *actions);
    icon.update();
    EXPECT_EQ("Quiva is idle", icon.get_icon()->get_tooltip_text());
    EXPECT_EQ("quiva", icon.get_icon()->get_icon_name());
    EXPECT_FALSE(icon.get_icon()->get_visible());

    streams.start_display(channels[0]);
    streams.start_recording(channels[1]);
    configuration.set_boolean("display_status_icon", true);
    icon.update();
    const Glib::ustring tooltip = icon.get_icon()->get_tooltip_text();
    // regex_match() must cover the whole text and [^\n]* cannot cross a line, so exactly two lines
    // pass, the display before the recording.
    EXPECT_TRUE(std::regex_match(std::string(tooltip), std::regex("Now showing: [^\n]*\nRecording: [^\n]*")))
        << tooltip;
    EXPECT_EQ("quiva-recording", icon.get_icon()->get_icon_name());
    EXPECT_TRUE(icon.get_icon()->get_visible());

    // Settings are shared with the tests beside this one: the recording goes
    // where theirs go, and is removed here.
    std::string recording;
    for (const std::unique_ptr<FrontendThread>& thread : streams.get_frontend_threads())
    {
        for (const std::shared_ptr<ChannelStream>& stream : thread->get_streams())
        {
            if (stream->is_recording())
            {
                recording = stream->get_filename();
            }
        }
    }
    // The file name had to be read before this call, because the search above goes by
    // is_recording().
    streams.stop_recording(channels[1]);
    if (!recording.empty())
    {
        remove(recording.c_str());
    }
    streams.stop_display();
    icon.update();
    EXPECT_EQ("Quiva is idle", icon.get_icon()->get_tooltip_text());
    EXPECT_EQ("quiva", icon.get_icon()->get_icon_name());

    // What waits for the user is said while the window is hidden too, until read.
    core.get_channel_manager().add_channels({channels[1]});
    // The event names its channel by id alone, while the text expected below has the channel's
    // name; that is why the channel was added to the channel manager first.
    CoreEvent failed = CoreEvent::make(EventKind::RECORDING_FAILED, channels[1].channel_id, "Permission denied");
    core.get_events().post(failed);
    core.get_events().deliver();
    // at(0) throws when nothing is unread, which fails the test here.
    const Problem& said = core.get_problems().get_unread().at(0);
    EXPECT_EQ("Recording '" + channels[1].name + "' failed: Permission denied", said.text);
    // A failure at 14:05 reads "Quiva is idle", then on a second line "14:05 Recording '...'
    // failed: Permission denied". There is no icon.update() before this check: delivering the
    // event has to be enough to change the tooltip.
    EXPECT_EQ("Quiva is idle\n" + get_time_text(said.time, "%H:%M") + " " + said.text,
              icon.get_icon()->get_tooltip_text());
    core.get_problems().mark_all_read();
    icon.update();
    EXPECT_EQ("Quiva is idle", icon.get_icon()->get_tooltip_text());
    // The streams are stopped before the folder under them is deleted.
    streams.stop();
    std::string output;
    run_program({"rm", "-rf", folder}, output);
}
