#include "managers/scan_thread.h"

ScanThread::ScanThread(Frontend& frontend, const std::vector<Transponder>& transponders,
                       const ScanSettings& settings)
    : Thread("Scan", true), scanner(settings), frontend(frontend), transponders(transponders)
{
}

ScanThread::~ScanThread()
{
    // The base destructor would join only after the scanner is gone.
    stop();
}

// The stop request first: an interrupted wait without it would only move
// the scan on to the next transponder.
void ScanThread::stop()
{
    terminate();
    scanner.interrupt();
    join(true);
}

void ScanThread::run()
{
    scanner.start(frontend, transponders, [this] { return is_terminated(); });
}
