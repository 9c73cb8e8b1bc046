#include "config.h"

#include "parameter_names.h"

#include <algorithm>
#include <glib.h>
#include <linux/dvb/frontend.h>
#include <memory>
#include <stdexcept>

namespace
{

struct KeyFileDeleter
{
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

std::runtime_error key_error(const std::string& group, const std::string& key, const std::string& what)
{
    return std::runtime_error("[" + group + "] " + key + ": " + what);
}

std::string get_string(GKeyFile* file, const std::string& group, const char* key, const std::string& fallback)
{
    gchar* value = g_key_file_get_string(file, group.c_str(), key, nullptr);
    if (value == nullptr)
    {
        return fallback;
    }
    std::string result = value;
    g_free(value);
    // Key files keep trailing blanks before a comment on the same line.
    size_t comment = result.find('#');
    if (comment != std::string::npos)
    {
        result.erase(comment);
    }
    result.erase(result.find_last_not_of(" \t") + 1);
    return result;
}

uint64_t get_number(GKeyFile* file, const std::string& group, const char* key, uint64_t fallback, uint64_t maximum)
{
    std::string text = get_string(file, group, key, "");
    if (text.empty())
    {
        return fallback;
    }
    char* end = nullptr;
    unsigned long long value = g_ascii_strtoull(text.c_str(), &end, 10);
    if (*end != '\0' || value > maximum)
    {
        throw key_error(group, key, "'" + text + "' is not a number from 0 to " + std::to_string(maximum));
    }
    return value;
}

int get_parameter(GKeyFile* file, const std::string& group, const char* key, ParameterKind kind, const char* fallback)
{
    std::string text = get_string(file, group, key, fallback);
    int value = 0;
    if (text.empty() && *fallback == '\0')
    {
        return 0;
    }
    if (!parse_parameter(kind, text, value))
    {
        throw key_error(group, key, "unknown value '" + text + "'");
    }
    return value;
}

// signal_dbm and cnr_db come together: a driver that measures one in
// decibels measures both.
void read_decibels(GKeyFile* file, const std::string& group, TransponderConfig& t)
{
    std::string signal = get_string(file, group, "signal_dbm", ""), cnr = get_string(file, group, "cnr_db", "");
    if (signal.empty() && cnr.empty())
    {
        return;
    }
    auto parse = [&](const std::string& text, const char* key, double low, double high) {
        char* end = nullptr;
        double value = g_ascii_strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || value < low || value > high)
        {
            throw key_error(group, key, "'" + text + "' is not a number from " + std::to_string((int)low) + " to "
                + std::to_string((int)high) + " (both signal_dbm and cnr_db are needed)");
        }
        return (int64_t)(value * 1000 + (value < 0 ? -0.5 : 0.5));
    };
    t.signal_mdbm = parse(signal, "signal_dbm", -120, 20);
    t.cnr_mdb = parse(cnr, "cnr_db", -10, 60);
    t.has_decibels = true;
}

DeliverySystem parse_type(const std::string& group, const std::string& text)
{
    static const std::pair<const char*, DeliverySystem> names[] = {
        { "DVB-T", DeliverySystem::DVB_T }, { "DVB-C", DeliverySystem::DVB_C },
        { "DVB-S", DeliverySystem::DVB_S }, { "ATSC", DeliverySystem::ATSC },
        { "DVB-T2", DeliverySystem::DVB_T2 }, { "DVB-S2", DeliverySystem::DVB_S2 },
        { "unsupported", DeliverySystem::UNSUPPORTED }, { "broken", DeliverySystem::BROKEN } };
    for (const auto& name : names)
    {
        if (text == name.first)
        {
            return name.second;
        }
    }
    throw key_error(group, "type", "unknown delivery system '" + text + "'");
}

AdapterConfig read_adapter(GKeyFile* file, const std::string& group)
{
    AdapterConfig adapter;
    std::string number = group.substr(7);
    char* end = nullptr;
    adapter.index = (int)g_ascii_strtoll(number.c_str(), &end, 10);
    if (number.empty() || *end != '\0' || adapter.index < 0 || adapter.index > 63)
    {
        throw std::runtime_error("[" + group + "]: adapter groups are named adapter0 to adapter63");
    }
    adapter.type = parse_type(group, get_string(file, group, "type", "DVB-T"));
    adapter.name = get_string(file, group, "name", "Quiva Virtual " + get_string(file, group, "type", "DVB-T"));
    return adapter;
}

void read_tuning(GKeyFile* file, const std::string& group, TransponderConfig& t)
{
    t.inversion = get_parameter(file, group, "inversion", ParameterKind::INVERSION, "INVERSION_AUTO");
    t.bandwidth = get_parameter(file, group, "bandwidth", ParameterKind::BANDWIDTH, "BANDWIDTH_8_MHZ");
    t.code_rate_HP = get_parameter(file, group, "code_rate_HP", ParameterKind::CODE_RATE, "FEC_AUTO");
    t.code_rate_LP = get_parameter(file, group, "code_rate_LP", ParameterKind::CODE_RATE, "FEC_AUTO");
    t.constellation = get_parameter(file, group, "constellation", ParameterKind::MODULATION, "QAM_AUTO");
    t.transmission_mode = get_parameter(file, group, "transmission_mode", ParameterKind::TRANSMISSION_MODE,
        "TRANSMISSION_MODE_AUTO");
    t.guard_interval = get_parameter(file, group, "guard_interval", ParameterKind::GUARD_INTERVAL,
        "GUARD_INTERVAL_AUTO");
    t.hierarchy_information = get_parameter(file, group, "hierarchy_information", ParameterKind::HIERARCHY,
        "HIERARCHY_AUTO");
    t.modulation = get_parameter(file, group, "modulation", ParameterKind::MODULATION, "QAM_AUTO");
    t.fec_inner = get_parameter(file, group, "fec_inner", ParameterKind::CODE_RATE, "FEC_AUTO");
    t.symbol_rate = (uint32_t)get_number(file, group, "symbol_rate", 0, UINT32_MAX);
    std::string polarisation = get_string(file, group, "polarisation", "H");
    if (polarisation != "H" && polarisation != "V")
    {
        throw key_error(group, "polarisation", "must be H or V");
    }
    t.polarisation = polarisation[0];
    t.satellite = (int)get_number(file, group, "satellite", 0, 3);
    t.delivery_system = get_parameter(file, group, "delivery_system", ParameterKind::DELIVERY_SYSTEM, "");
    t.stream_id = (uint32_t)get_number(file, group, "stream_id", ~0U, UINT32_MAX);
    t.scrambling_sequence_index = (uint32_t)get_number(file, group, "scrambling_sequence_index", 0, 262142);
    t.pilot = get_parameter(file, group, "pilot", ParameterKind::PILOT, "PILOT_AUTO");
    t.rolloff = get_parameter(file, group, "rolloff", ParameterKind::ROLLOFF, "ROLLOFF_AUTO");
    read_decibels(file, group, t);
}

TransponderConfig read_transponder(GKeyFile* file, const std::string& group, const std::string& folder)
{
    TransponderConfig t;
    t.name = group.substr(12);
    std::string adapters = get_string(file, group, "adapters", "");
    for (const char* p = adapters.c_str(); *p != '\0';)
    {
        char* end = nullptr;
        long index = strtol(p, &end, 10);
        if (end == p)
        {
            throw key_error(group, "adapters", "expected a list of adapter numbers like 0;1");
        }
        t.adapters.push_back((int)index);
        p = end;
        while (*p == ';' || *p == ',' || *p == ' ')
        {
            p++;
        }
    }
    t.frequency = (uint32_t)get_number(file, group, "frequency", 0, UINT32_MAX);
    if (t.frequency == 0)
    {
        throw key_error(group, "frequency", "missing");
    }
    std::string name = get_string(file, group, "file", "");
    if (name.empty())
    {
        throw key_error(group, "file", "missing");
    }
    t.file = g_path_is_absolute(name.c_str()) ? name : folder + "/" + name;
    t.signal_strength = (uint16_t)get_number(file, group, "signal_strength", 52000, 65535);
    t.snr = (uint16_t)get_number(file, group, "snr", 40000, 65535);
    t.lock_delay_ms = (int)get_number(file, group, "lock_delay_ms", 100, 600000);
    t.bit_rate = get_number(file, group, "bit_rate", 0, 1000000000);
    read_tuning(file, group, t);
    return t;
}

// GLib refuses "[group]  # comment"; people write it anyway.
std::string without_header_comments(const std::string& text)
{
    std::string result;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t close = line.find(']');
        if (!line.empty() && line[0] == '[' && close != std::string::npos)
        {
            line.erase(close + 1);
        }
        result += line + "\n";
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return result;
}

}

