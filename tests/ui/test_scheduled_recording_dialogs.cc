/*
 * Drives the dialog that edits one scheduled recording and the dialog that lists them, through
 * their actual GTK widgets, and checks what the manager, the database and the list's model hold
 * afterwards. An edit goes through run_for(), whose steps act while the dialog is running and
 * finish with a response; the outcome is then read with stored() or with SQL on the file. List
 * tests fill the model with refresh() or show() before they read rows or select one. Both dialogs
 * work on the fixture's one manager, which asks for the tuner list through a callback, so a test
 * can change the tuners before it schedules anything.
 */
#include "core/common.h"
#include "core/exception.h"
#include "managers/core.h"
#include "tests/managers/database_fixture.h"
#include "tests/managers/time_zone_fixture.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/channel_combo_box.h"
#include "ui/scheduled_recording_dialog.h"
#include "ui/scheduled_recordings_dialog.h"
#include "ui/widgets.h"

#include <gtkmm/builder.h>
#include <gtkmm/calendar.h>
#include <gtkmm/combobox.h>
#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinbutton.h>

// The scheduled recording dialogs of the real UI file in front of a manager
// on a core's channels, on a file of their own and one DVB-T tuner unless a
// test gives two.

namespace {

const char* const DEVICE_0 = "/dev/dvb/adapter0/frontend0";
const char* const DEVICE_1 = "/dev/dvb/adapter1/frontend0";

// The frequency decides which channels can share a tuner, while the service id follows the channel
// id, so two channels on one frequency still differ.
Channel make_channel(unsigned int id, unsigned int frequency)
{
    Channel channel;
    channel.channel_id = id;
    channel.name = "Channel " + std::to_string(id);
    channel.transponder.frontend_type = FE_OFDM;
    channel.transponder.frontend_parameters.frequency = frequency;
    channel.service_id = static_cast<int>(id);
    return channel;
}

ScheduledRecording make_recording(const char* description, int channel_id, time_t start, int seconds)
{
    ScheduledRecording recording;
    recording.description = description;
    recording.channel_id = channel_id;
    recording.start_time = start;
    recording.duration = seconds;
    return recording;
}

// Goes through timegm, which reads the fields as UTC whatever local zone a test has set, so
// expected values don't depend on the conversion under test. The month counts from 1 here and from
// 0 in struct tm: utc(2027, 1, 12, 20, 47) stores year 127 and month 0.
time_t utc(int year, int month, int day, int hour, int minute)
{
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return timegm(&tm);
}

// Channels 1 and 2 share a multiplex, 3 is on another.
class RecordingDialogs : public DatabaseFixture
{
protected:
    // The core and the manager already exist here through their member initializers. GTK must be
    // started before the builder creates widgets, and both dialogs need the manager before a test
    // uses them; the list also gets the edit dialog.
    RecordingDialogs()
    {
        DialogSteps::start_gtk();
        core.get_channel_manager().add_channels({make_channel(1, 578000000), make_channel(2, 578000000),
                                         make_channel(3, 586000000)});
        manager.set_database_filename(path);
        manager.load(connection);
        builder = Gtk::Builder::create_from_file(QUIVA_SOURCE_DIR "/glade/quiva.ui");
        dialog = &require_derived_widget<ScheduledRecordingDialog>(builder, "dialog_scheduled_recording", core);
        list = &require_derived_widget<ScheduledRecordingsDialog>(builder, "dialog_scheduled_recordings", core);
        dialog->set_manager(manager);
        list->set_manager(manager);
        list->set_recording_dialog(dialog);
    }

    // Windows taken from a Gtk::Builder belong to the caller, so they are deleted by hand. The
    // list goes first because it was given the edit dialog, and both go before the manager and the
    // core, which are destroyed after this body.
    ~RecordingDialogs() override
    {
        delete list;
        delete dialog;
    }

    // The name must exist in the UI file with a matching type, because the result is dereferenced
    // without a check.
    template <class Widget>
    Widget& widget(const char* name)
    {
        Widget* found = nullptr;
        builder->get_widget(name, found);
        return *found;
    }

