#include "ui/scan_dialog.h"

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/delivery_system.h"
#include "dvb/frontend.h"
#include "managers/auto_scan_ranges.h"
#include "managers/channels_conf_import.h"
#include "managers/core.h"
#include "managers/initial_tuning_file.h"
#include "managers/scan_thread.h"
#include "managers/scheduled_recording_streams.h"
#include "ui/combo_box_text.h"
#include "ui/current_error.h"
#include "ui/gdk_lock.h"

#include <cstdlib>

namespace {

// Neighbouring transmitters carry the same service a few hundred kHz apart.
// Satellite frequencies are in kHz, all others in Hz.
unsigned int get_duplicate_distance(fe_type_t type)
{
    return type == FE_QPSK ? 500 : 500000;
}

}

// Entries of a delivery system the tuner lacks cannot be tuned here; a file
// with none left says why rather than scanning nothing. A country's plan
// names frequencies only: a tuner that also receives DVB-T2 tries each as
// both.
void ScanDialog::read_transponders()
{
    transponders.clear();
    const fe_type_t type = frontend->get_frontend_type();
    if (radio_button_auto_scan->get_active())
    {
        append_auto_scan_ranges(type, combo_box_auto_scan_range->get_active_value(), transponders);
        if (type == FE_OFDM && frontend->can_receive(SYS_DVBT2))
        {
            append_second_generation(transponders);
        }
        return;
    }
    const std::string file = file_chooser_button_scan->get_filename();
    if (file.empty())
    {
        throw Exception(_("No tuning file has been selected"));
    }
    g_debug("Initial tuning file: '%s'", file.c_str());
    std::vector<Transponder> listed;
    read_initial_tuning_file(file, listed);
    const char* lacking = nullptr;
    for (const Transponder& transponder : listed)
    {
        if (frontend->can_receive(transponder.get_delivery_system()))
        {
            transponders.push_back(transponder);
        }
        else if (transponder.frontend_type == type)
        {
            lacking = get_delivery_system_text(transponder.get_delivery_system());
        }
    }
    if (transponders.empty())
    {
        const Glib::ustring name = Glib::filename_display_basename(file);
        if (lacking != nullptr)
        {
            throw Exception(Glib::ustring::compose(_("'%1' lists only transponders this tuner cannot receive (%2)"),
                                                   name, lacking));
        }
        throw Exception(Glib::ustring::compose(
            listed.empty() ? _("'%1' lists no transponder that Quiva can tune: other delivery systems are not "
                               "supported")
                           : _("'%1' is a tuning file for another kind of tuner"),
            name));
    }
}

void ScanDialog::append_second_generation(std::vector<Transponder>& listed)
{
    const size_t first_generation = listed.size();
    for (size_t i = 0; i < first_generation; i++)
    {
        Transponder transponder = listed[i];
        transponder.set_delivery_system(SYS_DVBT2);
        listed.push_back(transponder);
    }
}

// A recording would lose its data while the scan has the tuners.
void ScanDialog::start_scan()
{
    StreamManager& streams = core.get_stream_manager();
    if (streams.is_recording())
    {
        throw Exception(_("Please stop all recordings before scanning"));
    }
    button_cancel->hide();
    button_stop->show();
    button_next->hide();
    notebook->set_current_page(1);
    progress_bar->set_text(_("Starting scanner"));
    display_channel_id = streams.has_display_stream() ? streams.get_display_channel().channel_id : 0;
    recording_hold.reset(new ScheduledRecordingHold(core.get_scheduled_recording_manager()));
    ScanSettings settings;
    settings.text_encoding = core.get_configuration().get_string("text_encoding");
    settings.section_timeout_ms = core.get_options().read_timeout * 1000;
    scan_thread.reset(new ScanThread(*frontend, transponders, settings));
    scan_thread->report_to(core.get_events());
    // The scan tunes once the frontend threads have let go of the tuners;
    // the window goes on meanwhile. A scan stopped before that never starts.
    std::weak_ptr<int> dialog = alive;
    const ScanThread* starting = scan_thread.get();
    streams.stop([this, starting, dialog]() {
        if (dialog.expired() || !scan_thread || scan_thread.get() != starting)
        {
            return;
        }
        try
        {
            scan_thread->start();
        }
        catch (...)
        {
            stop_scan();
            show_finished_buttons();
            core.get_events().post_current_error();
        }
    });
}

// The news of the thread's last moments may still come: with no scan (or
// another one) running, it only makes the wizard look at what runs now.
void ScanDialog::stop_scan()
{
    if (!scan_thread)
    {
        return;
    }
    g_message("Stopping scan");
    scan_thread->stop();
    scan_thread.reset();
    hand_tuner_back();
    StreamManager& streams = core.get_stream_manager();
    streams.start();
    // Stopped before the frontend threads had ended: the display and the
    // held recordings come once they have, and the threads run again.
    std::weak_ptr<int> dialog = alive;
    streams.when_stopped([this, dialog]() {
        if (dialog.expired())
        {
            return;
        }
        restore_display();
        recording_hold.reset();
        try
        {
            core.check_scheduled_recordings();
        }
        catch (...)
        {
            core.get_events().post_current_error();
        }
    });
}

