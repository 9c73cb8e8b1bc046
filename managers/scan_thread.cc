#include "managers/scan_thread.h"

ScanThread::ScanThread(Frontend& frontend, const std::vector<Transponder>& transponders)
    : Thread("Scan", true), frontend(frontend), transponders(transponders)
{
}

ScanThread::~ScanThread()
{
    // The base destructor would join only after the scanner is gone.
    join(true);
}

void ScanThread::run()
{
    scanner.start(frontend, transponders, [this] { return is_terminated(); });
}
