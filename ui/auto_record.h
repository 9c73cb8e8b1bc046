#ifndef QUIVA_UI_AUTO_RECORD_H
#define QUIVA_UI_AUTO_RECORD_H

#include "managers/auto_record.h"
#include "managers/background_work.h"

class Core;

// Recording by title: schedules every guide event whose title holds one of
// the titles of the setting "auto_record" (case ignored, titles only) and
// that is not scheduled yet, with the configured extra minutes, on the
// core's worker (schedule_auto_recordings). The settings and the channel
// shown are read on the GUI thread when the search is prepared.
class AutoRecord
{
public:
    explicit AutoRecord(Core& core) : core(core) {}

    // The search to run on the worker: it posts what it scheduled (and,
    // with say_nothing_new, that it found nothing new) as an ERROR, and
    // SCHEDULE_CHANGED when it scheduled something. Its failure propagates.
    BackgroundWork::Job prepare(bool say_nothing_new);
    // prepare, queued on the worker; a failure is posted.
    void start(bool say_nothing_new);

private:
    Core& core;
};

#endif
