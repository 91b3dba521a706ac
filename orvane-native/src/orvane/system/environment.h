// The environment settings the framework honours, read once at start by the entry and handed down
// as plain values, so that no lower layer calls getenv. Unset variables read as empty strings.
#pragma once

#include <optional>
#include <string>

namespace orvane {

struct Environment {
    std::optional<std::string> stats;            // ORVANE_STATS (none when unset)
    bool gpu_timer_off = false;                  // ORVANE_NO_GPU_TIMER set to anything but "" or "0"
    std::string gpu_backend;                     // WGPU_BACKEND
    std::optional<std::string> video_driver;     // SDL_VIDEODRIVER
    std::optional<std::string> display;          // DISPLAY
    std::optional<std::string> wayland_display;  // WAYLAND_DISPLAY
    std::string cursor_theme;                    // XCURSOR_THEME
    std::string cursor_size;                     // XCURSOR_SIZE
    std::optional<std::string> gdk_scale;        // GDK_SCALE
    std::optional<std::string> saver_window;     // XSCREENSAVER_WINDOW
    std::optional<std::string> cache_home;       // XDG_CACHE_HOME
    std::optional<std::string> home;             // HOME
    std::optional<std::string> power_supply_dir;  // ORVANE_POWER_SUPPLY_DIR: the kernel's power-supply class elsewhere
};

// Reads every variable above from the process's environment.
Environment read_environment();

// Whether a switch variable's value turns it on: set, not empty, not exactly "0".
bool switch_on(const char* value);

}  // namespace orvane
