/*
 * Builds the scheduling, preferences and auto-record dialogs from the builder's widgets and opens
 * them from menu actions. The actions are made sensitive after the dialogs and handlers are in
 * place, so a handler can rely on its pointer being set. Auto-record results come back later as an
 * event, and its report window is created when first needed.
 */
#include "ui/main_window.h"

#include "core/event_channel.h"
#include "core/i18n.h"
#include "managers/core.h"
#include "ui/actions.h"
#include "ui/auto_record_dialog.h"
#include "ui/auto_record_report.h"
#include "ui/preferences_dialog.h"
#include "ui/scheduled_recording_dialog.h"
#include "ui/scheduled_recordings_dialog.h"
#include "ui/widgets.h"

void MainWindow::connect_dialogs()
{
    scheduled_recording_dialog.reset(
        &require_derived_widget<ScheduledRecordingDialog>(builder, "dialog_scheduled_recording", core));
    scheduled_recordings_dialog.reset(
        &require_derived_widget<ScheduledRecordingsDialog>(builder, "dialog_scheduled_recordings", core));
    // The list dialog borrows the editing dialog through a raw pointer while this window keeps
    // ownership, so the editing dialog has to be built first.
    scheduled_recordings_dialog->set_recording_dialog(scheduled_recording_dialog.get());
    preferences_dialog.reset(&require_derived_widget<PreferencesDialog>(builder, "dialog_preferences", core));
    auto_record_dialog.reset(
        &require_derived_widget<AutoRecordDialog>(builder, "dialog_auto_record", core.get_configuration()));

    actions.action_scheduled_recordings->signal_activate().connect(
        sigc::mem_fun(*this, &MainWindow::on_scheduled_recordings));
    actions.action_preferences->signal_activate().connect(sigc::mem_fun(*this, &MainWindow::on_preferences));
    actions.action_auto_record->signal_activate().connect(sigc::mem_fun(*this, &MainWindow::on_auto_record));
    actions.action_scheduled_recordings->set_sensitive(true);
    actions.action_preferences->set_sensitive(true);
    actions.action_auto_record->set_sensitive(true);
    connect_recordings();
}

void MainWindow::on_scheduled_recordings()
{
    scheduled_recordings_dialog->run();
    scheduled_recordings_dialog->hide();
    // Posted however the dialog was closed, since its result is not looked at; on_update then
    // refreshes the title and the guide.
    core.get_events().post(EventKind::STATE_CHANGED);
}

void MainWindow::on_preferences()
{
    preferences_dialog->run();
    preferences_dialog->hide();
}

void MainWindow::on_auto_record()
{
    auto_record_dialog->run();
}

// The status line keeps the counts; the report says what was skipped and why.
void MainWindow::on_auto_record_done(const CoreEvent& event)
{
    // on_error also stamps status_error_time, so the counts hold the status line before on_update
    // may replace them.
    on_error(event.text);
    if (!auto_record_report)
    {
        // Built at the first report and reused for later ones.
        auto_record_report.reset(new AutoRecordReport(*this));
    }
    auto_record_report->show_report(event.lines);
}
