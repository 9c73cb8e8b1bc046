/*
 * Follows recordings as they start and plays recorded files in the main window. A
 * RECORDING_STARTED event carries the file name, by which the running stream is found, so that its
 * guide notes can be written beside it and the user told when it began from the live buffer.
 * play_recording replaces the live display with a player on a file.
 */
#include "ui/main_window.h"

#include "core/common.h"
#include "core/i18n.h"
#include "managers/recordings_library.h"
#include "managers/recording_sidecar.h"
#include "core/event_channel.h"
#include "core/exception.h"
#include "dvb/channel.h"
#include "streaming/frontend_thread.h"
#include "streaming/stream_manager.h"
#include "playback/engine.h"
#include "ui/actions.h"
#include "ui/recording_playback.h"
#include "ui/time_shift.h"
#include "ui/time_shift_bar.h"
#include "managers/core.h"
#include "ui/recordings_window.h"
#include "ui/widgets.h"

namespace {

// Searches the streams of all frontend threads. Null means that no active recording writes to this
// file, as when it has ended before its event is handled. The pointer is borrowed from a
// shared_ptr, so it is meant for use at once and not for keeping.
const ChannelStream* find_recording(Core& core, const Glib::ustring& filename)
{
    for (const std::unique_ptr<FrontendThread>& thread : core.get_stream_manager().get_frontend_threads())
    {
        for (const std::shared_ptr<ChannelStream>& stream : thread->get_streams())
        {
            if (stream->get_filename() == filename && stream->is_recording())
            {
                return stream.get();
            }
        }
    }
    return nullptr;
}

// The guide's title and description go beside a recording when it starts,
// so that the library names it while it is written, and after a crash.
void write_recording_notes(const ChannelStream& stream)
{
    // Existing notes are read first so that their other fields are kept; the title is replaced,
    // and the description too if the guide has a current programme.
    RecordingSidecar sidecar = read_sidecar(stream.get_filename());
    sidecar.title = stream.get_description();
    EpgEvent programme;
    if (stream.get_channel().epg_events.get_current(programme))
    {
        sidecar.description = programme.get_description();
    }
    try
    {
        write_sidecar(stream.get_filename(), sidecar);
    }
    catch (const Exception& error)
    {
        // A failure here is only logged, and the recording goes on without its notes.
        g_message("No notes beside the recording: %s", error.what().c_str());
    }
}

// Empty for a recording that begins with its request.
Glib::ustring get_catch_up_text(const ChannelStream& stream)
{
    const CatchUpStart* start = stream.get_catch_up_start();
    if (start == nullptr)
    {
        return Glib::ustring();
    }
    const Glib::ustring time_text = get_time_text(convert_to_local_time(start->from), "%H:%M");
    // A start at 20:00 is named as the programme's start if the buffer reached it; otherwise the
    // text says that the buffer fell short and gives the time at which the recording does begin.
    return start->from_programme_start
               ? Glib::ustring::compose(_("Recording from the programme's start at %1"), time_text)
               : Glib::ustring::compose(_("The live buffer does not reach back that far: recording from %1"),
                                        time_text);
}

}

void MainWindow::connect_recordings()
{
    core.get_events().signal_event().connect([this](const CoreEvent& event) {
        const ChannelStream* stream =
            event.kind == EventKind::RECORDING_STARTED ? find_recording(core, event.text) : nullptr;
        if (stream != nullptr)
        {
            write_recording_notes(*stream);
            const Glib::ustring text = get_catch_up_text(*stream);
            if (!text.empty())
            {
                // What scheduled it (the auto-record search) may have more to say.
                on_note(text);
            }
        }
    });
    recordings_window.reset(&require_derived_widget<RecordingsWindow>(builder, "window_recordings", core.get_configuration()));
    recordings_window->signal_play().connect(sigc::mem_fun(*this, &MainWindow::play_recording));
    recording_playback = std::make_unique<RecordingPlayback>(*this);
    time_shift_bar = std::make_unique<TimeShiftBar>(builder);
    // Built after the bar, which it takes by reference.
    time_shift = std::make_unique<TimeShift>(*this, core, *time_shift_bar);
    actions.action_recordings->signal_activate().connect([this]() { recordings_window->present(); });
    actions.action_recordings->set_sensitive(true);
}

void MainWindow::play_recording(const std::string& path, int start_ms)
{
    // The live display has to go first, because start_engine throws while an engine exists.
    on_stop_display();
    start_engine();
    engine->play_file(path, start_ms);
    recording_playback->start(path, *engine);
    const RecordingEntry entry = read_recording(path);
    set_title(Glib::ustring::compose("Quiva - %1", strip_controls(entry.title)));
    set_status_text(Glib::ustring::compose(_("Playing the recording '%1'"), strip_controls(entry.title)));
    present();
}
