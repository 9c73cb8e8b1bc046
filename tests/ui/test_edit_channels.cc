#include "data/database_initialiser.h"
#include "data/database_schema.h"
#include "managers/core.h"
#include "playback/engine.h"
#include "tests/support/database_test_support.h"
#include "tests/ui/ui_fixture.h"
#include "tests/ui/wizard_driver.h"
#include "ui/actions.h"
#include "ui/application.h"
#include "ui/channels_dialog.h"
#include "ui/main_window.h"
#include "ui/program_folders.h"
#include "ui/scan_dialog.h"
#include "ui/widgets.h"

#include <gdk/gdk.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/treeview.h>

// The whole program in this process: a core, the Application with its main
// window, the channels action, the dialogs, the channel manager's database
// and the player, driven step by step from inside its main loop.

namespace {

class EditChannels : public UiFixture
{
protected:
    void SetUp() override
    {
        set_up_environment("dvb-t");
        // Settings are shared with the tests beside this one: only the
        // player's drivers are set, to what every test under Xvfb uses.
        Configuration configuration;
        configuration.set_string("video_driver", "xshm");
        configuration.set_string("audio_driver", "none");
        // The application takes the lock itself, as in the program.
        gdk_threads_leave();
    }

    void TearDown() override
    {
        windows.reset();
        program.reset();
        UiFixture::TearDown();
    }

    std::string database() const { return get_home() + "/.local/share/quiva/quiva.db"; }

    // The program as main makes it.
    Application& start()
    {
        program.reset(new Core(Options(), prepare_program_folders()));
        windows.reset(new Application(*program));
        return *windows;
    }

    // The samples as a stored list, with a recording scheduled for tomorrow
    // on the third channel, written before the program starts.
    void store_samples_and_recording()
    {
        make_directory_with_parents(get_home() + "/.local/share/quiva");
        Connection connection(database());
        ASSERT_TRUE(initialise_database(connection, connection.get_schema(), {}));
        ChannelManager channels;
        channels.set_channels(import_samples("dvb-t"), connection);
        // Written as the program stores it; the program loads it at start.
        const std::string tuner = getenv("QUIVA_DVB_ROOT") + std::string("/adapter0/frontend0");
        const unsigned int channel_id = channels.get_channels().at(2).channel_id;
        query(database(), "INSERT INTO scheduled_recording (description, recurring_type, action_after, "
                          "channel_id, start_time, duration, device) VALUES ('Tomorrow''s film', 0, 0, " +
                              std::to_string(channel_id) + ", " + std::to_string(time(nullptr) + 86400) +
                              ", 3600, '" + tuner + "')");
    }

    // Runs the program until the steps quit it; they must all have run.
    void run_steps(Application& application, UiSteps& steps)
    {
        steps.start();
        application.run();
        EXPECT_TRUE(steps.is_done());
    }

    Glib::RefPtr<Gtk::Builder> builder() { return windows->get_builder(); }
    ChannelsDialog& channels_dialog()
    {
        return require_derived_widget<ChannelsDialog>(builder(), "dialog_channels", *program);
    }
    std::string status_text()
    {
        Gtk::Label* label = nullptr;
        builder()->get_widget("label_status_text", label);
        return label->get_text().raw();
    }
    void select_row(int row)
    {
        Gtk::TreeView* view = nullptr;
        builder()->get_widget("tree_view_displayed_channels", view);
        view->get_selection()->unselect_all();
        view->get_selection()->select(Gtk::TreeModel::Path(std::to_string(row)));
    }

    std::unique_ptr<Core> program;
    std::unique_ptr<Application> windows;
};

}

