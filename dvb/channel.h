#ifndef QUIVA_DVB_CHANNEL_H
#define QUIVA_DVB_CHANNEL_H

#include "dvb/epg_events.h"
#include "dvb/transponder.h"

#include <glibmm/ustring.h>
#include <vector>

// One receivable service: what the user picks, what gets tuned, what
// recordings and guide events belong to. Held by value in the channel
// manager's list; everyone else refers to it by reference or channel_id.
class Channel
{
public:
    Channel();

    unsigned int channel_id; // 0 until first saved
    Glib::ustring name;
    int sort_order; // assigned by the channel manager
    Glib::ustring mrl;
    EpgEvents epg_events;
    int service_id; // program number in the PAT
    Transponder transponder;

    // Same service on the same transponder, judged by this channel's
    // delivery system; ids, names and order take no part.
    bool operator==(const Channel& channel) const;
    bool operator!=(const Channel& channel) const { return !(*this == channel); }

    unsigned int get_transponder_frequency() const;
    // The name, followed by " - " and the title of the current event if any.
    Glib::ustring get_text() const;
};

typedef std::vector<Channel> ChannelList;

#endif
