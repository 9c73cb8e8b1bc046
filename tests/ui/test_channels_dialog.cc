#include "core/common.h"
#include "core/exception.h"
#include "data/connection.h"
#include "data/database_initialiser.h"
#include "data/database_schema.h"
#include "dvb/device_manager.h"
#include "dvb/epg_event.h"
#include "managers/channel_manager.h"
#include "tests/support/database_test_support.h"
#include "tests/ui/ui_fixture.h"
#include "tests/ui/wizard_driver.h"
#include "ui/channels_dialog.h"
#include "ui/edit_channel_dialog.h"
#include "ui/scan_dialog.h"
#include "ui/gdk_lock.h"
#include "ui/widgets.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/treeview.h>

// The channel list dialog on the real UI file: merging what a scan found,
// removing, editing, and starting the wizard.

namespace {

Channel make_channel(const std::string& name, unsigned int frequency, int service_id)
{
    Channel channel;
    channel.name = name;
    channel.service_id = service_id;
    channel.transponder.frontend_type = FE_OFDM;
    channel.transponder.frontend_parameters.frequency = frequency;
    return channel;
}

// Answers the name-conflict dialog whenever it shows, as a person would.
class ConflictAnswerer
{
public:
    ConflictAnswerer(const Glib::RefPtr<Gtk::Builder>& builder, const char* radio, bool repeat, int response)
        : builder(builder), radio(radio), repeat(repeat), response(response)
    {
        source = g_timeout_add(20, &ConflictAnswerer::on_tick, this);
    }
    ~ConflictAnswerer() { g_source_remove(source); }
    int get_count() const { return count; }
    const std::vector<std::string>& get_messages() const { return messages; }

private:
    static int on_tick(void* data)
    {
        static_cast<ConflictAnswerer*>(data)->answer();
        return TRUE;
    }
    void answer()
    {
        GdkLock gdk_lock;
        Gtk::Dialog* dialog = nullptr;
        builder->get_widget("dialog_channel_conflict", dialog);
        if (!dialog->get_visible())
        {
            return;
        }
        Gtk::Label* label = nullptr;
        builder->get_widget("label_channel_conflict_message", label);
        messages.push_back(label->get_text().raw());
        Gtk::RadioButton* button = nullptr;
        builder->get_widget(radio, button);
        button->set_active(true);
        Gtk::CheckButton* check = nullptr;
        builder->get_widget("check_button_channel_conflict_repeat", check);
        check->set_active(repeat);
        count++;
        dialog->response(response);
    }

    Glib::RefPtr<Gtk::Builder> builder;
    const char* radio;
    bool repeat;
    int response;
    unsigned int source;
    int count = 0;
    std::vector<std::string> messages;
};

class ChannelsDialogTest : public UiFixture
{
protected:
    void store_channels(const ChannelList& channels)
    {
        core().get_channel_manager().set_channels(channels, core().get_connection());
    }

    ChannelsDialog& open_dialog()
    {
        ChannelsDialog& dialog = require_derived_widget<ChannelsDialog>(get_builder(), "dialog_channels", core());
        dialog.show();
        return dialog;
    }

    std::vector<std::string> get_names(ChannelsDialog& dialog)
    {
        std::vector<std::string> names;
        for (const Channel& channel : dialog.get_channels())
        {
            names.push_back(channel.name.raw());
        }
        return names;
    }

    void select_rows(const std::vector<int>& rows)
    {
        Gtk::TreeView* view = nullptr;
        get_builder()->get_widget("tree_view_displayed_channels", view);
        view->get_selection()->unselect_all();
        for (int row : rows)
        {
            view->get_selection()->select(Gtk::TreeModel::Path(std::to_string(row)));
        }
    }

};

}