    // Runs the dialog for recording, doing the steps inside.
    void run_for(const ScheduledRecording& recording, std::deque<std::function<void()>> steps)
    {
        // The driver has to exist before the dialog runs, since run_for() returns only once the
        // dialog has ended. The last step should therefore be a press() that ends it; a dialog
        // that closes earlier leaves steps undone and fails the check below.
        DialogSteps driver(std::move(steps));
        dialog->run_for(nullptr, recording);
        EXPECT_TRUE(driver.done()) << "the dialog ended before all its steps";
    }

    // Returns a step instead of responding at once: the step list is built before the dialog runs,
    // and the response must come in its turn.
    std::function<void()> press(int response)
    {
        return [this, response]() { dialog->response(response); };
    }

    // Returns copies, so a result stays as it was when the manager changes later. A reference from
    // stored().front() lasts only for the full expression it appears in. The local list hides the
    // member of the same name.
    std::vector<ScheduledRecording> stored() const
    {
        const ScheduledRecordingList& list = manager.get_scheduled_recordings();
        return std::vector<ScheduledRecording>(list.begin(), list.end());
    }

    // The devices callback reads the member at each call, so a test that assigns devices after
    // construction is still heard. The other callbacks are inert: no channel is on display, a
    // check does nothing and there is no session bus. A second manager can be built from the same
    // environment.
    ScheduledRecordingEnvironment environment()
    {
        ScheduledRecordingEnvironment environment;
        environment.devices = [this] { return devices; };
        environment.display_channel = []() -> const Channel* { return nullptr; };
        environment.check = [](ScheduledRecordingManager&) {};
        environment.session_bus = []() -> DBusGConnection* { return nullptr; };
        return environment;
    }

