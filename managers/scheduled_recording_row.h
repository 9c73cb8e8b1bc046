#ifndef QUIVA_MANAGERS_SCHEDULED_RECORDING_ROW_H
#define QUIVA_MANAGERS_SCHEDULED_RECORDING_ROW_H

#include "data/row.h"
#include "managers/scheduled_recording.h"

// The eight columns of a scheduled_recording row, which the table of
// failures repeats: a recording into a row and back.
void write_recording_row(const ScheduledRecording& recording, Row& row);
ScheduledRecording read_recording_row(Row& row);

#endif