TEST_F(ChannelsDialogTest, NameConflictsAreMergedAsTheUserAnswers)
{
    set_up("dvb-t");
    ChannelList listed = {make_channel("News", 578000000, 1), make_channel("News (2)", 578000000, 2),
                          make_channel("Sport", 578000000, 3), make_channel("Q&A <live>", 578000000, 4)};
    EpgEvent event;
    event.event_id = 77;
    event.start_time = get_utc_time();
    event.duration = 3600;
    listed[0].epg_events.add(event);
    store_channels(listed);
    const unsigned int news_id = core().get_channel_manager().get_channels()[0].channel_id;
    const ChannelList found = {make_channel("News", 586000000, 11), make_channel("Sport", 586000000, 13),
                               make_channel("Film", 586000000, 15), make_channel("Q&A <live>", 586000000, 16)};
    struct Case
    {
        const char* name;
        const char* radio;
        bool repeat;
        int response;
        int asked;
        std::vector<std::string> names;
        unsigned int news_frequency;
    };
    const std::vector<std::string> unchanged = {"News", "News (2)", "Sport", "Q&A <live>"};
    const Case cases[] = {
        {"rename", "radio_button_channel_conflict_rename", false, 0, 3,
         {"News", "News (2)", "Sport", "Q&A <live>", "News (3)", "Sport (2)", "Film", "Q&A <live> (2)"}, 578000000},
        {"rename, repeated", "radio_button_channel_conflict_rename", true, 0, 1,
         {"News", "News (2)", "Sport", "Q&A <live>", "News (3)", "Sport (2)", "Film", "Q&A <live> (2)"}, 578000000},
        {"overwrite", "radio_button_channel_conflict_overwrite", false, 0, 3,
         {"News", "News (2)", "Sport", "Q&A <live>", "Film"}, 586000000},
        {"keep, repeated", "radio_button_channel_conflict_keep", true, 0, 1,
         {"News", "News (2)", "Sport", "Q&A <live>", "Film"}, 578000000},
        {"stop adding", "radio_button_channel_conflict_keep", false, 1, 1, unchanged, 578000000},
        {"closed", "radio_button_channel_conflict_keep", false, GTK_RESPONSE_DELETE_EVENT, 1, unchanged, 578000000},
    };
    ChannelsDialog& dialog = open_dialog();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Showing again reloads the list and forgets the last answer.
        dialog.hide();
        dialog.show();
        ConflictAnswerer answerer(get_builder(), c.radio, c.repeat, c.response);
        bool completed = true;
        for (const Channel& channel : found)
        {
            if (!dialog.import_channel(channel))
            {
                completed = false;
                break;
            }
        }
        EXPECT_EQ(c.response == 0, completed);
        EXPECT_EQ(c.asked, answerer.get_count());
        ASSERT_FALSE(answerer.get_messages().empty());
        EXPECT_EQ("A channel named 'News' already exists.", answerer.get_messages().front());
        if (c.asked == 3)
        {
            // A name from the air shows as it is, not as markup.
            EXPECT_EQ("A channel named 'Q&A <live>' already exists.", answerer.get_messages().back());
        }
        EXPECT_EQ(c.names, get_names(dialog));
        const ChannelList result = dialog.get_channels();
        EXPECT_EQ(news_id, result[0].channel_id);
        EXPECT_EQ(c.news_frequency, result[0].get_transponder_frequency());
        // The overwritten channel keeps its guide with its id.
        EXPECT_EQ(1u, result[0].epg_events.size());
        for (size_t i = 0; i < result.size(); i++)
        {
            EXPECT_EQ(int(i), result[i].sort_order);
        }
    }
}

