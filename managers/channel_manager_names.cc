#include "managers/channel_manager_names.h"

Glib::ustring ChannelManagerNames::take(const Glib::ustring& name)
{
    if (taken.insert(name.raw()).second)
    {
        return name;
    }
    int& suffix = next_suffix.emplace(name.raw(), 2).first->second;
    for (;; suffix++)
    {
        Glib::ustring candidate = Glib::ustring::compose("%1 (%2)", name, std::to_string(suffix));
        if (taken.insert(candidate.raw()).second)
        {
            suffix++;
            return candidate;
        }
    }
}

void ChannelManagerNames::clear()
{
    taken.clear();
    next_suffix.clear();
}
