#ifndef QUIVA_MANAGERS_CHANNEL_MANAGER_NAMES_H
#define QUIVA_MANAGERS_CHANNEL_MANAGER_NAMES_H

#include <glibmm/ustring.h>
#include <string>
#include <unordered_map>
#include <unordered_set>

// The channel names in use. The stored names are unique, and two channels
// of one name (the same service on two multiplexes) would make one push the
// other's row out: a taken name becomes "Name (2)", "Name (3)", ..., the
// first free one, as the channels dialog names a renamed import.
class ChannelManagerNames
{
public:
    // name when it is free, else the first free "name (k)" from k = 2; the
    // result counts as taken from now on.
    Glib::ustring take(const Glib::ustring& name);
    void clear();

private:
    std::unordered_set<std::string> taken;
    // Names are only ever added until clear, so a suffix found taken stays
    // taken: the next search for the same name starts after it.
    std::unordered_map<std::string, int> next_suffix;
};

#endif
