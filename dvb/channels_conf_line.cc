#include "dvb/channels_conf_line.h"

#include "dvb/tuning_names.h"

namespace {

const TuningNameTables channels_conf_names = {
    channels_conf_inversion_table, channels_conf_bandwidth_table, channels_conf_fec_table,
    channels_conf_modulation_table, channels_conf_transmission_mode_table, channels_conf_guard_interval_table,
    channels_conf_hierarchy_table, channels_conf_polarisation_table, channels_conf_rolloff_table,
    channels_conf_pilot_table};

}

ChannelsConfLine::ChannelsConfLine(const Glib::ustring& text) : TuningLine(text, ":", channels_conf_names)
{
}
