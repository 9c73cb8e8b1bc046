#ifndef QUIVA_DVB_INITIAL_TUNING_FILE_LINE_H
#define QUIVA_DVB_INITIAL_TUNING_FILE_LINE_H

#include "dvb/tuning_line.h"

// A line of a legacy initial tuning file, split at spaces and tabs; its
// names are the scan tools' short forms (3/4, QAM64, 8MHz, H, V, L, R).
class InitialTuningFileLine : public TuningLine
{
public:
    explicit InitialTuningFileLine(const Glib::ustring& text);
};

#endif
