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
