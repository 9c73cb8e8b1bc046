/*
 * Turns key presses into seeks and pauses while a recording plays, and writes the playing position
 * back to its sidecar. start() sets the path and the last stored place, then subscribes to the
 * engine; each position reported goes through on_position(), which decides whether save() is worth
 * calling. saved_ms mirrors the resume point last read or written, and both methods measure
 * against it.
 */
#include "ui/recording_playback.h"

#include "core/exception.h"
#include "managers/recording_sidecar.h"
#include "playback/engine.h"
#include "ui/main_window.h"

#include <cstdlib>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/entry.h>

namespace {

const int short_step_ms = 10000;
const int long_step_ms = 60000;
// How far the saved place may lag behind, and how near the end a recording
// counts as watched.
const int save_every_ms = 5000;
const int watched_end_ms = 10000;

}

RecordingPlayback::RecordingPlayback(MainWindow& window) : window(window), saved_ms(0)
{
    key_connection =
        window.signal_key_press_event().connect(sigc::mem_fun(*this, &RecordingPlayback::on_key_press), false);
}

RecordingPlayback::~RecordingPlayback()
{
    key_connection.disconnect();
    position_connection.disconnect();
}

void RecordingPlayback::start(const std::string& recording_path, Engine& engine)
{
    path = recording_path;
    saved_ms = read_sidecar(path).resume_ms;
    // Without this an earlier subscription would go on delivering positions, now stored under the
    // new path.
    position_connection.disconnect();
    position_connection = engine.signal_position().connect(sigc::mem_fun(*this, &RecordingPlayback::on_position));
}

bool RecordingPlayback::on_key_press(GdkEventKey* event)
{
    Engine* engine = window.get_engine();
    // Keys pass on unless the engine plays the very file given to start(); in a text entry, arrows
    // and space belong to the typing.
    if (engine == nullptr || !engine->is_playing_file() || engine->get_file() != path || dynamic_cast<Gtk::Entry*>(window.get_focus()) != nullptr)
    {
        return false;
    }
    switch (event->keyval)
    {
    case GDK_Left:
        engine->seek_by(-short_step_ms);
        return true;
    case GDK_Right:
        engine->seek_by(short_step_ms);
        return true;
    case GDK_Down:
        engine->seek_by(-long_step_ms);
        return true;
    case GDK_Up:
        engine->seek_by(long_step_ms);
        return true;
    case GDK_space:
        engine->set_paused(!engine->get_position().paused);
        return true;
    default:
        return false;
    }
}

void RecordingPlayback::on_position(const PlaybackPosition& position)
{
    // With a length of 3600000 ms this holds from 3590000 on, and 0 is stored; a length of 0 never
    // counts as near the end.
    const bool near_end = position.length_ms > 0 && position.position_ms >= position.length_ms - watched_end_ms;
    const int resume_ms = near_end ? 0 : position.position_ms;
    if (abs(resume_ms - saved_ms) >= save_every_ms || (near_end && saved_ms != 0) || position.paused)
    {
        save(resume_ms);
    }
}

void RecordingPlayback::save(int resume_ms)
{
    if (resume_ms == saved_ms)
    {
        return;
    }
    RecordingSidecar sidecar = read_sidecar(path);
    sidecar.resume_ms = resume_ms;
    try
    {
        write_sidecar(path, sidecar);
        // Set only after a successful write, so a failed one is tried again at a later position.
        saved_ms = resume_ms;
    }
    catch (const Exception& error)
    {
        g_debug("Not keeping the place in the recording: %s", error.what().c_str());
    }
}