    // The order of these members matters: the manager's initializer calls environment() and refers
    // to the core's channel manager and configuration, so the core must be built before it and
    // destroyed after it.
    std::vector<RecordingDevice> devices{{DEVICE_0, FE_OFDM, {}}};
    Core core{Options(), folder.file("core.db")};
    ScheduledRecordingManager manager{environment(), core.get_channel_manager(), core.get_configuration()};
    Glib::RefPtr<Gtk::Builder> builder;
    ScheduledRecordingDialog* dialog = nullptr;
    ScheduledRecordingsDialog* list = nullptr;
    // Cut to a whole minute because the time widgets hold no seconds and tests compare start times
    // exactly: 1000000030 becomes 1000000020 before the day is added. A day ahead keeps the
    // recordings from being due during a test.
    const time_t tomorrow = time(nullptr) / 60 * 60 + 86400;
};

TEST_F(RecordingDialogs, TimeWidgetsGiveLocalTimeWithTheZonesDaylightSaving)
{
    TimeZone zone("Europe/Berlin");
    struct Case
    {
        const char* what;
        time_t shown;
        int day; // then chosen on the calendar, 0 for none
        time_t expected;
    };
    // Berlin is one hour ahead of UTC in winter and two in summer. In the third case 19:00 UTC on
    // 27 March is 20:00 local; choosing the 29th, after the change, keeps 20:00, which is then
    // 18:00 UTC. The October case goes the other way, from 18:00 to 19:00 UTC.
    const Case cases[] = {
        {"winter, seconds dropped", utc(2027, 1, 12, 20, 47) + 37, 0, utc(2027, 1, 12, 20, 47)},
        {"the day before summer time", utc(2027, 3, 27, 19, 0), 0, utc(2027, 3, 27, 19, 0)},
        {"moved across the change keeps 20:00", utc(2027, 3, 27, 19, 0), 29, utc(2027, 3, 29, 18, 0)},
        {"back to winter time", utc(2027, 10, 30, 18, 0), 31, utc(2027, 10, 31, 19, 0)},
        {"the 31st after a shorter month", utc(2027, 3, 31, 8, 5), 0, utc(2027, 3, 31, 8, 5)},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        // A February shown first: the 31st must still be selectable.
        dialog->set_time(utc(2027, 2, 10, 12, 0));
        dialog->set_time(test.shown);
        if (test.day != 0)
        {
            // Only the day changes; month, hour and minute stay as set_time() left them, which is
            // why the cases give a day number alone.
            widget<Gtk::Calendar>("calendar_start_time_date").select_day(test.day);
        }
        const time_t start = dialog->read_widgets().start_time;
        EXPECT_EQ(test.expected, start) << TimeZone::text(start);
    }
    // The spin buttons read as a clock.
    dialog->set_time(utc(2027, 3, 31, 8, 5));
    // 08:05 UTC on this date is 10:05 in Berlin. The text is compared, since the numeric value 5
    // would not reveal a lost leading zero.
    EXPECT_EQ("10", widget<Gtk::SpinButton>("spin_button_start_time_hour").get_text());
    EXPECT_EQ("05", widget<Gtk::SpinButton>("spin_button_start_time_minute").get_text());
}

TEST_F(RecordingDialogs, EditingShowsTheRecordingAndSavesWholeMinutes)
{
    TimeZone zone;
    // 5430 seconds are 90.5 minutes: the spin button shows 90, and OK saves 90 * 60 = 5400.
    manager.set_scheduled_recording(make_recording("News", 2, tomorrow, 5430));
    ScheduledRecording recording = stored().front();
    // Set on the local copy only, not in the manager, so finding both values stored afterwards
    // proves that they passed through the widgets.
    recording.recurring_type = RECURRING_TYPE_EVERY_WEEK;
    recording.action_after = ACTION_AFTER_CLOSE;
    run_for(recording, {[this, recording]() {
                            EXPECT_EQ("News", widget<Gtk::Entry>("entry_description").get_text());
                            EXPECT_EQ(90, widget<Gtk::SpinButton>("spinbutton_duration").get_value_as_int());
                            EXPECT_EQ(2u, widget<ChannelComboBox>("combo_box_channel").get_selected_channel_id());
                            EXPECT_EQ(recording.start_time, dialog->read_widgets().start_time);
                        },
                        press(Gtk::RESPONSE_OK)});
    // The copy carries the id of the stored recording, so OK replaces that one instead of adding a
    // second.
    ASSERT_EQ(1u, stored().size());
    EXPECT_EQ(5400, stored().front().duration);
    EXPECT_EQ(RECURRING_TYPE_EVERY_WEEK, stored().front().recurring_type);
    EXPECT_EQ(ACTION_AFTER_CLOSE, stored().front().action_after);
    // Read from the file, because the manager's own list could be right without the change having
    // been written.
    EXPECT_EQ(5400, std::stoi(query_value(path, "SELECT duration FROM scheduled_recording")));
}

TEST_F(RecordingDialogs, CancelChangesNothing)
{
    manager.set_scheduled_recording(make_recording("News", 1, tomorrow, 1800));
    // Widgets are changed before the cancel, so the test would notice edits that reach the manager
    // without an OK.
    run_for(stored().front(), {[this]() { widget<Gtk::Entry>("entry_description").set_text("Sport"); },
                               [this]() { widget<Gtk::SpinButton>("spinbutton_duration").set_value(45); },
                               press(Gtk::RESPONSE_CANCEL)});
    EXPECT_EQ("News", stored().front().description);
    EXPECT_EQ("1800", query_value(path, "SELECT duration FROM scheduled_recording"));
}

// Loaded only when the dialog was built, the list would hold no row for a
// channel added since, and OK would record whichever channel was selected.
TEST_F(RecordingDialogs, ChannelAddedAfterConstructionIsRecorded)
{
    // The fixture's constructor has already built the dialog with channels 1 to 3, so channel 4
    // appears only if the channels are loaded again for the run.
    core.get_channel_manager().add_channel(make_channel(4, 594000000));
    run_for(make_recording("Late", 4, tomorrow, 1800), {press(Gtk::RESPONSE_OK)});
    ASSERT_EQ(1u, stored().size());
    EXPECT_EQ(4, stored().front().channel_id);
}

TEST_F(RecordingDialogs, RefusedRecordingKeepsTheDialogOpenWithItsEntries)
{
    manager.set_scheduled_recording(make_recording("Film", 1, tomorrow, 3600));
    // Film holds the only tuner on 578 MHz for 3600 seconds. This one starts 600 seconds into it
    // on 586 MHz, so it cannot be received at the same time. The steps after OK can run only if
    // the refusal leaves the dialog open.
    run_for(make_recording("Other multiplex", 3, tomorrow + 600, 1800),
            {press(Gtk::RESPONSE_OK),
             [this]() {
                 EXPECT_TRUE(dialog->get_visible());
                 EXPECT_EQ("Not scheduled: the tuner records 'Film' on Channel 1 at " +
                               get_time_text(tomorrow, "%a %H:%M"),
                           dialog->get_message());
                 EXPECT_EQ("Other multiplex", widget<Gtk::Entry>("entry_description").get_text());
                 EXPECT_EQ(3u, widget<ChannelComboBox>("combo_box_channel").get_selected_channel_id());
             },
             press(Gtk::RESPONSE_CANCEL)});
    EXPECT_EQ(1u, stored().size());
    EXPECT_EQ("1", query_value(path, "SELECT COUNT(*) FROM scheduled_recording"));

    // The same multiplex shares the tuner; the old message is gone.
    run_for(make_recording("Same multiplex", 2, tomorrow + 600, 1800),
            {[this]() { EXPECT_EQ("", dialog->get_message()); }, press(Gtk::RESPONSE_OK)});
    EXPECT_EQ(2u, stored().size());
}

TEST_F(RecordingDialogs, EditingKeepsTheTunerUntilTheChannelChanges)
{
    devices = {{DEVICE_0, FE_OFDM, {}}, {DEVICE_1, FE_OFDM, {}}};
    ScheduledRecording recording = make_recording("Running", 1, tomorrow, 1800);
    // The second tuner is set on purpose: a fresh choice gives the first, as the end of this test
    // shows, so DEVICE_1 surviving the first edit means the tuner was kept.
    recording.device = DEVICE_1;
    manager.set_scheduled_recording(recording);
    run_for(stored().front(),
            {[this]() { widget<Gtk::Entry>("entry_description").set_text("Running late"); },
             [this]() { widget<Gtk::SpinButton>("spinbutton_duration").set_value(60); }, press(Gtk::RESPONSE_OK)});
    EXPECT_EQ(DEVICE_1, stored().front().device);
    EXPECT_EQ(3600, stored().front().duration);

    run_for(stored().front(), {[this]() { widget<ChannelComboBox>("combo_box_channel").set_selected_channel_id(3); },
                               press(Gtk::RESPONSE_OK)});
    EXPECT_EQ(3, stored().front().channel_id);
    EXPECT_EQ(DEVICE_0, stored().front().device) << "a new channel chooses its tuner afresh";
}

TEST_F(RecordingDialogs, ListShowsEveryRecordingByStartWithItsTexts)
{
    // The markup characters must reach the model unchanged. This recording is stored first but
    // starts two hours after the other, so the expected order can only come from sorting by start.
    ScheduledRecording weekly = make_recording("Weekly <b>&", 1, tomorrow + 7200, 5400);
    weekly.recurring_type = RECURRING_TYPE_EVERY_WEEK;
    weekly.action_after = ACTION_AFTER_SHUTDOWN;
    manager.set_scheduled_recording(weekly);
    ScheduledRecording odd = make_recording("Odd", 2, tomorrow, 60);
    // A recurring type of 7 must not break the list; its row reads "Once".
    odd.recurring_type = 7;
    manager.set_scheduled_recording(odd);
    list->refresh();

    ScheduledRecordingsDialog::ModelColumns columns;
    std::vector<std::vector<Glib::ustring>> rows;
    for (const Gtk::TreeModel::Row& row : list->get_store()->children())
    {
        rows.push_back({row[columns.column_description], row[columns.column_channel], row[columns.column_duration],
                        row[columns.column_record], row[columns.column_after], row[columns.column_device]});
    }
    const std::vector<std::vector<Glib::ustring>> expected = {
        {"Odd", "Channel 2", "1 minute", "Once", "Do Nothing", DEVICE_0},
        {"Weekly <b>&", "Channel 1", "1 hour, 30 minutes", "Every week", "Shutdown", DEVICE_0},
    };
    EXPECT_EQ(expected, rows);
}

// Each column, the tuner's path last among them, is seen whole without
// scrolling, and the dialog still fits the screen.
TEST_F(RecordingDialogs, ListShowsEveryColumnWhole)
{
    ScheduledRecording recording = make_recording("Die Sendung mit der Maus am Sonntagmorgen", 1, tomorrow, 5400);
    recording.recurring_type = RECURRING_TYPE_EVERY_WEEKDAY;
    recording.action_after = ACTION_AFTER_SHUTDOWN;
    manager.set_scheduled_recording(recording);
    list->show();
    // The list is fitted once the tree has measured its rows, and the
    // server's answer to the resize comes later still.
    for (int i = 0; i < 20; i++)
    {
        // Twenty rounds with a 10 ms sleep give the X server at least 200 ms to answer, and each
        // round handles the events that have come in by then.
        DialogSteps::pump();
        g_usleep(10000);
    }
    Gtk::ScrolledWindow& scrolled = widget<Gtk::ScrolledWindow>("scrolled_window_scheduled_recordings");
    Gtk::Adjustment& horizontal = *scrolled.get_hadjustment();
    // The upper bound is the full width of the content and the page size the visible part, so
    // nothing is cut off when the first does not exceed the second.
    EXPECT_LE(horizontal.get_upper(), horizontal.get_page_size());
    int width = 0, height = 0;
    list->get_size(width, height);
    EXPECT_LE(width, 1024);
    list->hide();
}

TEST_F(RecordingDialogs, EditAndDeleteNeedASelectedRow)
{
    manager.set_scheduled_recording(make_recording("Kept", 1, tomorrow, 1800));
    list->refresh();
    // refresh() leaves no row selected, so both actions must report that and leave the recording
    // alone.
    EXPECT_EQ("No scheduled recording selected", message_of([this] { list->on_delete(); }));
    EXPECT_EQ("No scheduled recording selected", message_of([this] { list->on_edit(); }));
    EXPECT_EQ(1u, stored().size());

    Gtk::TreeView& tree_view = widget<Gtk::TreeView>("tree_view_scheduled_recordings");
    tree_view.get_selection()->select(list->get_store()->children().begin());
    list->on_delete();
    EXPECT_TRUE(stored().empty());
    // No refresh() is called here: on_delete() has to update the model itself.
    EXPECT_EQ(0u, list->get_store()->children().size());
    EXPECT_EQ("0", query_value(path, "SELECT COUNT(*) FROM scheduled_recording"));
}


// A failed occurrence shows its cause in its row. Delete dismisses the
// failure first, and a recording whose slot still runs is due again; once a
// one-time recording is over its failure's row stays, Edit says why it
// cannot edit it, and Delete takes it away.
TEST_F(RecordingDialogs, FailedRecordingStaysListedUntilDeleted)
{
    // Taken once so that the slot, the failure and the later checks share one clock. Film runs
    // from now - 60 to now + 1740.
    const time_t now = time(nullptr);
    manager.set_scheduled_recording(make_recording("Film", 1, now - 60, 1800));
    manager.set_scheduled_recording(make_recording("Later", 2, tomorrow, 1800));
    ASSERT_TRUE(manager.mark_failed(1, DEVICE_0, "No space left on device", now));
    list->refresh();
    ScheduledRecordingsDialog::ModelColumns columns;
    // Reads the model anew at each call, so it shows whatever the last refresh() or on_delete()
    // left there.
    auto rows = [&]() {
        std::vector<std::vector<Glib::ustring>> shown;
        for (const Gtk::TreeModel::Row& row : list->get_store()->children())
        {
            shown.push_back({row[columns.column_description], row[columns.column_problem]});
        }
        return shown;
    };
    typedef std::vector<std::vector<Glib::ustring>> Rows;
    const Rows failed = {{"Film", "No space left on device"}, {"Later", ""}};
    EXPECT_EQ(failed, rows());
    Gtk::TreeView& tree_view = widget<Gtk::TreeView>("tree_view_scheduled_recordings");
    // The column for causes is visible only while there is a failure to show, and is hidden again
    // after the first delete.
    EXPECT_TRUE(tree_view.get_column(7)->get_visible()) << "the causes are not shown";
    tree_view.get_selection()->select(list->get_store()->children().begin());
    list->on_delete();
    EXPECT_EQ((Rows{{"Film", ""}, {"Later", ""}}), rows());
    EXPECT_FALSE(tree_view.get_column(7)->get_visible());
    EXPECT_EQ(1u, manager.check_scheduled_recordings(now).size()) << "the mended recording is not due again";

    ASSERT_TRUE(manager.mark_failed(1, DEVICE_0, "No space left on device", now));
    // 60 seconds after Film's slot ended, this check takes the one-time recording off the
    // schedule; its failure must remain and still give a row.
    manager.check_scheduled_recordings(now + 1800);
    list->refresh();
    EXPECT_EQ(failed, rows()) << "the failed recording left the list with its slot";
    tree_view.get_selection()->select(list->get_store()->children().begin());
    EXPECT_EQ("This recording failed and is no longer scheduled: Delete takes it off the list",
              message_of([this] { list->on_edit(); }));
    list->on_delete();
    EXPECT_EQ((Rows{{"Later", ""}}), rows());
    EXPECT_TRUE(manager.get_failures().empty());
    // Film has left the schedule by now, so the one recording stored is Later, which the second
    // delete must not touch.
    EXPECT_EQ(1u, stored().size()) << "dismissing the failure deleted another recording";
}

}

