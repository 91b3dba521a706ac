// The environment record: each variable read into its field once, switches on only for a value
// that is neither empty nor "0", unset variables told apart from empty ones where it matters.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "orvane/system/environment.h"

namespace orvane {
namespace {

// Sets (or unsets, for none) a variable for the life of the guard.
struct Variable {
    std::string name;
    std::optional<std::string> saved;
    Variable(const char* variable, std::optional<std::string> value) : name(variable) {
        if (const char* old = getenv(variable)) saved = old;
        if (value) {
            setenv(variable, value->c_str(), 1);
        } else {
            unsetenv(variable);
        }
    }
    ~Variable() {
        if (saved) {
            setenv(name.c_str(), saved->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
};

TEST(Environment, SwitchesAreOnForAnyValueButEmptyAndZero) {
    const struct {
        std::optional<std::string> value;
        bool on;
    } cases[] = {{std::nullopt, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}};
    for (const auto& c : cases) {
        Variable timer("ORVANE_NO_GPU_TIMER", c.value);
        EXPECT_EQ(read_environment().gpu_timer_off, c.on) << c.value.value_or("(unset)");
    }
}

TEST(Environment, EachVariableLandsInItsField) {
    Variable stats("ORVANE_STATS", "1");
    Variable backend("WGPU_BACKEND", "null");
    Variable driver("SDL_VIDEODRIVER", std::nullopt);
    Variable display("DISPLAY", ":7");
    Variable wayland("WAYLAND_DISPLAY", "");
    Variable theme("XCURSOR_THEME", "Adwaita");
    Variable size("XCURSOR_SIZE", "48");
    Variable cache("XDG_CACHE_HOME", "/var/cache/me");
    Variable home("HOME", std::nullopt);
    const Environment environment = read_environment();
    EXPECT_EQ(environment.stats, "1");
    EXPECT_EQ(environment.gpu_backend, "null");
    EXPECT_EQ(environment.video_driver, std::nullopt);
    EXPECT_EQ(environment.display, ":7");
    EXPECT_EQ(environment.wayland_display, "");  // set but empty, unlike unset
    EXPECT_EQ(environment.cursor_theme, "Adwaita");
    EXPECT_EQ(environment.cursor_size, "48");
    EXPECT_EQ(environment.cache_home, "/var/cache/me");
    EXPECT_EQ(environment.home, std::nullopt);
}

}  // namespace
}  // namespace orvane