TEST_F(EditChannels, FirstRunScansAddsSavesAndPlaysTheFirstChannel)
{
    Application& application = start();
    UiSteps steps;
    // The wizard comes alone, over the main window; the channels dialog
    // follows with what it found.
    steps.then("wizard", [&]() { return channels_dialog().get_scan_dialog().get_visible(); },
               [&]() {
                   EXPECT_FALSE(channels_dialog().get_visible());
                   EXPECT_EQ(application.get_main_window(), channels_dialog().get_scan_dialog().get_transient_for());
                   EXPECT_TRUE(choose_file(builder(), "file_chooser_button_scan",
                                           get_samples("dvb-t") + "/initial-tuning"));
                   click(builder(), "button_scan_wizard_next");
               })
        .then("services listed", [&]() { return is_shown(builder(), "button_scan_wizard_add"); },
              [&]() {
                  EXPECT_EQ(7u, read_results(builder()).size());
                  click(builder(), "button_scan_wizard_add");
              })
        .then("added to the list", [&]() {
                  return channels_dialog().get_visible() && channels_dialog().get_channels().size() == 7;
              },
              [&]() { channels_dialog().response(Gtk::RESPONSE_OK); })
        .then("playing", [&]() {
                  Engine* engine = application.get_main_window()->get_engine();
                  return engine != nullptr && engine->is_running() &&
                         program->get_stream_manager().has_display_stream();
              },
              [&]() {
                  // The last channel shown, or the first: last_channel is shared.
                  const Channel& shown = program->get_stream_manager().get_display_channel();
                  EXPECT_EQ(&shown, program->get_channel_manager().find_channel(shown.channel_id));
                  EXPECT_EQ("7", query_value(database(), "SELECT COUNT(*) FROM channel"));
                  application.get_actions().action_quit->activate();
              }, 30000);
    run_steps(application, steps);
    EXPECT_EQ("Quiva Eins", query_value(database(), "SELECT name FROM channel ORDER BY sort_order LIMIT 1"));
    EXPECT_TRUE(application.get_actions().action_channels->is_sensitive());
}

// The dialog says what OK deletes; afterwards the schedule no longer holds
// the recording, so the next one is not refused over it.
TEST_F(EditChannels, RemovingAChannelTakesItsScheduledRecordingsAlong)
{
    store_samples_and_recording();
    Application& application = start();
    UiSteps steps;
    std::string warning;
    steps.then("channels action", [&]() { application.get_actions().action_channels->activate(); })
        .then("channels dialog", [&]() { return channels_dialog().get_visible(); },
              [&]() {
                  EXPECT_EQ("", get_label_text(builder(), "label_channels_recordings"));
                  select_row(2);
                  click(builder(), "button_remove_selected_channels");
                  warning = get_label_text(builder(), "label_channels_recordings");
                  channels_dialog().response(Gtk::RESPONSE_OK);
              })
        .then("replaced", [&]() { return program->get_channel_manager().get_channels().size() == 6; },
              [&]() {
                  EXPECT_TRUE(program->get_scheduled_recording_manager().get_scheduled_recordings().empty());
                  ScheduledRecording next;
                  next.description = "Next week";
                  next.channel_id = program->get_channel_manager().get_channels().front().channel_id;
                  next.start_time = time(nullptr) + 7 * 86400;
                  next.duration = 1800;
                  EXPECT_NO_THROW(program->get_scheduled_recording_manager().set_scheduled_recording(next));
                  application.get_actions().action_quit->activate();
              });
    run_steps(application, steps);
    EXPECT_EQ("OK also deletes the scheduled recordings of the channels removed: Tomorrow's film", warning);
    EXPECT_EQ("Next week", query_value(database(), "SELECT description FROM scheduled_recording"));
}

