// The one place that reads the framework's environment variables.
#include "orvane/system/environment.h"

#include <cstdlib>
#include <string_view>

namespace orvane {

namespace {

// Copies the value at once, because a later change to the environment can overwrite the text that
// getenv points to. An unset variable gives none, and a variable set to an empty value gives an
// empty string.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

// Only the exact text "0" counts as off, besides unset and empty. So "" and "0" are off, while
// "00", "false" and "1" all turn the switch on.
bool switch_on(const char* value) { return value != nullptr && *value != '\0' && std::string_view(value) != "0"; }

Environment read_environment() {
    Environment environment;
    environment.stats = variable("ORVANE_STATS");
    environment.gpu_timer_off = switch_on(std::getenv("ORVANE_NO_GPU_TIMER"));
    // The fields read with value_or("") can't tell an unset variable from an empty one; the
    // optional fields keep that difference.
    environment.gpu_backend = variable("WGPU_BACKEND").value_or("");
    environment.video_driver = variable("SDL_VIDEODRIVER");
    environment.display = variable("DISPLAY");
    environment.wayland_display = variable("WAYLAND_DISPLAY");
    environment.cursor_theme = variable("XCURSOR_THEME").value_or("");
    environment.cursor_size = variable("XCURSOR_SIZE").value_or("");
    environment.gdk_scale = variable("GDK_SCALE");
    environment.saver_window = variable("XSCREENSAVER_WINDOW");
    environment.cache_home = variable("XDG_CACHE_HOME");
    environment.home = variable("HOME");
    environment.power_supply_dir = variable("ORVANE_POWER_SUPPLY_DIR");
    return environment;
}

}  // namespace orvane
