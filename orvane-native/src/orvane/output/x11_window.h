// An X11 window some other program made, which a host draws into through a surface output (the
// screen saver's window today, a desktop-typed wallpaper window later): the connection that watches
// it (size changes, its end), the one the GPU surface is made on, and the choice of window for
// --root. Kept apart because Xlib's headers define macros (None, Status, ...) that clash with
// ordinary names.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "orvane/core/result.h"
#include "orvane/gpu/context.h"

namespace orvane {

// What happened to the window since the last look.
struct WindowNews {
    bool gone = false;                                 // destroyed, or an X error said it no longer exists
    std::optional<std::array<uint32_t, 2>> new_size;  // its latest size, when it changed
};

class ForeignWindow {
public:
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    // Connects to the X server of DISPLAY and starts watching `window`. The failure says what is
    // missing: no X server, or no such window.
    static Result<std::unique_ptr<ForeignWindow>> open(uint64_t window);
    // Connects and picks the window --root means: XSCREENSAVER_WINDOW's value when it is set (the
    // daemon's window), else the virtual root (a window carrying __SWM_VROOT), else the screen's root.
    // `env_value` is XSCREENSAVER_WINDOW, nullptr when unset. `unparsable` is set when the value is
    // not a window id.
    static Result<std::unique_ptr<ForeignWindow>> open_root(const char* env_value, bool& unparsable);

    uint64_t id() const { return window_; }
    std::array<uint32_t, 2> size() const { return size_; }
    // The same connection, for the GPU surface (Xlib is set up for threads first).
    SurfaceSource surface_source() const;
    // Drains the connection's events without blocking.
    WindowNews poll();

private:
    ForeignWindow(void* display, uint64_t window) : display_(display), window_(window) {}
    static Result<std::unique_ptr<ForeignWindow>> watch(void* display, uint64_t window);

    void* display_;  // Display*
    uint64_t window_;
    std::array<uint32_t, 2> size_{1, 1};
};

}  // namespace orvane
