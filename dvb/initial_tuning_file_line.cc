#include "dvb/initial_tuning_file_line.h"

#include "dvb/tuning_names.h"

namespace {

const TuningNameTables initial_tuning_file_names = {
    nullptr, initial_tuning_file_bandwidth_table, initial_tuning_file_fec_table,
    initial_tuning_file_modulation_table, initial_tuning_file_transmission_mode_table,
    initial_tuning_file_guard_interval_table, initial_tuning_file_hierarchy_table,
    initial_tuning_file_polarisation_table, initial_tuning_file_rolloff_table, nullptr};

}

InitialTuningFileLine::InitialTuningFileLine(const Glib::ustring& text)
    : TuningLine(text, " \t", initial_tuning_file_names)
{
}
