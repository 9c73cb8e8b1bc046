#ifndef QUIVA_PLAYER_VIDEO_WINDOW_H
#define QUIVA_PLAYER_VIDEO_WINDOW_H

#include <X11/Xlib.h>
#include <atomic>
#include <xine.h>

// The GUI's video window as the player sees it through its own X connection.
// The player never creates or destroys the window. Its size is kept up to
// date by the event loop (main thread) and read by libxine's output threads
// through the two frame-output callbacks.
class VideoWindow
{
public:
    // Opens the display named by DISPLAY, selects the player's events on the
    // window and reads its size. Throws PlayerError when the display cannot
    // be opened. XInitThreads must have been called before.
    explicit VideoWindow(unsigned long window_id);
    ~VideoWindow();
    VideoWindow(const VideoWindow&) = delete;
    VideoWindow& operator=(const VideoWindow&) = delete;

    // The X11 output description for libxine: our display, screen and window,
    // the frame-output callbacks, and no display-lock callbacks.
    x11_visual_t get_visual();

    // Takes the next event without blocking; false when none is pending.
    bool next_event(XEvent& event);
    void set_size(int width, int height);
    // Hands a key the user typed over the picture to the GUI's top-level
    // window: the player's key selection on the video window would otherwise
    // keep every key pressed over the picture from the GUI.
    void forward_key(XEvent& event);

    Window get_window() const { return window; }
    // Frames the video driver has drawn so far: it asks for the output
    // geometry once per frame.
    unsigned long get_frames_shown() const { return frames_shown; }

private:
    static void on_dest_size(void* user_data, int video_width, int video_height,
                             double video_pixel_aspect, int* dest_width, int* dest_height,
                             double* dest_pixel_aspect);
    static void on_frame_output(void* user_data, int video_width, int video_height,
                                double video_pixel_aspect, int* dest_x, int* dest_y,
                                int* dest_width, int* dest_height, double* dest_pixel_aspect,
                                int* win_x, int* win_y);

    Display* display;
    int screen;
    Window window;
    std::atomic<int> width;
    std::atomic<int> height;
    double pixel_aspect;
    std::atomic<unsigned long> frames_shown;
};

// Screen pixel aspect from the two resolutions (pixels per metre); within
// 0.01 of square it is taken as exactly square.
double compute_pixel_aspect(int horizontal_resolution, int vertical_resolution);

#endif
