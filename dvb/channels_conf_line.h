#ifndef QUIVA_DVB_CHANNELS_CONF_LINE_H
#define QUIVA_DVB_CHANNELS_CONF_LINE_H

#include "dvb/tuning_line.h"

// A line of a channels.conf file, split at ":"; its names are the kernel's
// enumerator names (FEC_3_4, QAM_64, BANDWIDTH_8_MHZ, h and v).
class ChannelsConfLine : public TuningLine
{
public:
    explicit ChannelsConfLine(const Glib::ustring& text);
};

#endif
