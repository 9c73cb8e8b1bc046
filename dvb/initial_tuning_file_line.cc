#include "dvb/initial_tuning_file_line.h"

#include "dvb/tuning_names.h"

InitialTuningFileLine::InitialTuningFileLine(const Glib::ustring& text) : TuningLine(text, " \t")
{
}

int InitialTuningFileLine::get_bandwidth(int index) const
{
    return get_value(index, initial_tuning_file_bandwidth_table);
}

int InitialTuningFileLine::get_fec(int index) const
{
    return get_value(index, initial_tuning_file_fec_table);
}

int InitialTuningFileLine::get_modulation(int index) const
{
    return get_value(index, initial_tuning_file_modulation_table);
}

int InitialTuningFileLine::get_transmission_mode(int index) const
{
    return get_value(index, initial_tuning_file_transmission_mode_table);
}

int InitialTuningFileLine::get_guard_interval(int index) const
{
    return get_value(index, initial_tuning_file_guard_interval_table);
}

int InitialTuningFileLine::get_hierarchy(int index) const
{
    return get_value(index, initial_tuning_file_hierarchy_table);
}

int InitialTuningFileLine::get_polarisation(int index) const
{
    return get_value(index, initial_tuning_file_polarisation_table);
}
