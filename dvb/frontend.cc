#include "dvb/frontend.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/delivery_system.h"
#include "dvb/lnb.h"
#include "dvb/tuning_properties.h"

#include <algorithm>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

Frontend::Frontend(const Adapter& adapter, int index) : adapter(adapter), index(index)
{
    memset(&frontend_info, 0, sizeof(frontend_info));
}

Glib::ustring Frontend::get_path() const
{
    return Glib::ustring::compose("%1/frontend%2", adapter.get_path(), index);
}

void Frontend::open()
{
    if (fd.is_open())
    {
        return;
    }
    const Glib::ustring path = get_path();
    g_debug("Opening frontend device: %s", path.c_str());
    FileDescriptor opened(::open(path.c_str(), O_RDWR | O_NONBLOCK));
    if (!opened.is_open())
    {
        throw SystemException(_("Failed to open tuner"));
    }
    if (ioctl(opened.get(), FE_GET_INFO, &frontend_info) < 0)
    {
        throw SystemException(_("Failed to get tuner info"));
    }
    fd.reset(opened.release());
    read_delivery_systems();
}

bool Frontend::reopen()
{
    // The old descriptor first: a device that was only unwell still takes
    // one writer at a time.
    close();
    FileDescriptor opened(::open(get_path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    dvb_frontend_info info;
    if (!opened.is_open() || ioctl(opened.get(), FE_GET_INFO, &info) < 0)
    {
        return false;
    }
    fd.reset(opened.release());
    return true;
}

bool Frontend::is_present() const
{
    dvb_frontend_info info;
    return fd.is_open() && ioctl(fd.get(), FE_GET_INFO, &info) >= 0;
}

void Frontend::read_delivery_systems()
{
    delivery_systems.clear();
    dtv_property property = {};
    property.cmd = DTV_ENUM_DELSYS;
    dtv_properties request = {1, &property};
    if (ioctl(fd.get(), FE_GET_PROPERTY, &request) >= 0)
    {
        const uint32_t count = std::min<uint32_t>(property.u.buffer.len, sizeof(property.u.buffer.data));
        for (uint32_t i = 0; i < count; i++)
        {
            delivery_systems.push_back(static_cast<fe_delivery_system_t>(property.u.buffer.data[i]));
        }
    }
    if (delivery_systems.empty())
    {
        // A driver older than DTV_ENUM_DELSYS tunes what its v3 type names.
        delivery_systems.push_back(get_first_generation_system(get_frontend_type()));
        if (get_frontend_type() == FE_ATSC)
        {
            delivery_systems.push_back(SYS_DVBC_ANNEX_B);
        }
    }
}

bool Frontend::can_receive(fe_delivery_system_t system) const
{
    return std::find(delivery_systems.begin(), delivery_systems.end(), system) != delivery_systems.end();
}

const char* Frontend::get_capability_text() const
{
    return ::get_capability_text(get_frontend_type(), delivery_systems);
}

Glib::ustring Frontend::get_display_name() const
{
    return Glib::ustring::compose(_("%1 (%2)"), frontend_info.name, get_capability_text());
}

void Frontend::set_properties(std::vector<dtv_property>& properties, const char* message)
{
    dtv_properties request = {static_cast<__u32>(properties.size()), properties.data()};
    if (ioctl(fd.get(), FE_SET_PROPERTY, &request) < 0)
    {
        throw SystemException(message);
    }
}

void Frontend::close()
{
    if (fd.is_open())
    {
        g_debug("Closing frontend device: %s", get_path().c_str());
        fd.reset();
    }
}

void Frontend::tune_to(const Transponder& transponder, int timeout, int interrupt_fd)
{
    g_message(_("Frontend::tune_to(%d)"), static_cast<int>(transponder.frontend_parameters.frequency));
    const fe_delivery_system_t system = transponder.get_delivery_system();
    // A frontend never opened knows nothing of its systems; its calls fail
    // with their own messages.
    if (!delivery_systems.empty() && !can_receive(system))
    {
        throw Exception(Glib::ustring::compose(_("This tuner cannot receive %1"), get_delivery_system_text(system)));
    }
    uint32_t frequency = transponder.frontend_parameters.frequency;
    if (transponder.frontend_type == FE_QPSK)
    {
        const LnbSetting lnb = get_lnb_setting(frequency);
        diseqc(0, transponder.polarisation, lnb.high_band);
        frequency = lnb.intermediate_frequency;
        g_debug("Tuning DVB-S device to %d with symbol rate %d and inner fec %d", static_cast<int>(frequency),
                static_cast<int>(transponder.frontend_parameters.u.qpsk.symbol_rate),
                static_cast<int>(transponder.frontend_parameters.u.qpsk.fec_inner));
        g_debug("Diseqc: Hiband: %d, polarisation: %d - new freq: %d", lnb.high_band ? 1 : 0,
                transponder.polarisation, static_cast<int>(frequency));
        usleep(500000);
    }
    drain_events();
    std::vector<dtv_property> clear(1);
    clear[0].cmd = DTV_CLEAR;
    set_properties(clear, _("Failed to tune device"));
    std::vector<dtv_property> properties = make_tuning_properties(transponder, frequency);
    set_properties(properties, _("Failed to tune device"));
    g_message("%s", _("Waiting for signal lock ..."));
    wait_lock(timeout, interrupt_fd);
    g_message("%s", _("Got signal lock"));
    tuned = transponder;
}

void Frontend::drain_events()
{
    // Non-blocking descriptor: FE_GET_EVENT fails once the queue is empty.
    dvb_frontend_event event;
    while (ioctl(fd.get(), FE_GET_EVENT, &event) >= 0)
    {
    }
}

void Frontend::diseqc(int satellite_number, int polarisation, bool high_band)
{
    if (ioctl(fd.get(), FE_SET_TONE, SEC_TONE_OFF) < 0)
    {
        throw SystemException(_("Failed to set tone off"));
    }
    if (ioctl(fd.get(), FE_SET_VOLTAGE, polarisation == 1 ? SEC_VOLTAGE_13 : SEC_VOLTAGE_18) < 0)
    {
        throw SystemException(_("Failed to set voltage"));
    }
    usleep(15000);

    dvb_diseqc_master_cmd command = {{0xE0, 0x10, 0x38, 0, 0, 0}, 4};
    command.msg[3] = get_diseqc_switch_byte(satellite_number, polarisation, high_band);
    if (ioctl(fd.get(), FE_DISEQC_SEND_MASTER_CMD, &command) < 0)
    {
        throw SystemException(_("Failed to send master command"));
    }
    usleep(19000);

    if (ioctl(fd.get(), FE_DISEQC_SEND_BURST, (satellite_number / 4) % 2 ? SEC_MINI_B : SEC_MINI_A) < 0)
    {
        throw SystemException(_("Failed to send burst"));
    }
    usleep(15000);

    if (ioctl(fd.get(), FE_SET_TONE, high_band ? SEC_TONE_ON : SEC_TONE_OFF) < 0)
    {
        throw SystemException(_("Failed to set tone"));
    }
}

void Frontend::wait_lock(int timeout, int interrupt_fd)
{
    fe_status_t status = static_cast<fe_status_t>(0);
    for (int elapsed = 0; elapsed < timeout; elapsed += 100)
    {
        if (ioctl(fd.get(), FE_READ_STATUS, &status) >= 0 && (status & FE_HAS_LOCK))
        {
            return;
        }
        // Sleeps 100 ms, or less when interrupted.
        struct pollfd interrupt = {interrupt_fd, POLLIN, 0};
        if (::poll(&interrupt, interrupt_fd >= 0 ? 1 : 0, 100) > 0)
        {
            throw Exception(_("Interrupted"));
        }
    }
    g_debug("Status: %d", static_cast<int>(status));
    throw Exception(_("Failed to lock to channel"));
}

bool Frontend::has_lock() const
{
    fe_status_t status = static_cast<fe_status_t>(0);
    return ioctl(fd.get(), FE_READ_STATUS, &status) >= 0 && (status & FE_HAS_LOCK);
}

bool Frontend::read_statistic(uint32_t command, double low_db, double high_db, int& figure) const
{
    dtv_property property = {};
    property.cmd = command;
    dtv_properties request = {1, &property};
    return ioctl(fd.get(), FE_GET_PROPERTY, &request) >= 0 && ::read_statistic(property, low_db, high_db, figure);
}

int Frontend::get_signal_strength() const
{
    int figure = 0;
    if (read_statistic(DTV_STAT_SIGNAL_STRENGTH, -90, -20, figure))
    {
        return figure;
    }
    uint16_t strength = 0;
    if (ioctl(fd.get(), FE_READ_SIGNAL_STRENGTH, &strength) < 0)
    {
        throw SystemException(_("Failed to get signal strength"));
    }
    return strength;
}

int Frontend::get_snr() const
{
    int figure = 0;
    if (read_statistic(DTV_STAT_CNR, 0, 40, figure))
    {
        return figure;
    }
    uint16_t snr = 0;
    if (ioctl(fd.get(), FE_READ_SNR, &snr) < 0)
    {
        throw SystemException(_("Failed to get signal to noise ratio"));
    }
    return snr;
}
