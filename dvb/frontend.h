#ifndef QUIVA_DVB_FRONTEND_H
#define QUIVA_DVB_FRONTEND_H

#include "dvb/adapter.h"
#include "dvb/file_descriptor.h"
#include "dvb/transponder.h"

#include <glibmm/ustring.h>
#include <linux/dvb/frontend.h>
#include <vector>

// One usable tuner (adapterN/frontendM). Opened during discovery and kept
// open until the process ends, unless the device goes away: its frontend
// thread then closes it and reopens it once it is back. Tuned only on the
// thread that owns it at the time, its frontend thread (a stream's set-up)
// or, while the frontend threads are stopped, the scan thread; never on the
// GUI thread. Takes no lock of its own, so other threads reading the last
// tuned parameters may see the old or the new ones.
class Frontend
{
public:
    // Closed, parameters zero.
    Frontend(const Adapter& adapter, int index);
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    // Opens read-write and non-blocking, then reads the frontend info and
    // the delivery systems (DTV_ENUM_DELSYS; a driver without it tunes its
    // v3 type's first generation). SystemException "Failed to open tuner" /
    // "Failed to get tuner info".
    void open();
    void close();
    // After the device went away: closes what is left of it and opens the
    // path again, keeping what discovery read of it (name, systems). False,
    // with errno set, while the device is still away. A returned device has
    // forgotten its tuning, whatever get_tuned_transponder says: tune again.
    bool reopen();
    // Whether the device still answers; false once it is removed or closed.
    bool is_present() const;

    // The adapter's path followed by "/frontend<index>".
    Glib::ustring get_path() const;
    const dvb_frontend_info& get_frontend_info() const { return frontend_info; }
    fe_type_t get_frontend_type() const { return frontend_info.type; }
    const std::vector<fe_delivery_system_t>& get_delivery_systems() const { return delivery_systems; }
    bool can_receive(fe_delivery_system_t system) const;
    // "DVB-T/T2", "DVB-S", "ATSC" ...
    const char* get_capability_text() const;
    // The tuner as the lists of tuners name it: "<name> (<systems>)".
    Glib::ustring get_display_name() const;
    // Parameters of the transponder last tuned successfully (satellite
    // frequency for DVB-S); all zero until then.
    const dvb_frontend_parameters& get_frontend_parameters() const { return tuned.frontend_parameters; }
    // The transponder last tuned successfully, with its delivery system.
    const Transponder& get_tuned_transponder() const { return tuned; }
    const Adapter& get_adapter() const { return adapter; }
    int get_index() const { return index; }

    // Tunes through the DVBv5 properties (DiSEqC and universal LNB for
    // satellite) and waits up to timeout ms for the lock. Exception "This
    // tuner cannot receive %1" (DVB-T2 ...) for a delivery system the tuner
    // lacks; SystemException for a failed DiSEqC step or "Failed to tune
    // device"; Exception "Failed to lock to channel". On failure the
    // previous parameters are kept. Once interrupt_fd (when not -1) is
    // readable the lock wait ends with Exception "Interrupted".
    void tune_to(const Transponder& transponder, int timeout, int interrupt_fd = -1);

    // 0..65535: the v5 statistic where the driver fills it (decibels
    // mapped from -90..-20 dBm and 0..40 dB), the v3 read otherwise.
    // SystemException "Failed to get signal strength" / "Failed to get
    // signal to noise ratio".
    int get_signal_strength() const;
    int get_snr() const;
    // Whether the tuner holds its lock now; false also when the status
    // cannot be read. For the thread that owns the tuner.
    bool has_lock() const;

private:
    void diseqc(int satellite_number, int polarisation, bool high_band);
    void wait_lock(int timeout, int interrupt_fd);
    void drain_events();
    void read_delivery_systems();
    void set_properties(std::vector<dtv_property>& properties, const char* message);
    // The first figure of a v5 statistic; false when not filled.
    bool read_statistic(uint32_t command, double low_db, double high_db, int& figure) const;

    const Adapter& adapter;
    int index;
    FileDescriptor fd;
    dvb_frontend_info frontend_info;
    std::vector<fe_delivery_system_t> delivery_systems;
    Transponder tuned;
};

#endif
