// The window system choice: X11 when an X server is named (the GPU library presents there), Wayland
// when only Wayland is, the user's SDL_VIDEODRIVER as given, and a plain answer when there is none.
#include "orvane/window/window_system.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

TEST(WindowSystem, ChoiceFollowsTheEnvironment) {
    struct Case {
        const char* video_driver;
        const char* display;
        const char* wayland_display;
        std::vector<std::string> drivers;
        bool no_display;
    };
    const Case cases[] = {
        {nullptr, ":0", nullptr, {"x11"}, false},
        {nullptr, ":0", "wayland-0", {"x11", "wayland"}, false},  // XWayland: the surface path first
        {nullptr, nullptr, "wayland-0", {"wayland"}, false},
        {nullptr, "", "wayland-0", {"wayland"}, false},  // empty counts as unset
        {"wayland", ":0", "wayland-0", {}, false},        // the user's choice stands
        {"x11", nullptr, nullptr, {}, false},
        {nullptr, nullptr, nullptr, {}, true},
        {"", "", "", {}, true},
    };
    for (const Case& c : cases) {
        const orvane::WindowSystemChoice choice =
            orvane::choose_window_system(c.video_driver, c.display, c.wayland_display);
        const std::string label = std::string(c.video_driver ? c.video_driver : "-") + " " +
                                  (c.display ? c.display : "-") + " " + (c.wayland_display ? c.wayland_display : "-");
        EXPECT_EQ(choice.drivers, c.drivers) << label;
        EXPECT_EQ(!choice.problem.empty(), c.no_display) << label;
    }
}

TEST(WindowSystem, WithNoDisplayTheProgramSaysSoInOneLineAndExitsWithOne) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + std::string(SQUELM_BINARY) +
                                " 2>&1; echo \"status $?\"";
    const std::string output = test_support::output_of(command);
    EXPECT_EQ(output.rfind("[orvane-native] no display to open a window on: ", 0), 0u) << output;
    EXPECT_NE(output.find("--capture"), std::string::npos) << "says what to do instead: " << output;
    EXPECT_NE(output.find("\nstatus 1\n"), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << "one line, then the status: " << output;
}

}  // namespace
