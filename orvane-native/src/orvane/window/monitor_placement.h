// Where --fullscreen --monitor opens the window: the monitor the list names, from the display
// server (RandR under X11, the compositor's outputs under Wayland), and the place the window
// library must be asked for to land on it.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace orvane {

// The window's first place: the window library's position values (centred on a display, or the
// monitor's corner) and its size in window units.
struct MonitorPlacement {
    int x = 0;
    int y = 0;
    std::array<int, 2> size{0, 0};
};

// The place for the first monitor `names` chooses, on the window library's display whose bounds
// match it (else at the monitor's own corner, where the window library finds the display holding
// it). Ends the program with status 1 and one line listing the monitors when a name matches none,
// or when the display server can't be asked. `x11` says which server the window library talks to.
MonitorPlacement place_on_monitor(const std::string& names, bool x11);

}  // namespace orvane
