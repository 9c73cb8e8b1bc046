#include "dvb/device_manager.h"

#include "core/exception.h"
#include "core/i18n.h"

#include <cstring>
#include <glibmm/fileutils.h>

const char* get_frontend_type_text(fe_type_t type)
{
    switch (type)
    {
    case FE_QPSK:
        return "DVB-S";
    case FE_QAM:
        return "DVB-C";
    case FE_OFDM:
        return "DVB-T";
    case FE_ATSC:
        return "ATSC";
    default:
        return "";
    }
}

namespace {

bool is_selected(const Glib::ustring& path, const Glib::ustring& devices)
{
    return devices.empty() || devices.find(path) != Glib::ustring::npos;
}

}

DeviceManager::DeviceManager() {}

DeviceManager::~DeviceManager() {}

void DeviceManager::initialise(const Glib::ustring& devices)
{
    g_debug("Scanning DVB devices ...");
    for (int adapter_index = 0;; adapter_index++)
    {
        const Glib::ustring adapter_path = Adapter::make_path(adapter_index);
        if (!Glib::file_test(adapter_path, Glib::FILE_TEST_EXISTS))
        {
            break;
        }
        adapters.push_back(std::unique_ptr<Adapter>(new Adapter(adapter_index)));
        Adapter& adapter = *adapters.back();
        for (int frontend_index = 0;; frontend_index++)
        {
            std::unique_ptr<Frontend> frontend(new Frontend(adapter, frontend_index));
            const Glib::ustring path = frontend->get_path();
            if (!Glib::file_test(path, Glib::FILE_TEST_EXISTS))
            {
                break;
            }
            // An excluded frontend is not even opened.
            if (is_selected(path, devices))
            {
                load_frontend(std::move(frontend));
            }
        }
    }
}

void DeviceManager::load_frontend(std::unique_ptr<Frontend> frontend)
{
    const Glib::ustring path = frontend->get_path();
    try
    {
        frontend->open();
    }
    catch (const Exception&)
    {
        g_debug("Failed to load '%s'", path.c_str());
        return;
    }
    const dvb_frontend_info& info = frontend->get_frontend_info();
    // A driver may report a type beyond the four, which must not be read as
    // fe_type_t: the enumeration's range ends at FE_ATSC.
    unsigned int type = 0;
    static_assert(sizeof type == sizeof info.type, "the kernel's enum is an int");
    std::memcpy(&type, &info.type, sizeof type);
    if (type <= FE_ATSC)
    {
        // The kernel does not promise a terminated name.
        const std::string name(info.name, strnlen(info.name, sizeof(info.name)));
        g_message("Device: '%s' (%s) at \"%s\"", name.c_str(), frontend->get_capability_text(), path.c_str());
        frontends.push_back(frontend.get());
        owned_frontends.push_back(std::move(frontend));
    }
    else
    {
        g_debug("Frontend not supported");
    }
}

void DeviceManager::check_frontend() const
{
    if (frontends.empty())
    {
        throw Exception(_("There are no DVB devices available"));
    }
}
