#include "ui/actions.h"
#include "ui/ui_file.h"

#include <clocale>
#include <cstdlib>
#include <glib/gi18n-lib.h>
#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/main.h>

// The windows in German through the build tree's catalogue: texts of the UI
// file (the builder's translation domain) and of the code (gettext) alike.
TEST(TranslatedInterface, MenusAndDialogsOfTheUiFileAreGerman)
{
    setenv("LANGUAGE", "de", 1);
    setlocale(LC_ALL, "C.UTF-8");
    bindtextdomain(GETTEXT_PACKAGE, QUIVA_BUILD_LOCALE_DIR);
    bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
    int argc = 0;
    char** argv = nullptr;
    Gtk::Main kit(argc, argv);

    Glib::RefPtr<Gtk::Builder> builder = load_ui_file(QUIVA_SOURCE_DIR "/glade/quiva.ui", create_actions);
    const std::vector<Glib::RefPtr<Gtk::ActionGroup>> groups = ui_manager->get_action_groups();
    ASSERT_EQ(1u, groups.size());
    const Glib::RefPtr<Gtk::ActionGroup> group = groups.front();
    const std::pair<const char*, const char*> labels[] = {
        {"action_file", "_Datei"},               // the code's menu names
        {"action_audio_channel_left", "_Links"},
        {"action_quit", "_Beenden"},             // the UI file's actions
        {"toggle_action_record_current", "_Aufnehmen"},
    };
    for (const auto& label : labels)
    {
        Glib::RefPtr<Gtk::Action> action = group->get_action(label.first);
        ASSERT_TRUE(action) << label.first;
        EXPECT_EQ(label.second, action->property_label().get_value()) << label.first;
    }
    EXPECT_EQ("Den laufenden Sender aufnehmen", toggle_action_record_current->property_tooltip().get_value());

    Gtk::Dialog* dialog = nullptr;
    builder->get_widget("dialog_database_version", dialog);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("Quiva-Datenbank", dialog->get_title());
    release_actions();
}
