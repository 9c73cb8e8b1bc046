#ifndef QUIVA_DVB_INITIAL_TUNING_FILE_LINE_H
#define QUIVA_DVB_INITIAL_TUNING_FILE_LINE_H

#include "dvb/tuning_line.h"

// A line of a legacy initial tuning file, split at spaces and tabs. The
// named getters translate a field through the short-form tables of
// dvb/tuning_names.h and throw Exception "Failed to find a value for '%1'"
// for an unknown name.
class InitialTuningFileLine : public TuningLine
{
public:
    explicit InitialTuningFileLine(const Glib::ustring& text);

    int get_bandwidth(int index) const;
    int get_fec(int index) const;
    int get_modulation(int index) const;
    int get_transmission_mode(int index) const;
    int get_guard_interval(int index) const;
    int get_hierarchy(int index) const;
    int get_polarisation(int index) const;
};

#endif
