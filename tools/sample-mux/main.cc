// quiva-sample-mux: writes the sample multiplexes the virtual adapter plays.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <glib.h>
#include <stdexcept>

#include "tools/sample-mux/network_plan.h"
#include "tools/sample-mux/network_writer.h"
#include "tools/sample-mux/tuning_files.h"

namespace
{

gchar* output_option = nullptr;
gchar* networks_option = nullptr;
gint64 base_time_option = 0;
gdouble seconds_option = 8;
gboolean verbose_option = FALSE;

const GOptionEntry ENTRIES[] = {
    {"output", 'o', 0, G_OPTION_ARG_FILENAME, &output_option, "Folder to write into (required)", "DIR"},
    {"networks", 'n', 0, G_OPTION_ARG_STRING, &networks_option,
        "Comma-separated networks: dvb-t, dvb-c, dvb-s, atsc, dvb-t2, dvb-s2 (default: the first four)", "LIST"},
    {"base-time", 'b', 0, G_OPTION_ARG_INT64, &base_time_option,
        "UTC seconds since 1970 the guide is built around (default: now)", "SECONDS"},
    {"seconds", 's', 0, G_OPTION_ARG_DOUBLE, &seconds_option, "Length of each stream in seconds (default: 8)", "N"},
    {"verbose", 'v', 0, G_OPTION_ARG_NONE, &verbose_option, "Print progress", nullptr},
    {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};

std::vector<std::string> selected_networks()
{
    if (!networks_option)
        return get_default_network_names();
    std::vector<std::string> names;
    gchar** parts = g_strsplit(networks_option, ",", -1);
    for (gchar** p = parts; *p; p++)
        if (**p)
            names.push_back(*p);
    g_strfreev(parts);
    return names;
}

int generate()
{
    GeneratorOptions options;
    options.output = output_option;
    options.base_time = base_time_option > 0 ? (time_t)base_time_option : time(nullptr);
    options.seconds = seconds_option;
    if (options.seconds < 2 || options.seconds > 120)
        throw std::invalid_argument("--seconds must be between 2 and 120");
    std::vector<NetworkPlan> networks;
    for (const std::string& name : selected_networks())
        networks.push_back(make_network_plan(name));
    std::vector<VirtualAdapterEntry> adapters;
    for (const NetworkPlan& network : networks)
    {
        g_message("Writing %s into %s/%s", network.name.c_str(), options.output.c_str(), network.name.c_str());
        write_network(network, options);
        adapters.push_back({&network, network.name + "/"});
    }
    std::string config = options.output + "/virtual-dvb.conf";
    std::ofstream(config) << make_virtual_dvb_config(adapters);
    std::ofstream(options.output + "/base-time") << options.base_time << '\n';
    g_message("Wrote %s (one adapter per network)", config.c_str());
    return 0;
}

}

int main(int argc, char** argv)
{
    GOptionContext* context = g_option_context_new("- write sample DVB and ATSC multiplexes");
    g_option_context_add_main_entries(context, ENTRIES, nullptr);
    GError* error = nullptr;
    bool parsed = g_option_context_parse(context, &argc, &argv, &error);
    g_option_context_free(context);
    if (!parsed || !output_option)
    {
        fprintf(stderr, "quiva-sample-mux: %s\n", parsed ? "--output is required" : error->message);
        g_clear_error(&error);
        return 2;
    }
    if (verbose_option)
        g_setenv("G_MESSAGES_DEBUG", "all", TRUE);
    try
    {
        return generate();
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "quiva-sample-mux: %s\n", e.what());
        return 1;
    }
}