// On the day summer time begins 02:30 does not exist and stands as 03:30;
// the days after must be at the 02:30 typed, also after a restart.
TEST_F(RecordingDialogs, RecurringRecordingKeepsTheTimeTypedOnTheSpringForwardDay)
{
    TimeZone zone;
    // The last Sunday of March next year.
    struct tm now_local;
    const time_t now = time(nullptr);
    localtime_r(&now, &now_local);
    // Starts at 31 March and steps back a day at a time to a Sunday; in 2027 the 31st is a
    // Wednesday, so three steps lead to the 28th. Taking next year keeps the start in the future,
    // and noon UTC keeps the date the same in local time. The loop reuses now_local as a buffer.
    time_t sunday = utc(now_local.tm_year + 1900 + 1, 3, 31, 12, 0);
    while (gmtime_r(&sunday, &now_local)->tm_wday != 0)
    {
        sunday -= 86400;
    }
    dialog->set_time(sunday);
    run_for(make_recording("Night", 1, sunday, 1800),
            {[this]() {
                 widget<Gtk::SpinButton>("spin_button_start_time_hour").set_value(2);
                 widget<Gtk::SpinButton>("spin_button_start_time_minute").set_value(30);
                 widget<Gtk::ComboBox>("combo_box_recurring").set_active(RECURRING_TYPE_EVERY_DAY);
             },
             press(Gtk::RESPONSE_OK)});
    // A copy that outlives the statement: the recordings are returned by value.
    const std::vector<ScheduledRecording> saved = stored();
    ASSERT_EQ(1u, saved.size());
    const ScheduledRecording& night = saved.front();
    // The clock begins at character 15 of the text, after the weekday and date.
    EXPECT_EQ("03:30", TimeZone::text(night.start_time).substr(15));
    // The typed time is kept apart from the start as seconds since midnight, 7200 + 1800 = 9000.
    // The start alone says 03:30 and could not give 02:30 back.
    EXPECT_EQ(2 * 3600 + 30 * 60, night.time_of_day);
    // A second manager on the same connection knows only what was saved, so it stands for a
    // restart.
    ScheduledRecordingManager restarted(environment(), core.get_channel_manager(), core.get_configuration());
    restarted.load(connection);
    const ScheduledRecording loaded = restarted.get_scheduled_recordings().front();
    // The next start is worked out from the loaded time of day; taken from the clock of
    // start_time, it would stay at 03:30 on the following days.
    EXPECT_EQ("02:30", TimeZone::text(get_next_start_time(loaded.start_time, loaded.recurring_type,
                                                          loaded.time_of_day)).substr(15));
}
