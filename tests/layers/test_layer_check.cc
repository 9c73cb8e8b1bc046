#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/database_test_support.h"

#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

#include <string>

namespace {

struct IncludeCase
{
    const char* file;    // where the include is planted, inside a tree of its own
    const char* line;    // the line planted
    const char* refused; // what the check must name, or nullptr: allowed
};

const IncludeCase include_cases[] = {
    // Up a layer, written every way the compiler accepts.
    {"dvb/up.h", "#include \"streaming/frontend_thread.h\"", "dvb/up.h: streaming/frontend_thread.h"},
    {"core/up.cc", "#include <managers/channel_manager.h>", "core/up.cc: managers/channel_manager.h"},
    {"data/sub/up.cc", "#include \"../../ui/main_window.h\"", "data/sub/up.cc: ../../ui/main_window.h"},
    {"streaming/up.cc", "  #  include   \"data/connection.h\"", "streaming/up.cc: data/connection.h"},
    {"managers/up.cc", "#include_next <playback/engine.h>", "managers/up.cc: playback/engine.h"},
    {"core/far.cc", "#include \"../../../elsewhere.h\"", "core/far.cc: ../../../elsewhere.h"},
    // Every C++ extension is read.
    {"core/up.hpp", "#include \"dvb/channel.h\"", "core/up.hpp: dvb/channel.h"},
    {"core/up.hh", "#include \"dvb/channel.h\"", "core/up.hh: dvb/channel.h"},
    {"dvb/up.inc", "#include \"managers/epg_thread.h\"", "dvb/up.inc: managers/epg_thread.h"},
    {"dvb/up.ipp", "#include \"managers/epg_thread.h\"", "dvb/up.ipp: managers/epg_thread.h"},
    {"data/up.cpp", "#include \"managers/epg_thread.h\"", "data/up.cpp: managers/epg_thread.h"},
    {"data/up.cxx", "#include \"managers/epg_thread.h\"", "data/up.cxx: managers/epg_thread.h"},
    // The folders above the library.
    {"playback/up.cc", "#include \"ui/main_window.h\"", "playback/up.cc: ui/main_window.h"},
    {"ui/test.cc", "#include \"tests/support/log_capture.h\"", "ui/test.cc: tests/support/log_capture.h"},
    {"ui/player.cc", "#include \"player/command_line.h\"", "ui/player.cc: player/command_line.h"},
    {"player/core.cc", "#include \"core/common.h\"", "player/core.cc: core/common.h"},
    {"tools/x/ui.cc", "#include <ui/main_window.h>", "tools/x/ui.cc: ui/main_window.h"},
    {"bench/x/player.cc", "#include \"player/command_line.h\"", "bench/x/player.cc: player/command_line.h"},
    {"tests/x/bench.cc", "#include \"bench/x/support.h\"", "tests/x/bench.cc: bench/x/support.h"},
    // Toolkit headers below the windows, and xine outside the player.
    {"managers/gtk.cc", "#include <gtk/gtk.h>", "managers/gtk.cc: gtk/gtk.h"},
    {"data/gtkmm.cc", "#include <gtkmm.h>", "data/gtkmm.cc: gtkmm.h"},
    {"dvb/gtkmm.h", "#include \"gtkmm/window.h\"", "dvb/gtkmm.h: gtkmm/window.h"},
    {"streaming/gdk.cc", "#include <gdk/gdkx.h>", "streaming/gdk.cc: gdk/gdkx.h"},
    {"core/gdkmm.cc", "#include <gdkmm/window.h>", "core/gdkmm.cc: gdkmm/window.h"},
    {"dvb/x.cc", "#include <X11/Xlib.h>", "dvb/x.cc: X11/Xlib.h"},
    {"core/pango.cc", "#include <pango/pango.h>", "core/pango.cc: pango/pango.h"},
    {"ui/xine.cc", "#include <xine.h>", "ui/xine.cc: xine.h"},
    {"playback/xine.cc", "#include <xine/xineutils.h>", "playback/xine.cc: xine/xineutils.h"},
    {"tests/xine.cc", "#include <xine.h>", "tests/xine.cc: xine.h"},
    {"managers/gconf.cc", "#include <gconf/gconf-client.h>", "managers/gconf.cc: gconf/gconf-client.h"},
    {"ui/gconf.cc", "#include <gconf/gconf-client.h>", "ui/gconf.cc: gconf/gconf-client.h"},
    {"player/gtk.cc", "#include <gtk/gtk.h>", "player/gtk.cc: gtk/gtk.h"},
    {"tools/x/gdk.cc", "#include <gdk/gdk.h>", "tools/x/gdk.cc: gdk/gdk.h"},
    // What the layers allow.
    {"managers/down.cc", "#include \"dvb/channel.h\"", nullptr},
    {"managers/same.cc", "#include \"managers/channel_manager.h\"", nullptr},
    {"managers/beside.cc", "#include \"section_layout.h\"", nullptr},
    {"streaming/system.cc", "#include <linux/dvb/dmx.h>", nullptr},
    {"core/gconf.cc", "#include <gconf/gconf-client.h>", nullptr},
    {"playback/gtk.cc", "#include <gtkmm/widget.h>", nullptr},
    {"playback/x.cc", "#include <X11/Xlib.h>", nullptr},
    {"ui/down.cc", "#include \"playback/engine.h\"", nullptr},
    {"ui/gdk.cc", "#include <gdk/gdkx.h>", nullptr},
    {"player/xine.cc", "#include <xine.h>", nullptr},
    {"player/x.cc", "#include <X11/Xlib.h>", nullptr},
    {"tools/x/down.cc", "#include \"managers/channel_manager.h\"", nullptr},
    {"bench/x/tests.cc", "#include \"tests/support/child_process.h\"", nullptr},
    {"tests/x/player.cc", "#include \"player/clock_follower.h\"", nullptr},
    {"tests/x/gtk.cc", "#include <gtkmm/window.h>", nullptr},
    {"dvb/comment.cc", "// #include <gtk/gtk.h>", nullptr},
    {"dvb/text.cc", "const char* text = \"#include <gtk/gtk.h>\";", nullptr},
    // Not a source file.
    {"dvb/notes.txt", "#include <gtk/gtk.h>", nullptr},
};

// Runs the check over tree; its exit status, its messages in output.
int check_layers(const std::string& tree, std::string& output)
{
    return run_program({QUIVA_CMAKE_COMMAND, "-DSOURCE_DIR=" + tree, "-P",
                        std::string(QUIVA_SOURCE_DIR) + "/cmake/check_layers.cmake"},
                       output);
}

void plant(const std::string& tree, const std::string& file, const std::string& text)
{
    std::string path = Glib::build_filename(tree, file);
    ASSERT_EQ(0, g_mkdir_with_parents(Glib::path_get_dirname(path).c_str(), 0700)) << path;
    Glib::file_set_contents(path, text);
}

TEST(LayerCheck, RefusesEachKindOfViolationAndAllowsTheRest)
{
    for (const IncludeCase& test_case : include_cases)
    {
        SCOPED_TRACE(std::string(test_case.file) + ": " + test_case.line);
        TemporaryFolder tree;
        plant(tree.get_path(), test_case.file, std::string("#pragma once\n") + test_case.line + "\n");
        std::string output;
        int status = check_layers(tree.get_path(), output);
        if (test_case.refused)
        {
            EXPECT_NE(0, status);
            EXPECT_NE(std::string::npos, output.find(test_case.refused)) << output;
        }
        else
        {
            EXPECT_EQ(0, status) << output;
        }
    }
}

TEST(LayerCheck, NamesEveryViolationOfATree)
{
    TemporaryFolder tree;
    plant(tree.get_path(), "dvb/a.h", "#include \"streaming/frontend_thread.h\"\n#include <xine.h>\n");
    plant(tree.get_path(), "ui/b.cc", "#include <gtkmm.h>\n#include \"player/command_line.h\"\n");
    std::string output;
    EXPECT_NE(0, check_layers(tree.get_path(), output));
    for (const char* expected : {"dvb/a.h: streaming/frontend_thread.h", "dvb/a.h: xine.h (xine",
                                 "ui/b.cc: player/command_line.h"})
    {
        EXPECT_NE(std::string::npos, output.find(expected)) << expected << "\n" << output;
    }
    EXPECT_EQ(std::string::npos, output.find("gtkmm.h")) << output;
}

TEST(LayerCheck, TodaysTreeKeepsItsLayers)
{
    std::string output;
    EXPECT_EQ(0, check_layers(QUIVA_SOURCE_DIR, output)) << output;
}

} // namespace
