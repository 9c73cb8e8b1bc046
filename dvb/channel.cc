#include "dvb/channel.h"

Channel::Channel() : channel_id(0), sort_order(0), service_id(0)
{
}

bool Channel::operator==(const Channel& channel) const
{
    // The argument's delivery system decides what the transponder rule
    // compares, so this channel's transponder goes on the right.
    return service_id == channel.service_id && channel.transponder == transponder;
}

unsigned int Channel::get_transponder_frequency() const
{
    return transponder.frontend_parameters.frequency;
}

Glib::ustring Channel::get_text() const
{
    Glib::ustring text = name;
    EpgEvent event;
    if (epg_events.get_current(event))
    {
        text += " - " + event.get_title();
    }
    return text;
}
