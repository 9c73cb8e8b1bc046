#ifndef QUIVA_MANAGERS_SCAN_THREAD_H
#define QUIVA_MANAGERS_SCAN_THREAD_H

#include <mutex>
#include <vector>

#include "core/thread.h"
#include "managers/scanner.h"

class EventChannel;
class Frontend;

// A service a scan found, with the strength of its transponder's signal.
struct ScanService
{
    Transponder transponder;
    unsigned int service_id = 0;
    Glib::ustring name;
    unsigned int signal_strength = 0;
};

// What a scan found and did since it was last asked.
struct ScanReport
{
    std::vector<ScanService> services;
    // Transponders done and the length of the work list.
    unsigned int step = 0;
    unsigned int total = 0;
    bool ended = false;
    // Why it ended early; empty when it ran to its end.
    Glib::ustring failure;
};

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

    // Before start(): keeps what the scan finds for take_report, and tells
    // events of it with the frontend's path: SCAN_PROGRESS after each
    // transponder, SCAN_ENDED at the end (the failure as text). The news
    // only says that a report waits; the receiver takes it from here.
    void report_to(EventChannel& events);
    // What was found and done since the last call; any thread.
    ScanReport take_report();

protected:
    void run() override;

private:
    void tell(EventChannel& events, bool ended, const Glib::ustring& failure);

    Scanner scanner;
    Frontend& frontend;
    std::vector<Transponder> transponders;
    std::mutex report_mutex;
    ScanReport report;
};

#endif
