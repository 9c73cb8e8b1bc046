#ifndef QUIVA_UI_RECORDING_PLAYBACK_H
#define QUIVA_UI_RECORDING_PLAYBACK_H

#include "playback/player_control.h"

#include <gtkmm/window.h>
#include <sigc++/connection.h>
#include <string>

class Engine;
class MainWindow;

// The keys and the resume point of a recording playing in the main window:
// Left and Right step 10 s, Down and Up 1 min, Space pauses and resumes.
// Where it plays is kept in the recording's sidecar every few seconds, so
// that it resumes there next time; near its end it starts again from the
// beginning. Takes the keys before the main window does, only while the
// window's player plays a file. GTK main thread only.
class RecordingPlayback
{
public:
    explicit RecordingPlayback(MainWindow& window);
    ~RecordingPlayback();
    RecordingPlayback(const RecordingPlayback&) = delete;
    RecordingPlayback& operator=(const RecordingPlayback&) = delete;

    // The engine has just been told to play path.
    void start(const std::string& path, Engine& engine);

private:
    bool on_key_press(GdkEventKey* event);
    void on_position(const PlaybackPosition& position);
    void save(int resume_ms);

    MainWindow& window;
    std::string path;
    int saved_ms;
    sigc::connection key_connection;
    sigc::connection position_connection;
};

#endif