TEST_F(EditChannels, ChannelsAreNotReplacedWhileRecording)
{
    store_samples_and_recording();
    Application& application = start();
    UiSteps steps;
    Channel* recorded = nullptr;
    steps.then("record", [&]() {
             recorded = &program->get_channel_manager().get_channels().at(1);
             application.start_recording(*recorded);
             note_recordings();
             application.get_actions().action_channels->activate();
         })
        // The title of the channel shown may reach the status line first.
        .then("refused", [&]() { return status_text() == "Please stop all recordings before editing channels"; },
              [&]() {
                  EXPECT_FALSE(channels_dialog().get_visible());
                  application.stop_recording(*recorded);
                  application.get_actions().action_channels->activate();
              })
        .then("dialog open", [&]() { return channels_dialog().get_visible(); },
              [&]() {
                  // A recording starts while the list is being edited.
                  application.start_recording(*recorded);
                  note_recordings();
                  select_row(0);
                  click(builder(), "button_remove_selected_channels");
                  channels_dialog().response(Gtk::RESPONSE_OK);
              })
        .then("refused again", [&]() { return status_text() == "Cannot update channels while recording"; },
              [&]() {
                  EXPECT_EQ(7u, program->get_channel_manager().get_channels().size());
                  EXPECT_TRUE(program->get_stream_manager().is_recording(*recorded));
                  application.stop_recording(*recorded);
                  application.get_actions().action_quit->activate();
              });
    run_steps(application, steps);
}

// A scheduled recording that falls due while the list is edited waits for
// the dialog, so the edits are kept; it starts once the list is replaced.
TEST_F(EditChannels, AScheduledRecordingDueWhileEditingWaitsForTheDialog)
{
    store_samples_and_recording();
    Application& application = start();
    UiSteps steps;
    unsigned int channel_id = 0;
    steps.then("channels action", [&]() { application.get_actions().action_channels->activate(); })
        .then("dialog open", [&]() { return channels_dialog().get_visible(); },
              [&]() {
                  channel_id = program->get_channel_manager().get_channels().at(1).channel_id;
                  ScheduledRecording due;
                  due.description = "Due now";
                  due.channel_id = channel_id;
                  due.start_time = time(nullptr) - 60;
                  due.duration = 600;
                  program->get_scheduled_recording_manager().set_scheduled_recording(due);
                  // The minute tick, inside the dialog's loop.
                  program->check_scheduled_recordings();
                  EXPECT_FALSE(program->get_stream_manager().is_recording());
                  select_row(0);
                  click(builder(), "button_remove_selected_channels");
                  channels_dialog().response(Gtk::RESPONSE_OK);
              })
        .then("replaced and recording",
              [&]() {
                  return program->get_channel_manager().get_channels().size() == 6 &&
                         program->get_stream_manager().is_recording();
              },
              [&]() {
                  EXPECT_NE("Cannot update channels while recording", status_text());
                  Channel* recorded = program->get_channel_manager().find_channel(channel_id);
                  ASSERT_NE(nullptr, recorded);
                  EXPECT_TRUE(program->get_stream_manager().is_recording(*recorded));
                  application.stop_recording(*recorded);
                  application.get_actions().action_quit->activate();
              });
    run_steps(application, steps);
}

// A quit, as on SIGTERM, while the channels dialog runs the wizard above
// it ends both their loops and then the program's.
TEST_F(EditChannels, QuitWithTheChannelsDialogAndTheWizardOpenEndsTheProgram)
{
    store_samples_and_recording();
    Application& application = start();
    UiSteps steps;
    bool quit_requested = false;
    steps.then("channels action", [&]() { application.get_actions().action_channels->activate(); })
        .then("channels dialog", [&]() { return channels_dialog().get_visible(); },
              [&]() { click(builder(), "button_scan"); })
        .then("wizard", [&]() { return channels_dialog().get_scan_dialog().get_visible(); },
              [&]() {
                  quit_requested = true;
                  application.get_actions().action_quit->activate();
              });
    // Should the quit be lost in a nested loop, this ends the test instead
    // of leaving it hanging.
    bool stuck = false;
    sigc::connection rescue = Glib::signal_timeout().connect_seconds(
        [&]() {
            if (quit_requested)
            {
                stuck = true;
                close_all_windows();
                Gtk::Main::quit();
            }
            return true;
        },
        10);
    run_steps(application, steps);
    rescue.disconnect();
    EXPECT_TRUE(quit_requested);
    EXPECT_FALSE(stuck);
    EXPECT_FALSE(channels_dialog().get_visible());
    EXPECT_FALSE(channels_dialog().get_scan_dialog().get_visible());
}
