/*
 * Runs a scanner on a worker thread and collects its results under a mutex until someone takes
 * them. The scanner's signals fill the report, and tell() then posts a short event that carries
 * the progress but not the services. The receiver answers by calling take_report.
 */
#include "managers/scan_thread.h"

#include "core/event_channel.h"
#include "dvb/frontend.h"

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

// The handlers keep references to the channel and to this object, so the channel must outlive the
// scan.
void ScanThread::report_to(EventChannel& events)
{
    scanner.signal_service.connect([this](const Transponder& transponder, unsigned int service_id,
                                          const Glib::ustring& name, unsigned int, unsigned int signal_strength) {
        std::lock_guard<std::mutex> guard(report_mutex);
        report.services.push_back({transponder, service_id, name, signal_strength});
    });
    scanner.signal_progress.connect([this, &events](unsigned int step, unsigned int total) {
        {
            std::lock_guard<std::mutex> guard(report_mutex);
            report.step = step;
            report.total = total;
        }
        // The block above has released the mutex by now; tell() locks it again and would deadlock
        // otherwise.
        tell(events, false, "");
    });
    scanner.signal_complete.connect([this, &events]() { tell(events, true, ""); });
    signal_failed().connect([this, &events](const Glib::ustring& message) { tell(events, true, message); });
}

void ScanThread::tell(EventChannel& events, bool ended, const Glib::ustring& failure)
{
    CoreEvent news = CoreEvent::make(ended ? EventKind::SCAN_ENDED : EventKind::SCAN_PROGRESS, 0, failure);
    news.device = frontend.get_path();
    {
        std::lock_guard<std::mutex> guard(report_mutex);
        // Once set it stays set, whatever news follows.
        report.ended = report.ended || ended;
        if (!failure.empty())
        {
            report.failure = failure;
        }
        news.step = report.step;
        news.total = report.total;
    }
    // Posted after the lock is released, so that posting does not hold up take_report.
    events.post(news);
}

ScanReport ScanThread::take_report()
{
    std::lock_guard<std::mutex> guard(report_mutex);
    ScanReport taken = report;
    // Only the services are handed out once; progress, end and failure stay for the next call.
    report.services.clear();
    return taken;
}

void ScanThread::run()
{
    scanner.start(frontend, transponders, [this] { return is_terminated(); });
}
