#ifndef QUIVA_DVB_DEVICE_MANAGER_H
#define QUIVA_DVB_DEVICE_MANAGER_H

#include "dvb/adapter.h"
#include "dvb/frontend.h"

#include <memory>
#include <vector>

// The usable tuners, in discovery order (adapter number, then frontend
// number). Filled once on the main thread before other threads exist and
// never changed afterwards; owns the adapters and frontends, which stay open
// until the process ends.
class DeviceManager
{
public:
    DeviceManager();
    ~DeviceManager();
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    // Walks adapterN/frontendM under the DVB root, stopping at the first gap
    // of either number, taking only the frontends whose path devices holds
    // (--devices, a substring match; empty takes all); frontends of an
    // unknown type or that fail to open are skipped.
    void initialise(const Glib::ustring& devices = "");
    const std::vector<Frontend*>& get_frontends() const { return frontends; }
    // Exception "There are no DVB devices available" when the list is empty.
    void check_frontend() const;

private:
    void load_frontend(std::unique_ptr<Frontend> frontend);

    std::vector<std::unique_ptr<Adapter>> adapters;
    std::vector<std::unique_ptr<Frontend>> owned_frontends;
    std::vector<Frontend*> frontends;
};

// The delivery system's name as users know it ("DVB-T", "ATSC"); empty for
// an unknown type.
const char* get_frontend_type_text(fe_type_t type);

#endif