// Through the wizard: the samples imported over themselves ask once with
// the repeat box ticked, and the next scan asks again.
TEST_F(ChannelsDialogTest, EachScanAsksAgainAndTheWizardSitsOnTopOfTheDialog)
{
    set_up("dvb-t");
    store_channels(import_samples("dvb-t"));
    ChannelsDialog& dialog = open_dialog();
    ConflictAnswerer answerer(get_builder(), "radio_button_channel_conflict_rename", true, 0);
    for (int scan = 1; scan <= 2; scan++)
    {
        SCOPED_TRACE("scan " + std::to_string(scan));
        ScanDialog* wizard = nullptr;
        UiSteps steps;
        steps.then("wizard shown", [&]() {
                 wizard = &dialog.get_scan_dialog();
                 return wizard->get_visible();
             }, [&]() {
                 EXPECT_EQ(&dialog, wizard->get_transient_for());
                 EXPECT_TRUE(wizard->get_modal());
                 EXPECT_TRUE(choose_file(get_builder(), "file_chooser_button_import",
                                         get_samples("dvb-t") + "/channels.conf"));
                 click(get_builder(), "button_scan_wizard_next");
             })
            .then("imported", [&]() { return is_shown(get_builder(), "button_scan_wizard_add"); },
                  [&]() { click(get_builder(), "button_scan_wizard_add"); });
        steps.start();
        click(get_builder(), "button_scan");
        EXPECT_TRUE(steps.is_done());
        EXPECT_EQ(scan, answerer.get_count());
    }
    const std::vector<std::string> names = get_names(dialog);
    ASSERT_EQ(21u, names.size());
    EXPECT_EQ("Quiva Eins", names[0]);
    EXPECT_EQ("Quiva Eins (2)", names[7]);
    EXPECT_EQ("Quiva Eins (3)", names[14]);
}

TEST_F(ChannelsDialogTest, RemoveAndEditWorkOnTheSelection)
{
    set_up("dvb-t");
    store_channels(import_samples("dvb-t"));
    ChannelsDialog& dialog = open_dialog();
    select_rows({1, 2, 4});
    click(get_builder(), "button_remove_selected_channels");
    const std::vector<std::string> left = {"Quiva Eins", "Česká Quiva", "Квива Россия", "[0123]"};
    EXPECT_EQ(left, get_names(dialog));
    select_rows({});
    click(get_builder(), "button_remove_selected_channels");
    EXPECT_EQ(left, get_names(dialog));

    const std::pair<std::vector<int>, const char*> refusals[] = {{{}, "No channel selected"},
                                                                 {{0, 1}, "Select only one channel"}};
    for (const auto& refusal : refusals)
    {
        select_rows(refusal.first);
        click(get_builder(), "button_edit_selected_channel");
        EXPECT_EQ(refusal.second, get_label_text(get_builder(), "label_channels_message"));
        EXPECT_EQ(left, get_names(dialog));
    }

    // A name already listed is refused in the dialog; a new one is taken.
    select_rows({1});
    Gtk::Entry* entry = nullptr;
    get_builder()->get_widget("entry_channel_name", entry);
    Gtk::Dialog* edit = nullptr;
    std::string tuning;
    std::string refusal;
    UiSteps steps;
    steps.then("edit dialog shown", [&]() {
             edit = &require_derived_widget<EditChannelDialog>(get_builder(), "dialog_edit_channel");
             return edit->get_visible();
         }, [&]() {
             EXPECT_EQ("Česká Quiva", entry->get_text().raw());
             tuning = get_label_text(get_builder(), "label_edit_channel_tuning");
             entry->set_text("Quiva Eins");
             edit->response(Gtk::RESPONSE_OK);
         })
        .then("refused", [&]() { return !get_label_text(get_builder(), "label_edit_channel_message").empty(); },
              [&]() {
                  refusal = get_label_text(get_builder(), "label_edit_channel_message");
                  entry->set_text("  Czech One ");
                  edit->response(Gtk::RESPONSE_OK);
              });
    steps.start();
    click(get_builder(), "button_edit_selected_channel");
    EXPECT_TRUE(steps.is_done());
    EXPECT_EQ("A channel named 'Quiva Eins' is already listed", refusal);
    EXPECT_EQ("DVB-T, BANDWIDTH_8_MHZ, code rates FEC_2_3 and FEC_AUTO, QAM_64, TRANSMISSION_MODE_8K, guard "
              "interval GUARD_INTERVAL_1_4, HIERARCHY_NONE, INVERSION_AUTO",
              tuning);
    const std::vector<std::string> renamed = {"Quiva Eins", "Czech One", "Квива Россия", "[0123]"};
    EXPECT_EQ(renamed, get_names(dialog));
    EXPECT_FALSE(edit->get_visible());
}

