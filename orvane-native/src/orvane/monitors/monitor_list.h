// The desktop's monitors as plain records: the line `--list-monitors` prints for each, and the
// choice of monitors a `--monitor` list names. Where the list comes from (RandR, Wayland's outputs)
// lives beside this file; nothing here talks to a display server.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/core/result.h"

namespace orvane {

struct Monitor {
    std::string name;                  // RandR's monitor name, or the Wayland output's
    std::vector<std::string> outputs;  // the RandR outputs it shows, which name it too
    int32_t x = 0;                     // its place on the desktop, in the server's coordinates
    int32_t y = 0;
    uint32_t width = 0;  // pixels
    uint32_t height = 0;
    float scale = 1;  // Wayland's integer output scale; X11 has none per monitor
    bool primary = false;

    bool operator==(const Monitor&) const = default;
};

// "DP-1 1920x1080 +0+0 scale 1 primary": name, size, position, scale, and "primary" last when it is.
std::string monitor_line(const Monitor& monitor);

// The monitors `names` chooses, in the order it names them, each once: a comma-separated list of
// monitor or output names, or "primary" (the primary monitor, else the first). Empty pieces count
// for nothing; a list with no names at all chooses every monitor. A name that matches no monitor
// fails with one line that lists the monitors there are.
Result<std::vector<Monitor>> choose_monitors(std::span<const Monitor> monitors, std::string_view names);

// "DP-1 1920x1080 +0+0 scale 1 primary; HDMI-1 ...", or "none" for an empty list.
std::string monitors_in_one_line(std::span<const Monitor> monitors);

}  // namespace orvane
