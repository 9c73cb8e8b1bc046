#ifndef QUIVA_MANAGERS_SCANNER_H
#define QUIVA_MANAGERS_SCANNER_H

#include <functional>
#include <vector>
#include <glibmm/ustring.h>
#include <sigc++/signal.h>

#include "dvb/file_descriptor.h"
#include "dvb/transponder.h"

class Frontend;
class SectionParser;

// Visits a list of transponders on one frontend and reports every service
// found: for DVB the SDT names each service and the NIT adds transponders to
// the end of the list, so a few initial frequencies cover a whole network;
// for ATSC the terrestrial VCT lists the digital television channels.
// Runs in the scan thread; the signals are emitted there. A transponder
// that cannot be tuned is logged and skipped; a table that fails (no
// section in time, a bad section) is logged, and what it gave before the
// failure is used with the other table's.
// The settings a scan uses, taken when it is set up (the wizard is modal,
// so they cannot change while it runs).
struct ScanSettings
{
    // The setting "text_encoding".
    Glib::ustring text_encoding;
    // Each table's sections are waited for at most this long (--read-timeout).
    int section_timeout_ms = 5000;
};

class Scanner
{
public:
    explicit Scanner(const ScanSettings& settings = ScanSettings());
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // Asked before each transponder whether to stop; may be set from any
    // thread. The scan thread passes its own termination flag.
    typedef std::function<bool()> StopRequest;

    // The scan loop; returns after the last transponder or, once
    // stop_requested says so, after the transponder in progress. Without
    // stop_requested it runs to the end.
    void start(Frontend& frontend, const std::vector<Transponder>& transponders,
               const StopRequest& stop_requested = StopRequest());
    // Ends the lock or section wait in progress at once, from any thread;
    // with a stop requested the scan then ends without waiting it out.
    void interrupt();

    // Transponder (with its delivery system and stream), service id, name,
    // polarisation, signal strength.
    sigc::signal<void, const Transponder&, unsigned int, const Glib::ustring&,
                 unsigned int, unsigned int> signal_service;
    // Transponders done, current length of the work list.
    sigc::signal<void, unsigned int, unsigned int> signal_progress;
    sigc::signal<void> signal_complete;

private:
    // One transponder; an Exception from tuning or reading is logged.
    void scan(Frontend& frontend, const Transponder& transponder, bool atsc);
    bool is_stop_requested() const { return stop_requested && stop_requested(); }
    void scan_dvb(Frontend& frontend, const Transponder& transponder, SectionParser& parser);
    void scan_atsc(Frontend& frontend, const Transponder& transponder, SectionParser& parser);
    void add_nit_transponders(const Frontend& frontend, const std::vector<Transponder>& found);
    void report(Frontend& frontend, const Transponder& transponder, unsigned int service_id,
                const Glib::ustring& name);

    const ScanSettings settings;
    StopRequest stop_requested;
    // An eventfd, readable once interrupted: the waits of the scan poll it.
    FileDescriptor interrupt_event;
    std::vector<Transponder> transponders;
};

#endif
