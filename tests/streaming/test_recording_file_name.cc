#include <gtest/gtest.h>

#include "core/configuration.h"
#include "streaming/recording_file_name.h"

#include <fcntl.h>
#include <fstream>
#include <unistd.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

namespace {

// Stands in for the user's user-dirs.dirs, the file GLib reads the videos
// folder from; the one there before comes back afterwards.
class UserDirs
{
public:
    UserDirs() : path(Glib::build_filename(g_get_user_config_dir(), "user-dirs.dirs"))
    {
        had_file = Glib::file_test(path, Glib::FILE_TEST_EXISTS);
        if (had_file)
        {
            saved = Glib::file_get_contents(path);
        }
        g_mkdir_with_parents(g_get_user_config_dir(), 0700);
    }
    ~UserDirs()
    {
        if (had_file)
        {
            Glib::file_set_contents(path, saved);
        }
        else
        {
            g_unlink(path.c_str());
        }
        g_reload_user_special_dirs_cache();
    }
    void write(const std::string& text)
    {
        Glib::file_set_contents(path, text);
        g_reload_user_special_dirs_cache();
    }

private:
    std::string path;
    bool had_file = false;
    std::string saved;
};

}

TEST(RecordingFileName, NamesFromChannelDescriptionAndTime)
{
    struct Case
    {
        const char* channel;
        const char* description;
        bool remove_colon;
        const char* expected;
    };
    const Case cases[] = {
        {"Das Erste/HD", "", false, "Das Erste_HD - Tue 22 Dec 2026 01:05:00 UTC.mpeg"},
        {"Das Erste/HD", "", true, "Das Erste_HD - Tue 22 Dec 2026 01_05_00 UTC.mpeg"},
        {"ZDF", "News: 19/20", false, "News: 19_20 - ZDF - Tue 22 Dec 2026 01:05:00 UTC.mpeg"},
        {"A/B/C", "x:y", true, "x_y - A_B_C - Tue 22 Dec 2026 01_05_00 UTC.mpeg"},
        // Bidirectional controls and C0 codes from a channels.conf or the air.
        {"Eins\a\x1B[2J", "Holiday \u202Egpj.exe", false, "Holiday gpj.exe - Eins[2J - Tue 22 Dec 2026 01:05:00 UTC.mpeg"},
        {"Zwei", "Line\nbreak\u2067x\u2069", false, "Line breakx - Zwei - Tue 22 Dec 2026 01:05:00 UTC.mpeg"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, make_recording_file_name(c.channel, c.description, "Tue 22 Dec 2026 01:05:00 UTC",
                                                       c.remove_colon)
                                  .raw());
    }
}

TEST(RecordingFileName, GoesToTheStoredFolderOrElseTheUsersVideosFolder)
{
    struct Case
    {
        const char* name;
        const char* stored;
        const char* user_dirs;
        std::string expected;
    };
    const std::string home = Glib::getenv("HOME");
    // GLib keeps a folder it once knew when a reload finds none, so the
    // case without one goes first.
    // The stored folder exists: the setting is shared with the tests that
    // record meanwhile, whose recordings a missing folder would refuse.
    char stored[] = "/tmp/quiva-R\xc3\xa9""cordings-XXXXXX";
    ASSERT_NE(nullptr, g_mkdtemp(stored));
    const Case cases[] = {
        {"unset, no videos folder", "", "XDG_MUSIC_DIR=\"/srv/Musik\"\n", home},
        {"unset, with a videos folder", "", "XDG_VIDEOS_DIR=\"/srv/Filme\"\n", "/srv/Filme"},
        {"unset, videos folder under home", "", "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", home + "/Videos"},
        {"stored", stored, "XDG_VIDEOS_DIR=\"/srv/Filme\"\n", stored},
    };
    Configuration configuration;
    const Glib::ustring previous = configuration.get_string("recording_directory");
    UserDirs user_dirs;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        configuration.set_string("recording_directory", c.stored);
        user_dirs.write(c.user_dirs);
        EXPECT_EQ(c.expected, get_recording_directory(configuration));
        EXPECT_EQ(c.expected, Glib::path_get_dirname(make_recording_path(configuration, "ZDF", "News")));
    }
    configuration.set_string("recording_directory", previous);
    g_rmdir(stored);
}

// Titles from the guide and channel names have no length limit; a file name
// has 255 bytes. A Cyrillic title of 300 bytes, CJK text of three bytes a
// character and a long channel name all give a name the folder takes, cut on
// a character boundary, with the time and ".mpeg" kept.
TEST(RecordingFileName, LongNamesAreCutToWhatTheFileSystemTakes)
{
    std::string cyrillic;
    for (int i = 0; i < 150; i++)
    {
        cyrillic += "\xd0\x96"; // Ж
    }
    std::string cjk;
    for (int i = 0; i < 90; i++)
    {
        cjk += "\xe7\x95\xaa"; // 番
    }
    struct Case
    {
        const char* name;
        std::string channel;
        std::string description;
    };
    const Case cases[] = {
        {"Cyrillic title", "Первый канал", cyrillic},
        {"CJK title", "NHK", cjk},
        {"long channel name, no title", std::string(300, 'C'), ""},
    };
    // Made in a folder of its own, not through the shared setting, which the
    // tests beside this one change while it runs.
    char folder[] = "/tmp/quiva-file-name-XXXXXX";
    ASSERT_NE(nullptr, g_mkdtemp(folder));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Glib::ustring name =
            make_recording_file_name(c.channel, c.description, "Tue 22 Dec 2026 01:05:00 UTC", false);
        EXPECT_LE(name.bytes(), 255u);
        EXPECT_GT(name.bytes(), 240u) << "cut no more than needed";
        EXPECT_TRUE(name.validate()) << "cut inside a character";
        EXPECT_EQ(0u, name.find(Glib::ustring(c.description.empty() ? c.channel : c.description).substr(0, 20)));
        EXPECT_EQ(" - Tue 22 Dec 2026 01:05:00 UTC.mpeg", name.raw().substr(name.bytes() - 36));
        EXPECT_NE(std::string::npos, name.raw().find("\xe2\x80\xa6 - Tue")) << "the cut is marked";

        const std::string path = std::string(folder) + "/" + name.raw();
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        EXPECT_NE(-1, fd) << path << ": " << g_strerror(errno);
        if (fd != -1)
        {
            close(fd);
            g_unlink(path.c_str());
        }
    }
    g_rmdir(folder);
}
