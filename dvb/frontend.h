#ifndef QUIVA_DVB_FRONTEND_H
#define QUIVA_DVB_FRONTEND_H

#include "dvb/adapter.h"
#include "dvb/file_descriptor.h"
#include "dvb/transponder.h"

#include <glibmm/ustring.h>
#include <linux/dvb/frontend.h>

// One usable tuner (adapterN/frontendM). Opened during discovery and kept
// open until the process ends. Tuned only by the thread that currently owns
// it (frontend thread or scan thread); takes no lock of its own, so other
// threads reading the last tuned parameters may see the old or the new ones.
class Frontend
{
public:
    // Closed, parameters zero.
    Frontend(const Adapter& adapter, int index);
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    // Opens read-write and non-blocking, then reads the frontend info.
    // SystemException "Failed to open tuner" / "Failed to get tuner info".
    void open();
    void close();

    // The adapter's path followed by "/frontend<index>".
    Glib::ustring get_path() const;
    const dvb_frontend_info& get_frontend_info() const { return frontend_info; }
    fe_type_t get_frontend_type() const { return frontend_info.type; }
    // Parameters of the transponder last tuned successfully (satellite
    // frequency for DVB-S); all zero until then.
    const dvb_frontend_parameters& get_frontend_parameters() const { return frontend_parameters; }
    const Adapter& get_adapter() const { return adapter; }
    int get_index() const { return index; }

    // Tunes (DiSEqC and universal LNB for DVB-S) and waits up to timeout ms
    // for the lock. SystemException for a failed DiSEqC step or "Failed to
    // tune device"; Exception "Failed to lock to channel". On failure the
    // previous parameters are kept. Once interrupt_fd (when not -1) is
    // readable the lock wait ends with Exception "Interrupted".
    void tune_to(const Transponder& transponder, int timeout, int interrupt_fd = -1);

    // 0..65535. SystemException "Failed to get signal strength" /
    // "Failed to get signal to noise ratio".
    int get_signal_strength() const;
    int get_snr() const;
    // Whether the tuner holds its lock now; false also when the status
    // cannot be read. For the thread that owns the tuner.
    bool has_lock() const;

private:
    void diseqc(int satellite_number, int polarisation, bool high_band);
    void wait_lock(int timeout, int interrupt_fd);
    void drain_events();

    const Adapter& adapter;
    int index;
    FileDescriptor fd;
    dvb_frontend_info frontend_info;
    dvb_frontend_parameters frontend_parameters;
};

#endif
