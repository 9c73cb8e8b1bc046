#ifndef QUIVA_DVB_CHANNELS_CONF_LINE_H
#define QUIVA_DVB_CHANNELS_CONF_LINE_H

#include "dvb/tuning_line.h"

// A line of a channels.conf file, split at ":". The named getters translate
// a field through the channels.conf tables of dvb/tuning_names.h and throw
// Exception "Failed to find a value for '%1'" for an unknown name.
class ChannelsConfLine : public TuningLine
{
public:
    explicit ChannelsConfLine(const Glib::ustring& text);

    int get_inversion(int index) const;
    int get_bandwidth(int index) const;
    int get_fec(int index) const;
    int get_modulation(int index) const;
    int get_transmission_mode(int index) const;
    int get_guard_interval(int index) const;
    int get_hierarchy(int index) const;
    int get_polarisation(int index) const;
};

#endif