bool TransponderConfig::on_adapter(int adapter) const
{
    return adapters.empty() || std::find(adapters.begin(), adapters.end(), adapter) != adapters.end();
}

Config load_config(const std::string& path)
{
    KeyFilePtr file(g_key_file_new());
    GError* error = nullptr;
    gchar* contents = nullptr;
    bool loaded = g_file_get_contents(path.c_str(), &contents, nullptr, &error);
    if (loaded)
    {
        std::string text = without_header_comments(contents);
        g_free(contents);
        loaded = g_key_file_load_from_data(file.get(), text.c_str(), text.size(), G_KEY_FILE_NONE, &error);
    }
    if (!loaded)
    {
        std::string message = "Cannot read configuration '" + path + "': " + error->message;
        g_error_free(error);
        throw std::runtime_error(message);
    }
    Config config;
    // Absolute, because a daemon changes to / and "switch" names files later.
    gchar* folder = g_path_get_dirname(path.c_str());
    gchar* absolute = g_canonicalize_filename(folder, nullptr);
    config.folder = absolute;
    g_free(absolute);
    g_free(folder);
    std::unique_ptr<gchar*, decltype(&g_strfreev)> groups(g_key_file_get_groups(file.get(), nullptr), &g_strfreev);
    for (gchar** group = groups.get(); *group != nullptr; group++)
    {
        std::string name = *group;
        if (name.rfind("adapter", 0) == 0)
        {
            config.adapters.push_back(read_adapter(file.get(), name));
        }
        else if (name.rfind("transponder ", 0) == 0)
        {
            config.transponders.push_back(read_transponder(file.get(), name, config.folder));
        }
    }
    if (config.adapters.empty())
    {
        throw std::runtime_error("Configuration '" + path + "' has no [adapterN] group");
    }
    return config;
}
