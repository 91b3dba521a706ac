// The visual in a real window on a private X server: keys, the wheel and dragging move through the
// ring of scenes.
// Each scene is told apart by the dominant hue of the whole window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/display.h"
#include "support/process.h"
#include "support/window_hue.h"
#include "support/x11.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using test_support::describe;
using test_support::Hue;
using test_support::is_teal;
using test_support::is_violet;
using test_support::wait_for_hue;
using test_support::xdo;

TEST(SceneWindow, KeysWheelAndDragMoveThroughTheRing) {
    test_support::PrivateDisplay display;
    if (display.missing) GTEST_SKIP() << display.problem;
    ASSERT_TRUE(display.ready()) << display.problem;
    const fs::path shot = fs::temp_directory_path() / ("squelm-scene-window-" + std::to_string(::getpid()) + ".png");

    const fs::path log = fs::temp_directory_path() / ("squelm-scene-window-" + std::to_string(::getpid()) + ".log");
    pid_t pid = test_support::spawn({SQUELM_BINARY, "--reduced-motion", "--render", "0.5", "--stats"}, "/dev/null",
                                    log.string());
    ASSERT_GT(pid, 0);
    unsigned long id = test_support::wait_for_window(pid);
    ASSERT_NE(id, 0u);
    const std::string window = std::to_string(id);
    // A small window keeps software rendering quick.
    xdo("windowsize --sync " + window + " 320 200");
    xdo("windowactivate --sync " + window);

    auto is_amber = [](const Hue& h) { return h.r > h.g && h.g > h.b; };
    auto is_cobalt = [](const Hue& h) { return h.b > h.r && h.b > h.g; };

    Hue violet = wait_for_hue(id, shot, is_violet);
    EXPECT_TRUE(is_violet(violet)) << "Violet " << describe(violet);

    xdo("key --window " + window + " Down");
    Hue teal = wait_for_hue(id, shot, is_teal);
    EXPECT_TRUE(is_teal(teal)) << "Teal " << describe(teal);

    // Three wheel notches down in a 200-pixel-high window: 1.36 scenes, which snaps to Amber.
    xdo("mousemove --window " + window + " 160 100");
    xdo("click --repeat 3 --delay 30 5");
    Hue amber = wait_for_hue(id, shot, is_amber);
    EXPECT_TRUE(is_amber(amber)) << "Amber " << describe(amber);

    // Dragging up 150 pixels, slowly enough not to fling: one scene on, to Cobalt. The drag runs
    // along the left edge, on the background (a press on the blob grabs it instead), and starts once
    // the depth under the pointer has been read back there.
    xdo("mousemove --window " + window + " 10 180");
    ASSERT_TRUE(test_support::wait_for_frames_drawn(log, test_support::stats_frame_counts(log).size(), 3));
    xdo("mousedown 1");
    for (int y = 170; y >= 30; y -= 10) {
        xdo("mousemove --window " + window + " 10 " + std::to_string(y));
        std::this_thread::sleep_for(40ms);
    }
    ASSERT_TRUE(test_support::wait_for_frames_drawn(log, test_support::stats_frame_counts(log).size(), 3));
    xdo("mouseup 1");
    Hue cobalt = wait_for_hue(id, shot, is_cobalt);
    EXPECT_TRUE(is_cobalt(cobalt)) << "Cobalt " << describe(cobalt);

    EXPECT_TRUE(test_support::send_close(id));
    EXPECT_EQ(test_support::wait_for_exit(pid), 0);
    fs::remove(shot);
    fs::remove(log);
}

}  // namespace
