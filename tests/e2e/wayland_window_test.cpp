// The visual in a native Wayland window, where the GPU library makes no surface: frames come back
// from the GPU and are shown by the window library. Seen from outside in the compositor's output.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/process.h"
#include "support/wayland.h"
#include "support/window_hue.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using test_support::describe;
using test_support::Hue;
using test_support::slurp;
using test_support::wait_for_hue;

// Waits up to 60 s for `text` to appear in the file after position `from`.
bool wait_for_text(const fs::path& file, const std::string& text, size_t from = 0) {
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
        if (slurp(file).find(text, from) != std::string::npos) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

TEST(WaylandWindow, ShowsTheBlobTakesKeysPrintsStatsAndEndsCleanly) {
    test_support::PrivateWayland wayland(320, 200);
    if (wayland.missing) GTEST_SKIP() << wayland.problem;
    ASSERT_TRUE(wayland.ready()) << wayland.problem;
    const std::string tag = std::to_string(::getpid());
    const fs::path err = fs::temp_directory_path() / ("squelm-wayland-" + tag + ".err");
    const fs::path shot = fs::temp_directory_path() / ("squelm-wayland-" + tag + ".png");

    pid_t pid = test_support::spawn({SQUELM_BINARY, "--stats", "--reduced-motion", "--render", "0.5"}, "/dev/null",
                                    err.string());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_text(err, "[stats] ")) << slurp(err);
    const std::string text = slurp(err);
    const std::string first_line = text.substr(text.find("[stats] "), text.find('\n', text.find("[stats] ")));
    EXPECT_NE(first_line.find(" (Vulkan) | Bgra8Unorm "), std::string::npos) << first_line;
    EXPECT_NE(first_line.find(" | readback to SDL "), std::string::npos) << "names its presentation path: " << first_line;
    EXPECT_NE(first_line.find(" on wayland"), std::string::npos) << first_line;
    // Before the compositor fits it to the output, the window has its own logical size.
    EXPECT_NE(first_line.find(" | 1440x900 at 1x | "), std::string::npos) << first_line;

    // The compositor shows the first scene, then the next one after Down.
    const unsigned long output = wayland.output_window;
    Hue violet = wait_for_hue(output, shot, test_support::is_violet);
    EXPECT_TRUE(test_support::is_violet(violet)) << "Violet " << describe(violet) << "\n" << slurp(err);
    test_support::xdo("windowactivate --sync " + std::to_string(output));
    test_support::xdo("mousemove --window " + std::to_string(output) + " 160 100");
    test_support::xdo("key Down");
    Hue teal = wait_for_hue(output, shot, test_support::is_teal);
    EXPECT_TRUE(test_support::is_teal(teal)) << "Teal " << describe(teal);

    EXPECT_TRUE(wait_for_text(err, " frames | cpu ")) << "the periodic statistics line: " << slurp(err);
    // A Wayland client learns of a close from its compositor as the window library's quit
    // request, the same event SIGTERM raises.
    kill(pid, SIGTERM);
    EXPECT_EQ(test_support::wait_for_exit(pid), 0) << slurp(err);
    EXPECT_EQ(slurp(err).find("GPU error"), std::string::npos) << slurp(err);
    fs::remove(err);
    fs::remove(shot);
}

// On an output of scale 2 the window library draws at the output's density: the window's render
// size at start is twice the one at scale 1 (1440 x 900).
TEST(WaylandWindow, RendersAtTheOutputsScale) {
    test_support::PrivateWayland wayland(320, 200, 2);
    if (wayland.missing) GTEST_SKIP() << wayland.problem;
    ASSERT_TRUE(wayland.ready()) << wayland.problem;
    const fs::path err = fs::temp_directory_path() / ("squelm-wayland-scale-" + std::to_string(::getpid()) + ".err");
    pid_t pid = test_support::spawn({SQUELM_BINARY, "--stats", "--reduced-motion", "--render", "0.5"}, "/dev/null",
                                    err.string());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_text(err, " | desktop scale ")) << slurp(err);
    const std::string text = slurp(err);
    EXPECT_NE(text.find(" | 2880x1800 at 2x | "), std::string::npos) << text;
    EXPECT_NE(text.find(" | desktop scale 2 from the compositor\n"), std::string::npos) << text;
    kill(pid, SIGTERM);
    EXPECT_EQ(test_support::wait_for_exit(pid), 0) << slurp(err);
    fs::remove(err);
}

}  // namespace