// The rows' order is the channel numbers': moving the selection, alone or as
// a block, stops at the ends and keeps the selection on the moved rows.
TEST_F(ChannelsDialogTest, MovingRowsChangesTheChannelOrder)
{
    set_up("dvb-t");
    store_channels(import_samples("dvb-t"));
    ChannelsDialog& dialog = open_dialog();
    const std::vector<std::string> names = get_names(dialog);
    struct Case
    {
        const char* what;
        std::vector<int> selected;
        int step;
        std::vector<int> order; // of the original rows
        std::vector<int> selected_after;
    };
    const int last = static_cast<int>(names.size()) - 1;
    std::vector<int> unchanged;
    for (int i = 0; i <= last; i++)
    {
        unchanged.push_back(i);
    }
    std::vector<int> last_up = unchanged;
    std::swap(last_up[last], last_up[last - 1]);
    const Case cases[] = {
        {"second up", {1}, -1, {1, 0, 2, 3, 4, 5, 6}, {0}},
        {"first up stays", {0}, -1, unchanged, {0}},
        {"a block up", {1, 2}, -1, {1, 2, 0, 3, 4, 5, 6}, {0, 1}},
        {"the first holds, the third passes the second", {0, 2}, -1, {0, 2, 1, 3, 4, 5, 6}, {0, 1}},
        {"a block down", {0, 1}, 1, {2, 0, 1, 3, 4, 5, 6}, {1, 2}},
        {"last down stays", {last}, 1, unchanged, {last}},
        {"last up", {last}, -1, last_up, {last - 1}},
    };
    ASSERT_EQ(7u, names.size());
    Gtk::TreeView* view = nullptr;
    get_builder()->get_widget("tree_view_displayed_channels", view);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        dialog.hide();
        dialog.show();
        select_rows(test.selected);
        click(get_builder(), test.step < 0 ? "button_move_channel_up" : "button_move_channel_down");
        std::vector<std::string> expected;
        for (int i : test.order)
        {
            expected.push_back(names[i]);
        }
        EXPECT_EQ(expected, get_names(dialog));
        std::vector<int> selected;
        for (const Gtk::TreeModel::Path& path : view->get_selection()->get_selected_rows())
        {
            selected.push_back(path.front());
        }
        EXPECT_EQ(test.selected_after, selected);
        int position = 0;
        for (const Channel& channel : dialog.get_channels())
        {
            EXPECT_EQ(position++, channel.sort_order);
        }
    }
}

