#include "core/configuration.h"

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"

#include <gconf/gconf-client.h>
#include <memory>
#include <mutex>

namespace {

// GConf's default client is one for the whole process and not safe for
// concurrent use, and workers read settings too: every store, of whichever
// core, takes this one lock around it.
std::recursive_mutex& gconf_mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

Glib::ustring full_key(const Glib::ustring& key)
{
    return Glib::ustring::compose("/apps/quiva/%1", key);
}

struct IntRange
{
    const char* key;
    int lower;
    int upper;
};

// As the spin buttons of the preferences dialog offer them.
const IntRange INT_RANGES[] = {
    { "record_extra_before", 0, 120 },
    { "record_extra_after", 0, 120 },
    { "epg_span_hours", 1, 24 },
    { "epg_page_size", 1, 100 },
    { "live_buffer_minutes", 1, 600 },
    { "live_buffer_megabytes", 1, 1048576 },
};

}

Configuration::Configuration() : client(nullptr), unavailable(false) {}

Configuration::~Configuration()
{
    if (client != nullptr)
    {
        g_object_unref(client);
    }
}

GConfClient* Configuration::get_client()
{
    if (client == nullptr)
    {
        client = gconf_client_get_default();
        if (client == nullptr)
        {
            throw Exception(_("Failed to get the GConf client"));
        }
    }
    return client;
}

bool Configuration::check_error(GError* error, const Glib::ustring& key)
{
    if (error == nullptr)
    {
        return true;
    }
    const Glib::ustring message = trim_string(error->message);
    const bool no_server = error->domain == GCONF_ERROR && error->code == GCONF_ERROR_NO_SERVER;
    g_error_free(error);
    if (no_server)
    {
        unavailable = true;
        g_message("Settings are unavailable (%s); using unset values for every setting", message.c_str());
        return false;
    }
    throw Exception(Glib::ustring::compose(_("Failed to access setting '%1': %2"), key, message));
}

void Configuration::initialise()
{
    std::lock_guard<std::recursive_mutex> lock(gconf_mutex());
    get_client();
    // Unset reads as 0, outside the range get_int keeps to.
    if (read_int("epg_span_hours") == 0)
    {
        set_int("epg_span_hours", 3);
    }
    if (read_int("epg_page_size") == 0)
    {
        set_int("epg_page_size", 20);
    }
    if (read_int("live_buffer_minutes") == 0)
    {
        set_int("live_buffer_minutes", 30);
    }
    if (read_int("live_buffer_megabytes") == 0)
    {
        set_int("live_buffer_megabytes", 2048);
    }
    // A guide that tells the time and the numbers to type, unless the user
    // has said otherwise.
    for (const char* key : {"show_epg_header", "show_epg_time", "show_channel_number"})
    {
        if (!unavailable && !is_set(key))
        {
            set_boolean(key, true);
        }
    }
}

bool Configuration::is_set(const Glib::ustring& key)
{
    GError* error = nullptr;
    GConfValue* value = gconf_client_get_without_default(get_client(), full_key(key).c_str(), &error);
    const bool set = value != nullptr;
    if (value != nullptr)
    {
        gconf_value_free(value);
    }
    return check_error(error, key) && set;
}

Glib::ustring Configuration::get_string(const Glib::ustring& key)
{
    std::lock_guard<std::recursive_mutex> lock(gconf_mutex());
    if (unavailable)
    {
        return "";
    }
    GError* error = nullptr;
    gchar* value = gconf_client_get_string(get_client(), full_key(key).c_str(), &error);
    Glib::ustring result = value != nullptr ? value : "";
    g_free(value);
    return check_error(error, key) ? result : "";
}

bool Configuration::get_int_range(const Glib::ustring& key, int& lower, int& upper)
{
    for (const IntRange& range : INT_RANGES)
    {
        if (key == range.key)
        {
            lower = range.lower;
            upper = range.upper;
            return true;
        }
    }
    return false;
}

int Configuration::get_int(const Glib::ustring& key)
{
    const int value = read_int(key);
    int lower = 0;
    int upper = 0;
    if (!get_int_range(key, lower, upper) || (lower <= value && value <= upper))
    {
        return value;
    }
    const int kept = value < lower ? lower : upper;
    g_debug("Setting '%s' is %d, outside %d to %d: using %d", key.c_str(), value, lower, upper, kept);
    return kept;
}

int Configuration::read_int(const Glib::ustring& key)
{
    std::lock_guard<std::recursive_mutex> lock(gconf_mutex());
    if (unavailable)
    {
        return 0;
    }
    GError* error = nullptr;
    int value = gconf_client_get_int(get_client(), full_key(key).c_str(), &error);
    return check_error(error, key) ? value : 0;
}

bool Configuration::get_boolean(const Glib::ustring& key)
{
    std::lock_guard<std::recursive_mutex> lock(gconf_mutex());
    if (unavailable)
    {
        return false;
    }
    GError* error = nullptr;
    bool value = gconf_client_get_bool(get_client(), full_key(key).c_str(), &error);
    return check_error(error, key) && value;
}

std::vector<Glib::ustring> Configuration::get_string_list(const Glib::ustring& key)
{
    std::lock_guard<std::recursive_mutex> lock(gconf_mutex());
    std::vector<Glib::ustring> result;
    if (unavailable)
    {
        return result;
    }
    GError* error = nullptr;
    GSList* list = gconf_client_get_list(get_client(), full_key(key).c_str(), GCONF_VALUE_STRING, &error);
    for (GSList* item = list; item != nullptr; item = item->next)
    {
        result.push_back(static_cast<const char*>(item->data));
        g_free(item->data);
    }
    g_slist_free(list);
    if (!check_error(error, key))
    {
        result.clear();
    }
    return result;
}

template <typename Write>
void Configuration::write(const Glib::ustring& key, Write write_value)
{
    std::lock_guard<std::recursive_mutex> lock(gconf_mutex());
    if (unavailable)
    {
        return;
    }
    GError* error = nullptr;
    write_value(get_client(), full_key(key).c_str(), &error);
    check_error(error, key);
}

void Configuration::set_string(const Glib::ustring& key, const Glib::ustring& value)
{
    write(key, [&value](GConfClient* c, const char* k, GError** e) { gconf_client_set_string(c, k, value.c_str(), e); });
}

void Configuration::set_int(const Glib::ustring& key, int value)
{
    write(key, [value](GConfClient* c, const char* k, GError** e) { gconf_client_set_int(c, k, value, e); });
}

void Configuration::set_boolean(const Glib::ustring& key, bool value)
{
    write(key, [value](GConfClient* c, const char* k, GError** e) { gconf_client_set_bool(c, k, value, e); });
}

void Configuration::set_string_list(const Glib::ustring& key, const std::vector<Glib::ustring>& value)
{
    GSList* list = nullptr;
    for (auto it = value.rbegin(); it != value.rend(); ++it)
    {
        list = g_slist_prepend(list, const_cast<char*>(it->c_str()));
    }
    std::unique_ptr<GSList, decltype(&g_slist_free)> owner(list, &g_slist_free);
    write(key, [list](GConfClient* c, const char* k, GError** e) {
        gconf_client_set_list(c, k, GCONF_VALUE_STRING, list, e);
    });
}
