#ifndef QUIVA_CORE_CONFIGURATION_H
#define QUIVA_CORE_CONFIGURATION_H

#include <vector>
#include <glibmm/ustring.h>

typedef struct _GConfClient GConfClient;

// Typed access to the user's settings in GConf under "/apps/quiva/<key>".
// Nothing is cached: every read asks GConf at the moment of use. Unset keys
// read as "", 0, false or an empty list. A GConf error throws Exception with
// GConf's message, except that a missing session bus is logged once and all
// reads then give the unset values (writes are dropped).
class Configuration
{
public:
    Configuration();
    ~Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    // Takes the default client and writes the two start-up defaults
    // (epg_span_hours 3, epg_page_size 20) where the stored value is 0.
    void initialise();

    Glib::ustring get_string(const Glib::ustring& key);
    int get_int(const Glib::ustring& key);
    bool get_boolean(const Glib::ustring& key);
    std::vector<Glib::ustring> get_string_list(const Glib::ustring& key);

    void set_string(const Glib::ustring& key, const Glib::ustring& value);
    void set_int(const Glib::ustring& key, int value);
    void set_boolean(const Glib::ustring& key, bool value);
    void set_string_list(const Glib::ustring& key, const std::vector<Glib::ustring>& value);

private:
    GConfClient* get_client();
    // Consumes error: false when GConf cannot be reached at all (no bus).
    bool check_error(struct _GError* error, const Glib::ustring& key);
    // Locks, skips when unavailable, and checks the error of write_value.
    template <typename Write>
    void write(const Glib::ustring& key, Write write_value);

    GConfClient* client;
    bool unavailable;
};

#endif