// Each channel's system is listed; the edit dialog describes what it cannot
// edit and a rename keeps it.
TEST_F(ChannelsDialogTest, SecondGenerationChannelsKeepTheirParameters)
{
    set_up("dvb-t");
    Channel t2 = make_channel("Quiva HD", 690000000, 769);
    t2.transponder.set_delivery_system(SYS_DVBT2);
    dvb_ofdm_parameters& ofdm = t2.transponder.frontend_parameters.u.ofdm;
    ofdm.bandwidth = BANDWIDTH_1_712_MHZ;
    ofdm.constellation = QAM_256;
    ofdm.transmission_mode = TRANSMISSION_MODE_32K;
    ofdm.guard_interval = GUARD_INTERVAL_19_256;
    t2.transponder.stream_id = 1;
    Channel s2 = make_channel("Sat HD", 11494000, 28106);
    s2.transponder.set_delivery_system(SYS_DVBS2);
    s2.transponder.frontend_parameters.u.qpsk.symbol_rate = 22000000;
    s2.transponder.frontend_parameters.u.qpsk.fec_inner = FEC_3_5;
    s2.transponder.satellite_modulation = APSK_16;
    s2.transponder.rolloff = ROLLOFF_20;
    s2.transponder.pilot = PILOT_ON;
    store_channels({make_channel("Quiva Eins", 578000000, 1), t2, s2});
    ChannelsDialog& dialog = open_dialog();
    Gtk::TreeView* view = nullptr;
    get_builder()->get_widget("tree_view_displayed_channels", view);
    ASSERT_NE(nullptr, view);
    std::vector<std::string> systems;
    for (const Gtk::TreeModel::Row& row : view->get_model()->children())
    {
        Glib::ustring system;
        row.get_value(2, system);
        systems.push_back(system.raw());
    }
    EXPECT_EQ((std::vector<std::string>{"DVB-T", "DVB-T2", "DVB-S2"}), systems);
    // After the number, the name and the frequency.
    EXPECT_EQ("System", view->get_column(3)->get_title().raw());

    EditChannelDialog& edit = require_derived_widget<EditChannelDialog>(get_builder(), "dialog_edit_channel");
    EXPECT_EQ("DVB-T2, BANDWIDTH_1_712_MHZ, code rates FEC_NONE and FEC_NONE, QAM_256, TRANSMISSION_MODE_32K, guard interval "
              "GUARD_INTERVAL_19_256, HIERARCHY_NONE, stream 1, INVERSION_OFF",
              edit.describe_tuning(t2.transponder).raw());
    EXPECT_EQ("DVB-S2, horizontal polarisation, 22000000 symbols/s, FEC_3_5, APSK_16, ROLLOFF_20, PILOT_ON, "
              "INVERSION_OFF",
              edit.describe_tuning(s2.transponder).raw());

    Gtk::Entry* entry = nullptr;
    get_builder()->get_widget("entry_channel_name", entry);
    UiSteps steps;
    steps.then("edit dialog shown", [&]() { return edit.get_visible(); }, [&]() {
        entry->set_text("Quiva HD renamed");
        edit.response(Gtk::RESPONSE_OK);
    });
    steps.start();
    select_rows({1});
    click(get_builder(), "button_edit_selected_channel");
    EXPECT_TRUE(steps.is_done());
    // A copy that outlives the statement: the dialog returns the list by value.
    const ChannelList channels = dialog.get_channels();
    const Transponder& kept = channels[1].transponder;
    EXPECT_EQ("Quiva HD renamed", channels[1].name.raw());
    EXPECT_TRUE(kept == t2.transponder);
    EXPECT_EQ(1u, kept.stream_id);
    EXPECT_EQ(SYS_DVBT2, kept.get_delivery_system());
    EXPECT_EQ(TRANSMISSION_MODE_32K, kept.frontend_parameters.u.ofdm.transmission_mode);
}

TEST_F(ChannelsDialogTest, AnEmptyListStartsTheWizardOnceTheDialogShows)
{
    set_up("dvb-t");
    UiSteps steps;
    ChannelsDialog* dialog = nullptr;
    steps.then("wizard shown", [&]() { return dialog != nullptr && dialog->get_scan_dialog().get_visible(); },
               [&]() {
                   EXPECT_TRUE(dialog->get_visible());
                   EXPECT_EQ(dialog, dialog->get_scan_dialog().get_transient_for());
                   dialog->get_scan_dialog().hide();
               });
    steps.start();
    dialog = &open_dialog();
    EXPECT_TRUE(wait_until([&]() { return steps.is_done(); }));
    EXPECT_TRUE(dialog->get_visible());
    EXPECT_TRUE(dialog->get_channels().empty());
}

// The wizard's window is never built without a tuner, and built alone it
// says why it cannot start.
TEST_F(ChannelsDialogTest, WithoutATunerScanningSaysSo)
{
    set_up("");
    ChannelsDialog& dialog = open_dialog();
    pump(200);
    click(get_builder(), "button_scan");
    EXPECT_EQ("There are no DVB devices available", get_label_text(get_builder(), "label_channels_message"));
    EXPECT_THROW(dialog.get_scan_dialog(), Exception);

    ScanDialog& wizard = require_derived_widget<ScanDialog>(get_builder(), "window_scan_wizard", core());
    wizard.show();
    EXPECT_EQ("There are no DVB devices available", get_label_text(get_builder(), "label_scan_message"));
    Gtk::Widget* next = nullptr;
    get_builder()->get_widget("button_scan_wizard_next", next);
    EXPECT_FALSE(next->is_sensitive());
    EXPECT_TRUE(wizard.get_selected_channels().empty());
}
