#include "player/video_window.h"

#include "player/output.h"

#include <cmath>

namespace {

// KeyPressMask | ExposureMask | StructureNotifyMask | PropertyChangeMask
const long event_mask = 0x428001;

// Holds the X display lock while the player makes its own X calls; libxine's
// video driver uses the same connection from its threads.
class DisplayLock
{
public:
    explicit DisplayLock(Display* display) : display(display) { XLockDisplay(display); }
    ~DisplayLock() { XUnlockDisplay(display); }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

private:
    Display* display;
};

}

double compute_pixel_aspect(int horizontal_resolution, int vertical_resolution)
{
    const double aspect = static_cast<double>(vertical_resolution) / horizontal_resolution;
    return std::fabs(aspect - 1.0) < 0.01 ? 1.0 : aspect;
}

VideoWindow::VideoWindow(unsigned long window_id)
    : display(XOpenDisplay(nullptr)), screen(0), window(window_id), width(320), height(200),
      pixel_aspect(1.0), frames_shown(0)
{
    if (display == nullptr)
    {
        throw PlayerError("XOpenDisplay() failed.\n");
    }
    screen = DefaultScreen(display);
    int horizontal_resolution;
    int vertical_resolution;
    {
        DisplayLock lock(display);
        XSelectInput(display, window, event_mask);
        horizontal_resolution = DisplayWidth(display, screen) * 1000 / DisplayWidthMM(display, screen);
        vertical_resolution = DisplayHeight(display, screen) * 1000 / DisplayHeightMM(display, screen);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) != 0)
        {
            width = attributes.width;
            height = attributes.height;
        }
        XSync(display, False);
    }
    pixel_aspect = compute_pixel_aspect(horizontal_resolution, vertical_resolution);
}

VideoWindow::~VideoWindow()
{
    XCloseDisplay(display);
}

x11_visual_t VideoWindow::get_visual()
{
    x11_visual_t visual = {};
    visual.display = display;
    visual.screen = screen;
    visual.d = window;
    visual.user_data = this;
    visual.dest_size_cb = &VideoWindow::on_dest_size;
    visual.frame_output_cb = &VideoWindow::on_frame_output;
    return visual;
}

bool VideoWindow::next_event(XEvent& event)
{
    DisplayLock lock(display);
    if (XPending(display) == 0)
    {
        return false;
    }
    XNextEvent(display, &event);
    return true;
}

void VideoWindow::set_size(int new_width, int new_height)
{
    width = new_width;
    height = new_height;
}

void VideoWindow::on_dest_size(void* user_data, int, int, double, int* dest_width,
                               int* dest_height, double* dest_pixel_aspect)
{
    const VideoWindow* self = static_cast<const VideoWindow*>(user_data);
    *dest_width = self->width;
    *dest_height = self->height;
    *dest_pixel_aspect = self->pixel_aspect;
}

void VideoWindow::on_frame_output(void* user_data, int, int, double, int* dest_x, int* dest_y,
                                  int* dest_width, int* dest_height, double* dest_pixel_aspect,
                                  int* win_x, int* win_y)
{
    VideoWindow* self = static_cast<VideoWindow*>(user_data);
    self->frames_shown++;
    *dest_x = 0;
    *dest_y = 0;
    *dest_width = self->width;
    *dest_height = self->height;
    *dest_pixel_aspect = self->pixel_aspect;
    *win_x = 0;
    *win_y = 0;
}

void VideoWindow::forward_key(XEvent& event)
{
    DisplayLock lock(display);
    Window top = window;
    for (;;)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, top, &root, &parent, &children, &count) == 0)
        {
            return;
        }
        if (children != nullptr)
        {
            XFree(children);
        }
        if (parent == root || parent == 0)
        {
            break;
        }
        top = parent;
    }
    event.xkey.window = top;
    event.xkey.subwindow = 0;
    XSendEvent(display, top, True, KeyPressMask, &event);
    XFlush(display);
}
