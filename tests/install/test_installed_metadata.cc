#include "tests/install/staged_install.h"

#include "tests/support/child_process.h"

#include <glibmm/fileutils.h>
#include <glibmm/keyfile.h>
#include <regex>
#include <set>

namespace {

const char desktop_file[] = QUIVA_INSTALL_DATADIR "/applications/org.quiva_tv.Quiva.desktop";
const char schema_file[] = QUIVA_INSTALL_DATADIR "/gconf/schemas/quiva.schemas";

std::string render_manual_page(const std::string& path, int& status)
{
    std::string output;
    status = run_program({"man", "--warnings", "-l", path}, output,
                         {{"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}});
    return output;
}

// The long options quiva's own --help lists.
std::set<std::string> long_options_of_quiva()
{
    std::string help;
    run_program({QUIVA_BINARY_DIR "/quiva", "--help"}, help, {{"LANGUAGE", "C"}});
    std::set<std::string> options;
    const std::regex option(R"((^|\s)(--[a-z][a-z-]+))");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
    {
        options.insert((*it)[2]);
    }
    return options;
}

// Every setting the program reads or writes, by the typed accessor it uses.
std::map<std::string, std::string> settings_used_by_the_sources()
{
    std::string files;
    for (const char* layer : {"core", "core/gui", "dvb", "streaming", "data", "managers", "playback", "ui", "app"})
    {
        const std::string folder = QUIVA_SOURCE_DIR "/" + std::string(layer);
        if (!Glib::file_test(folder, Glib::FILE_TEST_IS_DIR))
        {
            continue;
        }
        for (const std::string& name : Glib::Dir(folder))
        {
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".cc") == 0)
            {
                files += read_text(folder + "/" + name);
            }
        }
    }
    const std::map<std::string, std::string> types = {
        {"string", "string"}, {"int", "int"}, {"boolean", "bool"}, {"string_list", "list"}};
    std::map<std::string, std::string> keys;
    const std::regex access(R"([gs]et_(string_list|string|int|boolean)\(\"([a-z_]+)\")");
    for (std::sregex_iterator it(files.begin(), files.end(), access), end; it != end; ++it)
    {
        keys[(*it)[2]] = types.at((*it)[1]);
    }
    return keys;
}

}

class InstalledMetadata : public StagedInstall
{
};

TEST_F(InstalledMetadata, DesktopEntryValidatesAndStartsQuivaFromTheTvMenu)
{
    std::string output;
    EXPECT_EQ(0, run_program({"desktop-file-validate", installed(desktop_file)}, output)) << output;
    EXPECT_EQ("", output);

    Glib::KeyFile entry;
    entry.load_from_file(installed(desktop_file), Glib::KEY_FILE_KEEP_TRANSLATIONS);
    auto value = [&entry](const char* key, const char* locale) {
        return std::string(entry.get_locale_string("Desktop Entry", key, locale));
    };
    EXPECT_EQ("quiva", value("Exec", ""));
    EXPECT_EQ("quiva", value("Icon", ""));
    EXPECT_EQ("AudioVideo;TV;Video;", value("Categories", ""));
    EXPECT_EQ("Digital television viewer for GTK", value("Comment", "C"));
    EXPECT_EQ("Digitales Fernsehen unter GTK", value("Comment", "de"));
}

TEST_F(InstalledMetadata, AppStreamDataValidatesWithItsScreenshotAndRelease)
{
    const std::string file = installed(QUIVA_INSTALL_DATADIR "/metainfo/org.quiva_tv.Quiva.metainfo.xml");
    std::string output;
    EXPECT_EQ(0, run_program({"appstreamcli", "validate", "--no-net", "--no-color", file}, output)) << output;
    const std::string text = read_text(file);
    EXPECT_NE(std::string::npos, text.find("<release version=\"" QUIVA_VERSION "\"")) << text;
    EXPECT_NE(std::string::npos, text.find("<screenshot type=\"default\">")) << text;
    EXPECT_NE(std::string::npos, text.find("<launchable type=\"desktop-id\">org.quiva_tv.Quiva.desktop<"));
}

TEST_F(InstalledMetadata, ManualPagesRenderWithoutWarningsAndDocumentEveryOption)
{
    for (const char* page : {"quiva.1", "quiva-player.1"})
    {
        SCOPED_TRACE(page);
        int status = -1;
        const std::string text = render_manual_page(installed(QUIVA_INSTALL_MANDIR "/man1/" + std::string(page)),
                                                    status);
        EXPECT_EQ(0, status) << text;
        EXPECT_EQ(std::string::npos, text.find("warning")) << text;
        for (const char* section : {"NAME", "SYNOPSIS", "FILES", "ENVIRONMENT", "EXIT STATUS"})
        {
            EXPECT_NE(std::string::npos, text.find(std::string("\n") + section + "\n")) << section;
        }
    }
    int status = -1;
    const std::string quiva = render_manual_page(installed(QUIVA_INSTALL_MANDIR "/man1/quiva.1"), status);
    const std::set<std::string> options = long_options_of_quiva();
    EXPECT_GE(options.size(), 9u) << "quiva --help lists fewer options than it has";
    for (const std::string& option : options)
    {
        EXPECT_NE(std::string::npos, quiva.find(option)) << option << " is missing from quiva.1";
    }
    EXPECT_NE(std::string::npos, quiva.find("QUIVA_DVB_ROOT"));
}

TEST_F(InstalledMetadata, SettingsSchemaDescribesEverySettingWithItsDefault)
{
    TemporaryFolder gconf;
    const std::string source = "xml:merged:" + gconf.get_path();
    std::string output;
    // On a bus of its own: the install rule ends with stopping the session's
    // settings daemon, which the tests running beside this one are using.
    ASSERT_EQ(0, run_program({"dbus-run-session", "--", "gconftool-2", "--makefile-install-rule",
                              installed(schema_file)}, output,
                             {{"GCONF_CONFIG_SOURCE", source}}))
        << output;
    auto get = [&source](const std::string& key) {
        std::string value;
        run_program({"gconftool-2", "--direct", "--config-source=" + source, "--get", "/apps/quiva/" + key}, value);
        return value;
    };
    // The two the program writes at start, and the unset values of the others.
    const std::pair<const char*, const char*> defaults[] = {
        {"epg_span_hours", "3\n"}, {"epg_page_size", "20\n"}, {"keep_above", "false\n"},
        {"recording_directory", "\n"}, {"last_channel", "0\n"}, {"auto_record", "[]\n"},
    };
    for (const auto& entry : defaults)
    {
        EXPECT_EQ(entry.second, get(entry.first)) << entry.first;
    }

    const std::string schema = read_text(installed(schema_file));
    const std::map<std::string, std::string> keys = settings_used_by_the_sources();
    EXPECT_GE(keys.size(), 10u) << "the scan of the sources finds too few settings";
    for (const auto& key : keys)
    {
        const std::regex described("<applyto>/apps/quiva/" + key.first + "</applyto>\\s*<owner>quiva</owner>\\s*"
                                   "<type>" + key.second + "</type>");
        EXPECT_TRUE(std::regex_search(schema, described)) << key.first << " of type " << key.second;
    }
}
