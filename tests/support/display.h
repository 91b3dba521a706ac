// A private X server (Xvfb) with a window manager (openbox) for one window test, so window tests
// never share a screen, a focus or a window title search with each other or with the desktop.
// While it lives, DISPLAY names it; the previous value comes back when it goes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace test_support {

class PrivateDisplay {
public:
    // A screen of `width` x `height` pixels.
    explicit PrivateDisplay(int width = 1600, int height = 1000);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Whether the X server and the window manager run; when not, `problem` says why.
    bool ready() const { return problem.empty(); }
    // The X server or the window manager is not installed here (a reason to skip, not to fail).
    bool missing = false;
    std::string problem;
    std::string name;  // ":N"

private:
    // One attempt at the server and the window manager; false with `problem` set when either fails.
    bool start();

    std::string screen_;  // "WxHx24"

    pid_t server_ = -1;
    pid_t window_manager_ = -1;
    std::optional<std::string> saved_display_;
};

}  // namespace test_support
