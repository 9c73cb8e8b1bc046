#ifndef QUIVA_PLAYER_EVENT_LOOP_H
#define QUIVA_PLAYER_EVENT_LOOP_H

class DualLanguage;
class LivePlayback;
class PlaybackControl;
class PlayerStream;
class VideoWindow;

// Serves the window's X events until the stream stops running. Polls rather
// than blocks, sleeping 20 ms when idle, so that it notices the end within
// about 20 ms and never holds the display lock while idle. Events of other
// windows on the same connection (libxine's own) are ignored. The live
// playback watch and the control channel, when there is one, are served on
// every pass.
void run_event_loop(VideoWindow& window, PlayerStream& stream, DualLanguage& dual_language,
                    LivePlayback& live_playback, PlaybackControl* control);

#endif
