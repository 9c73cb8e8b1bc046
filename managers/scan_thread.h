#ifndef QUIVA_MANAGERS_SCAN_THREAD_H
#define QUIVA_MANAGERS_SCAN_THREAD_H

#include <vector>

#include "core/thread.h"
#include "managers/scanner.h"

class Frontend;

// Runs one scan of a copy of the given transponders in a worker named
// "Scan". Connect to the scanner's signals before start(); stop a scan with
// terminate() (the scanner stops after the transponder in progress) and
// join, or at once with stop(). The frontend must not be used by anyone
// else meanwhile. A fault the scanner does not handle ends the scan without
// signal_complete; signal_failed reports it.
class ScanThread : public Thread
{
public:
    ScanThread(Frontend& frontend, const std::vector<Transponder>& transponders,
               const ScanSettings& settings = ScanSettings());
    // Stops the scan as stop() does.
    ~ScanThread() override;

    // Ends the scan without waiting out the lock or section wait in
    // progress, and joins.
    void stop();

    Scanner& get_scanner() { return scanner; }

protected:
    void run() override;

private:
    Scanner scanner;
    Frontend& frontend;
    std::vector<Transponder> transponders;
};

#endif
