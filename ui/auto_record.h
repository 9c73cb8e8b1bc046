#ifndef QUIVA_UI_AUTO_RECORD_H
#define QUIVA_UI_AUTO_RECORD_H

class Core;

// Recording by title: schedules every guide event whose title holds one of
// the titles of the setting "auto_record" (compared in upper case, titles
// only) and that is not scheduled yet, with the configured extra minutes.
// A failure for one event goes to the core's events as an ERROR and the
// search goes on. GUI thread.
class AutoRecord
{
public:
    explicit AutoRecord(Core& core) : core(core) {}

    void check();

private:
    Core& core;
};

#endif
