#include "ui/main_window.h"

#include "core/event_channel.h"
#include "managers/core.h"
#include "ui/actions.h"
#include "ui/epg_event_dialog.h"
#include "ui/epg_event_search_dialog.h"
#include "ui/gtk_epg_widget.h"
#include "ui/scheduled_recording_dialog.h"
#include "ui/widgets.h"

void MainWindow::connect_guide_dialogs()
{
    epg_event_dialog.reset(&require_derived_widget<EpgEventDialog>(builder, "dialog_epg_event", core));
    epg_event_search_dialog.reset(
        &require_derived_widget<EpgEventSearchDialog>(builder, "dialog_epg_event_search", core));
    epg_event_search_dialog->set_event_dialog(epg_event_dialog.get());
    epg_widget->signal_event_clicked().connect(sigc::mem_fun(*epg_event_dialog, &EpgEventDialog::show_event));
    epg_event_dialog->signal_record().connect(
        [this](const EpgEvent& event) { scheduled_recording_dialog->run_for_event(epg_event_dialog.get(), event); });
    epg_event_dialog->signal_view_schedule().connect(
        [this]() { actions.action_scheduled_recordings->activate(); });
    actions.action_epg_event_search->signal_activate().connect(
        sigc::mem_fun(*this, &MainWindow::on_epg_event_search));
    actions.action_epg_event_search->set_sensitive(true);
}

void MainWindow::on_epg_event_search()
{
    epg_event_search_dialog->run();
    epg_event_search_dialog->hide();
    core.get_events().post(EventKind::STATE_CHANGED);
}
