// Which window system the window opens on. X11 first when there is an X server (directly or through
// XWayland): the GPU library presents straight to X11 windows. A Wayland-only session still gets a
// window, shown through the readback path. An explicit SDL_VIDEODRIVER is the user's choice and wins.
#pragma once

#include <string>
#include <vector>

namespace orvane {

struct WindowSystemChoice {
    // Window library drivers to try in order; empty: leave the choice to the window library
    // (SDL_VIDEODRIVER is set).
    std::vector<std::string> drivers;
    // Set when there is nowhere to open a window: what is missing and what to do instead.
    std::string problem;
};

// From the values of SDL_VIDEODRIVER, DISPLAY and WAYLAND_DISPLAY (nullptr when unset; an empty
// value counts as unset).
WindowSystemChoice choose_window_system(const char* video_driver, const char* display, const char* wayland_display);

}  // namespace orvane
