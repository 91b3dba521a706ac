// The wallpaper's X connection and its windows: one desktop-typed window per monitor, kept below
// and on every workspace, out of taskbars and pagers, taking neither focus nor clicks (an empty
// input shape), and the RandR news that the monitors changed. Kept apart from the host because
// Xlib's headers define macros (None, Status, ...) that clash with ordinary names. Windows live
// until `destroy` or the connection's end.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvane/core/result.h"
#include "orvane/gpu/context.h"
#include "orvane/monitors/monitor_list.h"

namespace orvane {

// What the desktop is told a wallpaper window is called.
struct WindowNaming {
    std::string title;       // WM_NAME and _NET_WM_NAME
    std::string class_name;  // WM_CLASS's class ("Squelm"); its instance is the same in lower case
};

// What happened on the connection since the last look.
struct DesktopNews {
    bool monitors_changed = false;  // RandR said so: read the monitor list again
    bool window_gone = false;       // one of our windows was destroyed by someone else
};

class DesktopWindows {
public:
    ~DesktopWindows();
    DesktopWindows(const DesktopWindows&) = delete;
    DesktopWindows& operator=(const DesktopWindows&) = delete;

    // Connects to DISPLAY and asks for RandR's monitor events. Fails without an X server or RandR 1.5.
    static Result<std::unique_ptr<DesktopWindows>> connect();

    Result<std::vector<Monitor>> monitors();
    // A window on `monitor`, mapped; its id.
    uint64_t create(const Monitor& monitor, const WindowNaming& naming);
    // An unmapped 1x1 window that never goes: the GPU device's own surface, which outlives every
    // monitor's window.
    uint64_t create_hidden();
    void place(uint64_t window, const Monitor& monitor);
    void destroy(uint64_t window);
    SurfaceSource surface_source(uint64_t window) const;
    // Drains the connection's events without blocking.
    DesktopNews poll();
    // The pointer's place on the root window, none when it is on another screen.
    std::optional<std::array<int32_t, 2>> pointer();

private:
    DesktopWindows(void* display, int randr_events) : display_(display), randr_events_(randr_events) {}

    void* display_;  // Display*
    int randr_events_;
    std::vector<uint64_t> windows_;
};

}  // namespace orvane
