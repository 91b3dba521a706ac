// The window system choice from the environment.
#include "orvane/window/window_system.h"

#include "orvane/app/options.h"

namespace orvane {

namespace {
bool given(const char* value) { return value != nullptr && value[0] != '\0'; }
}  // namespace

WindowSystemChoice choose_window_system(const char* video_driver, const char* display, const char* wayland_display) {
    // An explicit SDL_VIDEODRIVER gives an empty driver list and no problem, so the caller leaves
    // the choice to the window library.
    if (given(video_driver)) return {};
    WindowSystemChoice choice;
    // X11 is pushed first, so with both DISPLAY and WAYLAND_DISPLAY set it is tried before
    // Wayland.
    if (given(display)) choice.drivers.emplace_back("x11");
    if (given(wayland_display)) choice.drivers.emplace_back("wayland");
    // Only when neither display variable is set does the choice carry a problem.
    if (choice.drivers.empty()) {
        choice.problem =
            "no display to open a window on: neither DISPLAY nor WAYLAND_DISPLAY is set (as over ssh without "
            "X forwarding); run it in a desktop session, or render offscreen with " +
            option_usage(options::kCapture);
    }
    return choice;
}

}  // namespace orvane
