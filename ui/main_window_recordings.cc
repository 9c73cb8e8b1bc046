#include "ui/main_window.h"

#include "core/common.h"
#include "core/i18n.h"
#include "managers/recordings_library.h"
#include "playback/engine.h"
#include "ui/actions.h"
#include "ui/recording_playback.h"
#include "ui/time_shift.h"
#include "ui/time_shift_bar.h"
#include "managers/core.h"
#include "ui/recordings_window.h"
#include "ui/widgets.h"

void MainWindow::connect_recordings()
{
    recordings_window.reset(&require_derived_widget<RecordingsWindow>(builder, "window_recordings", core.get_configuration()));
    recordings_window->signal_play().connect(sigc::mem_fun(*this, &MainWindow::play_recording));
    recording_playback = std::make_unique<RecordingPlayback>(*this);
    time_shift_bar = std::make_unique<TimeShiftBar>(builder);
    time_shift = std::make_unique<TimeShift>(*this, core, *time_shift_bar);
    action_recordings->signal_activate().connect([this]() { recordings_window->present(); });
    action_recordings->set_sensitive(true);
}

void MainWindow::play_recording(const std::string& path, int start_ms)
{
    on_stop_display();
    start_engine();
    engine->play_file(path, start_ms);
    recording_playback->start(path, *engine);
    const RecordingEntry entry = read_recording(path);
    set_title(Glib::ustring::compose("Quiva - %1", strip_controls(entry.title)));
    set_status_text(Glib::ustring::compose(_("Playing the recording '%1'"), strip_controls(entry.title)));
    present();
}
