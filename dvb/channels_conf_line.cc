#include "dvb/channels_conf_line.h"

#include "dvb/tuning_names.h"

ChannelsConfLine::ChannelsConfLine(const Glib::ustring& text) : TuningLine(text, ":")
{
}

int ChannelsConfLine::get_inversion(int index) const
{
    return get_value(index, channels_conf_inversion_table);
}

int ChannelsConfLine::get_bandwidth(int index) const
{
    return get_value(index, channels_conf_bandwidth_table);
}

int ChannelsConfLine::get_fec(int index) const
{
    return get_value(index, channels_conf_fec_table);
}

int ChannelsConfLine::get_modulation(int index) const
{
    return get_value(index, channels_conf_modulation_table);
}

int ChannelsConfLine::get_transmission_mode(int index) const
{
    return get_value(index, channels_conf_transmission_mode_table);
}

int ChannelsConfLine::get_guard_interval(int index) const
{
    return get_value(index, channels_conf_guard_interval_table);
}

int ChannelsConfLine::get_hierarchy(int index) const
{
    return get_value(index, channels_conf_hierarchy_table);
}

int ChannelsConfLine::get_polarisation(int index) const
{
    return get_value(index, channels_conf_polarisation_table);
}
