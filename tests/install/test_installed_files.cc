#include "tests/install/staged_install.h"

#include <algorithm>
#include <glibmm/fileutils.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/main.h>
#include <sys/stat.h>

namespace {

const char* const icon_names[] = {"quiva", "quiva-recording"};
const int icon_sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

std::string icon_folder(int size)
{
    return std::string(QUIVA_INSTALL_DATADIR "/icons/hicolor/") + std::to_string(size) + "x" +
           std::to_string(size) + "/apps/";
}

std::vector<std::string> expected_files()
{
    std::vector<std::string> files = {
        QUIVA_INSTALL_BINDIR "/quiva",
        QUIVA_INSTALL_BINDIR "/quiva-player",
        QUIVA_INSTALL_DATADIR "/applications/org.quiva_tv.Quiva.desktop",
        QUIVA_INSTALL_DATADIR "/metainfo/org.quiva_tv.Quiva.metainfo.xml",
        QUIVA_INSTALL_DATADIR "/gconf/schemas/quiva.schemas",
        QUIVA_INSTALL_LOCALEDIR "/de/LC_MESSAGES/quiva.mo",
        QUIVA_INSTALL_MANDIR "/man1/quiva.1",
        QUIVA_INSTALL_MANDIR "/man1/quiva-player.1",
    };
    if (Glib::file_test(QUIVA_SOURCE_DIR "/glade/quiva.ui", Glib::FILE_TEST_EXISTS))
    {
        files.push_back(QUIVA_INSTALL_DATADIR "/quiva/glade/quiva.ui");
    }
    for (const char* name : icon_names)
    {
        for (int size : icon_sizes)
        {
            files.push_back(icon_folder(size) + name + ".png");
        }
        files.push_back(std::string(QUIVA_INSTALL_DATADIR "/icons/hicolor/scalable/apps/") + name + ".svg");
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Width and height from a PNG's IHDR chunk; 0 x 0 for anything else.
std::pair<int, int> png_size(const std::string& path)
{
    const std::vector<unsigned char> bytes = read_file_bytes(path);
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 24 || !std::equal(signature, signature + 8, bytes.begin()) ||
        std::string(bytes.begin() + 12, bytes.begin() + 16) != "IHDR")
    {
        return {0, 0};
    }
    auto number = [&bytes](size_t at) {
        return int(bytes[at]) << 24 | int(bytes[at + 1]) << 16 | int(bytes[at + 2]) << 8 | int(bytes[at + 3]);
    };
    return {number(16), number(20)};
}

// Where a theme that searches icon_root before the system's finds the icon.
std::string look_up(const std::string& icon_root, const char* name, int size)
{
    Glib::RefPtr<Gtk::IconTheme> theme = Gtk::IconTheme::create();
    theme->set_search_path(std::vector<Glib::ustring>{icon_root, "/usr/share/icons"});
    Gtk::IconInfo info = theme->lookup_icon(name, size, Gtk::ICON_LOOKUP_NO_SVG);
    return info ? std::string(info.get_filename()) : std::string("not found");
}

}

class InstalledFiles : public StagedInstall
{
};

TEST_F(InstalledFiles, AreExactlyWhatTheDesktopExpectsAndNothingElse)
{
    EXPECT_EQ(expected_files(), list_files());
    EXPECT_TRUE(is_executable(installed(QUIVA_INSTALL_BINDIR "/quiva")));
    EXPECT_TRUE(is_executable(installed(QUIVA_INSTALL_BINDIR "/quiva-player")));
}

TEST_F(InstalledFiles, IconsHaveEverySizeAndTheThemeFindsThemInstalledAndInTheBuildTree)
{
    int argc = 0;
    char** argv = nullptr;
    Gtk::Main kit(argc, argv);
    for (const char* name : icon_names)
    {
        for (int size : icon_sizes)
        {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(size));
            const std::string file = icon_folder(size) + name + ".png";
            EXPECT_EQ(std::make_pair(size, size), png_size(installed(file)));
            EXPECT_EQ(installed(file), look_up(installed(QUIVA_INSTALL_DATADIR "/icons"), name, size));
            // The build tree's share/ serves as an XDG data folder before any install.
            EXPECT_EQ(QUIVA_BINARY_DIR "/share/icons/hicolor/" + file.substr(file.find("hicolor/") + 8),
                      look_up(QUIVA_BINARY_DIR "/share/icons", name, size));
        }
    }
}
