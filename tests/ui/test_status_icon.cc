#include "core/configuration.h"
#include "dvb/device_manager.h"
#include "managers/channels_conf_import.h"
#include "streaming/stream_manager.h"
#include "tests/support/child_process.h"
#include "tests/support/virtual_adapter.h"
#include "ui/status_icon.h"

#include <fstream>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <regex>

// The notification-area icon over the real streams of a virtual tuner.

namespace {

std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}

TEST(StatusIcon, TellsWhatEveryTunerDoesAndShowsWhenRecording)
{
    std::string folder = Glib::build_filename(Glib::get_tmp_dir(), "quiva-icon-XXXXXX");
    ASSERT_NE(nullptr, mkdtemp(&folder[0]));
    setenv("HOME", folder.c_str(), 1);
    std::string output;
    ASSERT_EQ(0, run_program({QUIVA_BINARY_DIR "/tools/sample-mux/quiva-sample-mux", "--output", folder + "/samples",
                              "--networks", "dvb-t", "--seconds", "4"}, output)) << output;
    std::string config = Glib::file_get_contents(folder + "/samples/virtual-dvb.conf");
    config = std::regex_replace(config, std::regex("file=dvb-t/"), "file=");
    VirtualAdapter adapter(config, {{"T578.ts", read_file(folder + "/samples/dvb-t/T578.ts")},
                                    {"T586.ts", read_file(folder + "/samples/dvb-t/T586.ts")}});
    std::vector<Channel> channels;
    import_channels_conf(folder + "/samples/dvb-t/channels.conf", FE_OFDM,
                         [&channels](const Channel& channel) { channels.push_back(channel); });
    ASSERT_GE(channels.size(), 2u);
    for (unsigned int i = 0; i < channels.size(); i++)
    {
        channels[i].channel_id = i + 1;
    }

    int argc = 1;
    char name[] = "test_ui";
    char* args[] = {name, nullptr};
    char** argv = args;
    Gtk::Main kit(argc, argv);
    get_configuration().set_boolean("display_status_icon", false);
    get_device_manager().initialise();
    StreamManager& streams = get_stream_manager();
    streams.create(5000);
    streams.start();

    StatusIcon icon;
    icon.update();
    EXPECT_EQ("Quiva is idle", icon.get_icon()->get_tooltip_text());
    EXPECT_EQ("quiva", icon.get_icon()->get_icon_name());
    EXPECT_FALSE(icon.get_icon()->get_visible());

    streams.start_display(channels[0]);
    streams.start_recording(channels[1]);
    get_configuration().set_boolean("display_status_icon", true);
    icon.update();
    const Glib::ustring tooltip = icon.get_icon()->get_tooltip_text();
    EXPECT_TRUE(std::regex_match(std::string(tooltip), std::regex("Now showing: [^\n]*\nRecording: [^\n]*")))
        << tooltip;
    EXPECT_EQ("quiva-recording", icon.get_icon()->get_icon_name());
    EXPECT_TRUE(icon.get_icon()->get_visible());

    // Settings are shared with the tests beside this one: the recording goes
    // where theirs go, and is removed here.
    std::string recording;
    for (const std::unique_ptr<FrontendThread>& thread : streams.get_frontend_threads())
    {
        for (const std::unique_ptr<ChannelStream>& stream : thread->get_streams())
        {
            if (stream->is_recording())
            {
                recording = stream->get_filename();
            }
        }
    }
    streams.stop_recording(channels[1]);
    if (!recording.empty())
    {
        remove(recording.c_str());
    }
    streams.stop_display();
    icon.update();
    EXPECT_EQ("Quiva is idle", icon.get_icon()->get_tooltip_text());
    EXPECT_EQ("quiva", icon.get_icon()->get_icon_name());
    streams.stop();
    run_program({"rm", "-rf", folder}, output);
}
