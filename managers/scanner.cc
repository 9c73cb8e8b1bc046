#include "managers/scanner.h"

#include <glib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/delivery_system.h"
#include "dvb/demuxer.h"
#include "dvb/frontend.h"
#include "dvb/section_parser.h"

namespace {

// Long enough for a tuner to lock, short enough to walk a country's plan.
const int lock_timeout_ms = 1500;

const uint16_t nit_pid = 0x10;
const uint16_t sdt_pid = 0x11;
const uint16_t psip_pid = 0x1FFB;
const uint8_t nit_actual_table_id = 0x40;
const uint8_t sdt_actual_table_id = 0x42;
const uint8_t terrestrial_vct_table_id = 0xC8;
const unsigned int atsc_digital_television = 2;

Glib::ustring get_demux_path(const Frontend& frontend)
{
    return frontend.get_adapter().get_path() + "/demux0";
}

// One table of a transponder; what it gave before a failure stays, and the
// failure costs neither the other table nor the services already read.
template <typename Read>
void read_table(const char* table, unsigned int frequency, Read read)
{
    try
    {
        read();
    }
    catch (const Exception& exception)
    {
        g_debug("Failed to read the %s at %u Hz: %s", table, frequency, exception.what().c_str());
    }
}

}

Scanner::Scanner(const ScanSettings& settings)
    : settings(settings), interrupt_event(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!interrupt_event.is_open())
    {
        throw SystemException(_("Failed to create the scanner's event"));
    }
}

void Scanner::interrupt()
{
    const uint64_t one = 1;
    if (write(interrupt_event.get(), &one, sizeof(one)) != sizeof(one))
    {
        g_debug("Failed to interrupt the scan");
    }
}

void Scanner::start(Frontend& frontend, const std::vector<Transponder>& initial, const StopRequest& stop)
{
    stop_requested = stop;
    transponders = initial;
    const bool atsc = frontend.get_frontend_type() == FE_ATSC;
    signal_progress(0, transponders.size());
    // The NIT appends while we walk, so go by index and re-read the size.
    unsigned int step = 0;
    for (size_t i = 0; i < transponders.size() && !is_stop_requested(); i++)
    {
        const Transponder transponder = transponders[i];
        scan(frontend, transponder, atsc);
        step++;
        signal_progress(step, transponders.size());
    }
    g_message("Scanner loop exited");
    signal_complete();
    g_message("Scanner finished");
}

void Scanner::scan(Frontend& frontend, const Transponder& transponder, bool atsc)
{
    if (is_stop_requested())
    {
        return;
    }
    const unsigned int frequency = transponder.frontend_parameters.frequency;
    g_debug("Tuning to transponder at %d Hz", frequency);
    try
    {
        SectionParser parser(settings.text_encoding);
        if (atsc)
        {
            scan_atsc(frontend, transponder, parser);
        }
        else
        {
            scan_dvb(frontend, transponder, parser);
        }
    }
    catch (const Exception&)
    {
        // Services reported before the failure stay reported.
        if (is_stop_requested())
        {
            g_debug("Scan of transponder at %d Hz interrupted", frequency);
        }
        else
        {
            g_debug("Failed to tune to transponder at %d Hz", frequency);
        }
    }
}

void Scanner::scan_dvb(Frontend& frontend, const Transponder& transponder, SectionParser& parser)
{
    Demuxer demuxer_sdt(get_demux_path(frontend));
    Demuxer demuxer_nit(get_demux_path(frontend));
    demuxer_sdt.set_interrupt(interrupt_event.get());
    demuxer_nit.set_interrupt(interrupt_event.get());
    frontend.tune_to(transponder, lock_timeout_ms, interrupt_event.get());

    demuxer_sdt.set_filter(sdt_pid, sdt_actual_table_id, 0xFF);
    demuxer_nit.set_filter(nit_pid, nit_actual_table_id, 0xFF);
    const unsigned int frequency = transponder.frontend_parameters.frequency;
    ServiceDescriptionSection sdt;
    std::vector<Transponder> found;
    read_table("SDT", frequency, [&] { parser.parse_sdt(demuxer_sdt, sdt, settings.section_timeout_ms); });
    read_table("NIT", frequency, [&] { parser.parse_nit(demuxer_nit, found, settings.section_timeout_ms); });
    demuxer_sdt.stop();
    demuxer_nit.stop();

    for (const Service& service : sdt.services)
    {
        Glib::ustring name = service.name;
        if (name.empty())
        {
            name = Glib::ustring::compose(_("Unknown Service %1-%2"), frequency / 1000, service.id);
        }
        report(frontend, transponder, service.id, name);
    }
    add_nit_transponders(frontend, found);
}

// Entries carry their descriptor's delivery system; those the tuner cannot
// receive (DVB-T2 on a DVB-T tuner, a satellite on a cable one) are left.
void Scanner::add_nit_transponders(const Frontend& frontend, const std::vector<Transponder>& found)
{
    g_debug("Got %u transponders from NIT", (unsigned int)found.size());
    int number = 1;
    for (const Transponder& transponder : found)
    {
        bool listed = false;
        for (const Transponder& entry : transponders)
        {
            listed = listed || transponder == entry;
        }
        const int frequency = transponder.frontend_parameters.frequency;
        const fe_delivery_system_t system = transponder.get_delivery_system();
        if (!frontend.can_receive(system))
        {
            g_debug("%d: Skipping %d Hz: this tuner cannot receive %s", number, frequency,
                    get_delivery_system_text(system));
        }
        else if (listed)
        {
            g_debug("%d: Skipping %d Hz", number, frequency);
        }
        else
        {
            g_debug("%d: Adding %d Hz", number, frequency);
            transponders.push_back(transponder);
        }
        number++;
    }
}

void Scanner::scan_atsc(Frontend& frontend, const Transponder& transponder, SectionParser& parser)
{
    Demuxer demuxer(get_demux_path(frontend));
    demuxer.set_interrupt(interrupt_event.get());
    frontend.tune_to(transponder, lock_timeout_ms, interrupt_event.get());

    // 0xFE lets the cable VCT (0xC9) through as well.
    demuxer.set_filter(psip_pid, terrestrial_vct_table_id, 0xFE);
    VirtualChannelTable vct;
    read_table("VCT", transponder.frontend_parameters.frequency,
               [&] { parser.parse_vct(demuxer, vct, settings.section_timeout_ms); });
    demuxer.stop();

    for (const VirtualChannel& channel : vct.channels)
    {
        if (channel.channel_tsid != vct.transport_stream_id || channel.service_type != atsc_digital_television)
        {
            continue;
        }
        report(frontend, transponder, channel.program_number,
               Glib::ustring::compose("%1-%2 %3", channel.major_channel_number, channel.minor_channel_number,
                                      channel.short_name));
    }
}

void Scanner::report(Frontend& frontend, const Transponder& transponder, unsigned int service_id,
                     const Glib::ustring& name)
{
    unsigned int signal_strength = frontend.get_signal_strength();
    signal_service(transponder, service_id, name, transponder.polarisation,
                   signal_strength);
}
