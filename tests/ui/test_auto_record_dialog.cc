#include "core/configuration.h"
#include "core/exception.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/auto_record_dialog.h"
#include "ui/widgets.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/builder.h>
#include <gtkmm/treeview.h>
#include <gtkmm/entry.h>

// The auto-record dialog of the real UI file over the auto_record setting.

namespace {

class AutoRecord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogSteps::start_gtk();
        builder = Gtk::Builder::create_from_file(QUIVA_SOURCE_DIR "/glade/quiva.ui");
        dialog = &require_derived_widget<AutoRecordDialog>(builder, "dialog_auto_record", configuration);
        builder->get_widget("tree_view_auto_record", tree_view);
        dialog->signal_saved().connect([this]() { saves++; });
        reset();
        ASSERT_EQ(2u, configuration.get_string_list("auto_record").size()) << "settings need the session bus";
    }

    void TearDown() override
    {
        configuration.set_string_list("auto_record", {});
        delete dialog;
    }

    void reset() { configuration.set_string_list("auto_record", {"  News ", "Film"}); }

    void run(std::deque<std::function<void()>> steps)
    {
        DialogSteps driver(std::move(steps));
        dialog->run();
        EXPECT_TRUE(driver.done()) << "the dialog ended before all its steps";
        EXPECT_FALSE(dialog->get_visible());
    }

    std::function<void()> press(int response)
    {
        return [this, response]() { dialog->response(response); };
    }

    // Starts editing the last row and types text into its entry.
    std::function<void()> type_into_last_row(const Glib::ustring& text)
    {
        return [this, text]() {
            const int last = static_cast<int>(tree_view->get_model()->children().size()) - 1;
            tree_view->set_cursor(Gtk::TreeModel::Path(std::to_string(last)), *tree_view->get_column(0), true);
            editing_entry()->set_text(text);
        };
    }

    Gtk::Entry* editing_entry()
    {
        for (Gtk::Widget* child : tree_view->get_children())
        {
            if (Gtk::Entry* entry = dynamic_cast<Gtk::Entry*>(child))
            {
                return entry;
            }
        }
        ADD_FAILURE() << "no cell is being edited";
        static Gtk::Entry none;
        return &none;
    }

    // What GTK sends the entry when the user clicks elsewhere.
    std::function<void()> move_focus_away()
    {
        return [this]() {
            GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
            Gtk::Entry* entry = editing_entry();
            event->focus_change.window = static_cast<GdkWindow*>(g_object_ref(entry->get_window()->gobj()));
            event->focus_change.in = FALSE;
            gtk_widget_send_focus_change(GTK_WIDGET(entry->gobj()), event);
            gdk_event_free(event);
        };
    }

    std::function<void()> press_escape()
    {
        return [this]() {
            GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
            Gtk::Entry* entry = editing_entry();
            event->key.window = static_cast<GdkWindow*>(g_object_ref(entry->get_window()->gobj()));
            event->key.keyval = GDK_Escape;
            gtk_widget_event(GTK_WIDGET(entry->gobj()), event);
            gdk_event_free(event);
        };
    }

    Glib::RefPtr<Gtk::Builder> builder;
    Configuration configuration;
    AutoRecordDialog* dialog = nullptr;
    Gtk::TreeView* tree_view = nullptr;
    int saves = 0;
};

typedef std::vector<Glib::ustring> Titles;

// One test: the cases share the one auto_record key of the session's
// settings, which tests in other processes must not see changing under them.
TEST_F(AutoRecord, EditsReachTheSettingOnlyThroughClose)
{
    {
        SCOPED_TRACE("trimmed, empty rows dropped, in the order shown");
        run({[this]() { dialog->on_add(); }, [this]() { dialog->on_add(); }, type_into_last_row("  \t "),
             [this]() { editing_entry()->activate(); }, [this]() { dialog->on_add(); },
             type_into_last_row(" Late News "), [this]() { editing_entry()->activate(); }, press(0)});
        EXPECT_EQ(Titles({"News", "Film", "Late News"}), configuration.get_string_list("auto_record"));
        EXPECT_EQ(1, saves);
    }
    {
        // GTK 2 cancels an edit whose entry loses focus, which clicking Close does.
        SCOPED_TRACE("typed without Enter, then the focus moved");
        reset();
        run({[this]() { dialog->on_add(); }, type_into_last_row("Documentary"), move_focus_away(),
             [this]() { EXPECT_TRUE(tree_view->get_children().empty()) << "the edit should have ended"; },
             press(0)});
        EXPECT_EQ(Titles({"News", "Film", "Documentary"}), configuration.get_string_list("auto_record"));
    }
    {
        SCOPED_TRACE("Escape, and closing by the window manager");
        reset();
        run({[this]() { dialog->on_add(); }, type_into_last_row("Unwanted"), press_escape(), press(0)});
        EXPECT_EQ(Titles({"News", "Film"}), configuration.get_string_list("auto_record"));
        run({type_into_last_row("Edited"), [this]() { editing_entry()->activate(); },
             press(Gtk::RESPONSE_DELETE_EVENT)});
        EXPECT_EQ(Titles({"News", "Film"}), configuration.get_string_list("auto_record"));
        EXPECT_EQ(3, saves);
    }
    {
        SCOPED_TRACE("Delete");
        reset();
        run({[this]() {
                 tree_view->get_selection()->unselect_all();
                 try
                 {
                     dialog->on_delete();
                     ADD_FAILURE() << "Delete without a selection went through";
                 }
                 catch (const Exception& exception)
                 {
                     EXPECT_EQ("No row selected", exception.what());
                 }
             },
             [this]() {
                 tree_view->get_selection()->select(Gtk::TreeModel::Path("0"));
                 dialog->on_delete();
             },
             press(0)});
        EXPECT_EQ(Titles({"Film"}), configuration.get_string_list("auto_record"));
    }
}

}