// A stopped or failed tune leaves the tuner on the scan's last frequency
// while it still reports the last one that locked, so its frontend thread
// would take it for tuned and read another multiplex: it tunes at its next
// set-up instead, on its own thread.
void ScanDialog::hand_tuner_back()
{
    for (const std::unique_ptr<FrontendThread>& thread : core.get_stream_manager().get_frontend_threads())
    {
        if (&thread->get_frontend() == frontend)
        {
            thread->forget_tuning();
        }
    }
}

// The scan left the first tuner elsewhere: showing the channel again tunes
// it back (or picks the tuner that is free now).
void ScanDialog::restore_display()
{
    const unsigned int channel_id = display_channel_id;
    display_channel_id = 0;
    if (channel_id == 0 || core.get_channel_manager().find_channel(channel_id) == nullptr)
    {
        return;
    }
    try
    {
        core.get_events().post(EventKind::DISPLAY_STOP_REQUESTED);
        core.get_events().post(EventKind::DISPLAY_REQUESTED, channel_id);
    }
    catch (...)
    {
        core.get_events().post_current_error();
    }
}

// Glib runs the event channel's dispatcher outside the GTK lock.
void ScanDialog::on_event(const CoreEvent& event)
{
    if ((event.kind != EventKind::SCAN_PROGRESS && event.kind != EventKind::SCAN_ENDED) || !scan_thread)
    {
        return;
    }
    GdkLock gdk_lock;
    const ScanReport report = scan_thread->take_report();
    for (const ScanService& service : report.services)
    {
        on_service(service);
    }
    if (report.total != 0)
    {
        on_progress(report.step, report.total);
    }
    if (!report.ended)
    {
        return;
    }
    if (report.failure.empty())
    {
        on_complete();
    }
    else
    {
        on_failed(report.failure);
    }
}

void ScanDialog::on_service(const ScanService& service)
{
    const unsigned int distance = get_duplicate_distance(frontend->get_frontend_type());
    for (const Gtk::TreeModel::Row& row : store->children())
    {
        const Transponder transponder = row[columns.column_transponder];
        const dvb_frontend_parameters& listed = transponder.frontend_parameters;
        const long difference =
            std::labs(long(listed.frequency) - long(service.transponder.frontend_parameters.frequency));
        if (row[columns.column_service_id] == service.service_id && difference < long(distance))
        {
            g_debug("Already got service ID %d at %d Hz, ignoring service at %d Hz", service.service_id,
                    listed.frequency, service.transponder.frontend_parameters.frequency);
            return;
        }
    }
    Channel channel;
    channel.service_id = service.service_id;
    channel.name = service.name;
    channel.transponder = service.transponder;
    add_row(channel, service.signal_strength);
}

void ScanDialog::on_progress(unsigned int step, unsigned int total)
{
    const double fraction = total == 0 ? 0 : double(step) / total;
    if (fraction < 0 || fraction > 1)
    {
        g_debug("Scan progress out of range: step %u of %u", step, total);
        return;
    }
    progress_bar->set_fraction(fraction);
    progress_bar->set_text(Glib::ustring::compose(_("%1/%2 (%3 channels)"), step, total, channel_count));
}

// The thread has nothing left to do: ending the scan now gives the tuners
// back to live TV and the held recordings at once.
void ScanDialog::on_complete()
{
    g_message("Scan completed");
    stop_scan();
    show_finished_buttons();
    progress_bar->set_fraction(1);
    progress_bar->set_text(_("Scan complete"));
}

// The services found before the fault stay, and can be added.
void ScanDialog::on_failed(const Glib::ustring& message)
{
    g_message("Scan failed: %s", message.c_str());
    stop_scan();
    show_finished_buttons();
    progress_bar->set_text(Glib::ustring::compose(_("Scan failed: %1"), message));
}

// The rows read before an error stay, and can be added.
void ScanDialog::import_channels()
{
    const std::string file = file_chooser_button_import->get_filename();
    if (file.empty())
    {
        throw Exception(_("No channels file has been selected"));
    }
    Frontend& importing = choose_import_frontend(file);
    progress_bar->set_fraction(0);
    progress_bar->set_text(_("Importing channels"));
    button_next->hide();
    notebook->set_current_page(1);
    try
    {
        import_channels_conf(file, importing.get_frontend_type(),
                             [this](const Channel& channel) { add_row(channel, 0); });
    }
    catch (...)
    {
        show_finished_buttons();
        progress_bar->set_text(_("Import failed"));
        throw;
    }
    show_finished_buttons();
    progress_bar->set_fraction(1);
    progress_bar->set_text(Glib::ustring::compose(_("%1 channels imported for %2"), channel_count,
                                                  combo_box_device->get_active_text()));
    g_debug("Finished importing channels");
}
