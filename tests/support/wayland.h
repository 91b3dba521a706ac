// A private Wayland compositor for one window test: Weston's X11 backend inside a private X server,
// so the compositor has a real output that can be photographed and given keys from the outside.
// While it lives, the program under test finds it through WAYLAND_DISPLAY and XDG_RUNTIME_DIR and
// is asked for a native Wayland window by SDL_VIDEODRIVER=wayland; the previous values come back
// when it goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/display.h"

namespace test_support {

class PrivateWayland {
public:
    // An output of `width` x `height` pixels at a scale of `scale` (a window of that many logical
    // units); the kiosk shell shows the one client over all of it.
    PrivateWayland(int width, int height, int scale = 1);
    ~PrivateWayland();
    PrivateWayland(const PrivateWayland&) = delete;
    PrivateWayland& operator=(const PrivateWayland&) = delete;

    bool ready() const { return problem.empty(); }
    bool missing = false;  // the X server or Weston is not installed here
    std::string problem;
    unsigned long output_window = 0;  // the compositor's output: an X window on the private display

private:
    PrivateDisplay display_;
    pid_t compositor_ = -1;
    std::filesystem::path runtime_dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace test_support
