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

    // Takes the default client and writes the start-up defaults:
    // epg_span_hours 3 and epg_page_size 20 where the stored value is 0;
    // show_epg_header, show_epg_time and show_channel_number true where the
    // user has stored no value.
    void initialise();

    Glib::ustring get_string(const Glib::ustring& key);
    // Kept inside the key's range (get_int_range), with a message when the
    // stored value lies outside: a hand-set epg_span_hours of 5000 would
    // build a guide no table can hold.
    int get_int(const Glib::ustring& key);
    bool get_boolean(const Glib::ustring& key);
    std::vector<Glib::ustring> get_string_list(const Glib::ustring& key);

    void set_string(const Glib::ustring& key, const Glib::ustring& value);
    void set_int(const Glib::ustring& key, int value);
    void set_boolean(const Glib::ustring& key, bool value);
    void set_string_list(const Glib::ustring& key, const std::vector<Glib::ustring>& value);

    // The range the preferences dialog allows for an integer key; false
    // for a key without one.
    static bool get_int_range(const Glib::ustring& key, int& lower, int& upper);

private:
    int read_int(const Glib::ustring& key);
    GConfClient* get_client();
    // Whether the user has stored a value (a schema's default is not one).
    bool is_set(const Glib::ustring& key);
    // Consumes error: false when GConf cannot be reached at all (no bus).
    bool check_error(struct _GError* error, const Glib::ustring& key);
    // Locks, skips when unavailable, and checks the error of write_value.
    template <typename Write>
    void write(const Glib::ustring& key, Write write_value);

    GConfClient* client;
    bool unavailable;
};

#endif
