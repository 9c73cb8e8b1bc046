#include "core/common.h"
#include "dvb/epg_event.h"
#include "tests/support/child_process.h"
#include "ui/actions.h"
#include "ui/epg_grid_layout.h"
#include "ui/ui_file.h"

#include <clocale>
#include <cstdlib>
#include <glib/gi18n-lib.h>
#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <glibmm/miscutils.h>
#include <gtkmm/main.h>
#include <memory>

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

    std::unique_ptr<Actions> actions;
    Glib::RefPtr<Gtk::Builder> builder = load_ui_file(
        QUIVA_SOURCE_DIR "/glade/quiva.ui",
        [&actions](const Glib::RefPtr<Gtk::Builder>& loaded) { actions.reset(new Actions(loaded)); });
    const std::vector<Glib::RefPtr<Gtk::ActionGroup>> groups = actions->ui_manager->get_action_groups();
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
    EXPECT_EQ("Den laufenden Sender aufnehmen",
              actions->toggle_action_record_current->property_tooltip().get_value());

    Gtk::Dialog* dialog = nullptr;
    builder->get_widget("dialog_database_version", dialog);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("Quiva-Datenbank", dialog->get_title());
}

// Days and dates in German word order and German names: the formats come
// from the catalogue, the names from a German locale made for the test.
TEST(TranslatedInterface, DatesReadInTheLanguagesOrder)
{
    std::string locales = Glib::build_filename(Glib::get_tmp_dir(), "quiva-locale-XXXXXX");
    ASSERT_NE(nullptr, mkdtemp(&locales[0]));
    std::string output;
    ASSERT_EQ(0, run_program({"localedef", "-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"}, output))
        << output;
    setenv("LOCPATH", locales.c_str(), 1);
    setenv("LANGUAGE", "de", 1);
    ASSERT_NE(nullptr, setlocale(LC_ALL, "de_DE.UTF-8"));
    bindtextdomain(GETTEXT_PACKAGE, QUIVA_BUILD_LOCALE_DIR);
    bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
    textdomain(GETTEXT_PACKAGE);

    struct tm local = {};
    local.tm_year = 2027 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 3;
    local.tm_hour = 20;
    local.tm_min = 15;
    local.tm_isdst = -1;
    const time_t start = mktime(&local);
    EpgEvent event;
    event.start_time = convert_to_utc_time(start);
    event.duration = 2700;
    EXPECT_EQ("Sonntag, 3. Januar 2027, 20:15", event.get_start_time_text());
    EXPECT_EQ("So, 3. Jan", get_guide_day_text(start));
    const Glib::ustring tooltip = get_programme_tooltip(event);
    EXPECT_NE(std::string::npos, tooltip.raw().find("\nSonntag, 3. Januar (20:15 - 21:00)")) << tooltip;
    setlocale(LC_ALL, "C.UTF-8");
    run_program({"rm", "-rf", locales}, output);
}
