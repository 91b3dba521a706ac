// The monitor looked up by name, then matched to one of the window library's displays by its
// bounds: by place and size, else by place alone (a scaled Wayland output's bounds are logical).
#include "orvane/window/monitor_placement.h"

#include <SDL2/SDL.h>

#include <vector>

#include "orvane/core/fatal.h"
#include "orvane/monitors/desktop_monitors.h"

namespace orvane {

MonitorPlacement place_on_monitor(const std::string& names, bool x11) {
    const Result<std::vector<Monitor>> monitors = desktop_monitors(!x11);
    if (!monitors) exit_with_diagnostic("the monitors can't be listed: " + monitors.error());
    const Result<std::vector<Monitor>> chosen = choose_monitors(monitors.value(), names);
    if (!chosen) exit_with_diagnostic(chosen.error());
    // A successful choice can still be empty; that also ends the program.
    if (chosen.value().empty()) exit_with_diagnostic("the display server reports no monitors");
    const Monitor& monitor = chosen.value().front();

    // An exact match of corner and size returns at once; otherwise the first display sharing only
    // the corner is kept.
    const int displays = SDL_GetNumVideoDisplays();
    std::optional<int> by_place;
    for (int i = 0; i < displays; ++i) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(i, &bounds) != 0 || bounds.x != monitor.x || bounds.y != monitor.y) continue;
        if (static_cast<uint32_t>(bounds.w) == monitor.width && static_cast<uint32_t>(bounds.h) == monitor.height) {
            // The position value carries the display index, so the window library centres the
            // window there. The size is the display's bounds, which are logical on a scaled
            // output.
            return {.x = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(i)),
                    .y = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(i)),
                    .size = {bounds.w, bounds.h}};
        }
        if (!by_place) by_place = i;
    }
    // For example, a 3840×2160 output at scale 2 can report 1920×1080 bounds at the same corner
    // and land here.
    if (by_place) {
        SDL_Rect bounds{};
        SDL_GetDisplayBounds(*by_place, &bounds);
        return {.x = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(*by_place)),
                .y = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(*by_place)),
                .size = {bounds.w, bounds.h}};
    }
    // No display shares the monitor's corner. A width or height of 0 is raised to 1 so the window
    // still gets a positive size.
    return {.x = monitor.x,
            .y = monitor.y,
            .size = {static_cast<int>(std::max(monitor.width, 1u)), static_cast<int>(std::max(monitor.height, 1u))}};
}

}  // namespace orvane
