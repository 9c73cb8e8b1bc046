#ifndef QUIVA_UI_AUTO_RECORD_H
#define QUIVA_UI_AUTO_RECORD_H

#include "managers/auto_record.h"

class Core;

// Recording by title: schedules every guide event whose title holds one of
// the titles of the setting "auto_record" (case ignored, titles only) and
// that is not scheduled yet, with the configured extra minutes. A refusal
// of one is kept in the outcome and the search goes on. GUI thread.
class AutoRecord
{
public:
    explicit AutoRecord(Core& core) : core(core) {}

    AutoRecordOutcome check();

private:
    Core& core;
};

#endif
