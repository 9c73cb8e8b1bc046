#include "player/post_plugins.h"

#include "player/output.h"
#include "player/player_stream.h"

#include <cstdint>

namespace {

// Tries each name in turn, then the first name the plugin lists.
template <typename End, typename Lookup, typename List>
End* find_end(xine_post_t* plugin, const char* first, const char* second, Lookup lookup, List list)
{
    for (const char* name : {first, second})
    {
        if (End* end = lookup(plugin, name))
        {
            return end;
        }
    }
    const char* const* names = list(plugin);
    return names != nullptr && names[0] != nullptr ? lookup(plugin, names[0]) : nullptr;
}

struct PluginEnds
{
    xine_post_out_t* output;
    xine_post_in_t* input;
};

// kind is "video" or "audio": the output is "<kind> out" or "<kind>", the
// input "<kind>" or "<kind> in". purpose names the plugin in the failures.
PluginEnds find_ends(xine_post_t* plugin, const std::string& kind, const char* purpose)
{
    const std::string out = kind + " out";
    const std::string in = kind + " in";
    PluginEnds ends;
    ends.output = find_end<xine_post_out_t>(plugin, out.c_str(), kind.c_str(), xine_post_output,
                                            xine_post_list_outputs);
    if (ends.output == nullptr)
    {
        throw PlayerError(format_text("Failed to get xine plugin output for %s\n", purpose));
    }
    ends.input = find_end<xine_post_in_t>(plugin, kind.c_str(), in.c_str(), xine_post_input,
                                          xine_post_list_inputs);
    if (ends.input == nullptr)
    {
        throw PlayerError(format_text("Failed to get xine plugin input for %s\n", purpose));
    }
    return ends;
}

void wire_tvtime(PlayerStream& stream)
{
    xine_post_wire_video_port(xine_get_video_source(stream.get_stream()), stream.get_video_port());
    xine_post_t* plugin = stream.create_post_plugin("tvtime");
    if (plugin == nullptr)
    {
        throw PlayerError("Failed to create tvtime plugin\n");
    }
    const PluginEnds ends = find_ends(plugin, "video", "deinterlacing");
    xine_post_wire(xine_get_video_source(stream.get_stream()), ends.input);
    xine_post_wire_video_port(ends.output, stream.get_video_port());
}

}

void set_up_deinterlacing(PlayerStream& stream, const char* deinterlace_type)
{
    const std::string type = deinterlace_type;
    if (type == "tvtime")
    {
        wire_tvtime(stream);
    }
    stream.set_deinterlacer_state(type == "tvtime" || type == "standard");
}

void DualLanguage::set_state(int new_mode)
{
    if (new_mode == mode)
    {
        return;
    }
    if (new_mode == 0)
    {
        if (plugin != nullptr)
        {
            print_progress("Disabling dual language\n");
            xine_post_wire_audio_port(xine_get_audio_source(stream.get_stream()), stream.get_audio_port());
        }
        mode = 0;
        return;
    }
    print_progress(new_mode == 1 ? "Enabling left channel\n" : "Enabling right channel\n");
    try
    {
        wire_channel(new_mode);
        mode = new_mode;
    }
    catch (const PlayerError& error)
    {
        print_failure("%s", error.what());
    }
}

void DualLanguage::wire_channel(int new_mode)
{
    if (plugin != nullptr)
    {
        print_progress("upmix_mono plugin already created, using existing\n");
    }
    else
    {
        print_progress("Creating upmix_mono plugin\n");
        xine_post_wire_audio_port(xine_get_audio_source(stream.get_stream()), stream.get_audio_port());
        plugin = stream.create_post_plugin("upmix_mono");
        if (plugin == nullptr)
        {
            throw PlayerError("Failed to create upmix_mono plugin\n");
        }
        print_progress("upmix_mono plugin created\n");
    }
    const PluginEnds ends = find_ends(plugin, "audio", "upmix_mono");
    xine_post_wire(xine_get_audio_source(stream.get_stream()), ends.input);
    xine_post_wire_audio_port(ends.output, stream.get_audio_port());
    print_progress("upmix_mono plugin wired\n");

    const int32_t channel = new_mode == 1 ? 0 : 1;
    print_progress("Setting channel on upmix_mono plugin to %d\n", channel);
    xine_post_in_t* parameters_input = xine_post_input(plugin, "parameters");
    const xine_post_api_t* api =
        parameters_input != nullptr ? static_cast<const xine_post_api_t*>(parameters_input->data) : nullptr;
    if (api == nullptr || api->get_param_descr()->struct_size != 4)
    {
        throw PlayerError("ASSERT: parameter size != 4\n");
    }
    api->set_parameters(plugin, &channel);
}
