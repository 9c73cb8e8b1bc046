#ifndef QUIVA_UI_CHANNEL_INFO_H
#define QUIVA_UI_CHANNEL_INFO_H

#include "dvb/channel.h"

#include <ctime>
#include <glibmm/ustring.h>

// What the on-screen display says about a channel, in plain text: its
// number and name, the programme on now and the one after it with their
// local times, and whether the channel is being recorded.
struct ChannelInfo
{
    Glib::ustring heading; // "3  Quiva Klassik Radio"
    Glib::ustring current; // "20:00 - 21:30  News", or "No programme information"
    Glib::ustring next;    // "21:30 - 22:15  Film"; empty when the guide knows none
    bool recording = false;
};

// number counts from 1 as the channel list does; now is on the guide's time
// scale (get_utc_time). The next programme is the first to start once the
// current one ends, or after now when nothing is on.
ChannelInfo describe_channel(const Channel& channel, unsigned int number, bool recording, time_t now);

#endif
