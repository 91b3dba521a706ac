// Grabbing in a real window on a private X server, where the depth under the pointer arrives
// whenever the GPU is done with it: a drag that starts on the blob pulls it and never scrolls, the
// same drag on the background scrolls to the next scene.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

// Rests the pointer at x, `from` until frames have been drawn with it there (so the depth under it
// has been read back), then drags straight up to `to` slowly enough that a scroll drag would not
// fling, and lets go once frames have been drawn at the end of the drag.
void drag_up(const std::string& window, const fs::path& log, int x, int from, int to) {
    xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(from));
    ASSERT_TRUE(test_support::wait_for_frames_drawn(log, test_support::stats_frame_counts(log).size(), 3));
    xdo("mousedown 1");
    for (int y = from - 10; y >= to; y -= 10) {
        xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
        std::this_thread::sleep_for(40ms);
    }
    ASSERT_TRUE(test_support::wait_for_frames_drawn(log, test_support::stats_frame_counts(log).size(), 3));
    xdo("mouseup 1");
}

TEST(GrabWindow, ADragFromTheBlobPullsItAndOneFromTheBackgroundScrolls) {
    test_support::PrivateDisplay display;
    if (display.missing) GTEST_SKIP() << display.problem;
    ASSERT_TRUE(display.ready()) << display.problem;
    const fs::path shot = fs::temp_directory_path() / ("squelm-grab-window-" + std::to_string(::getpid()) + ".png");

    const fs::path log = fs::temp_directory_path() / ("squelm-grab-window-" + std::to_string(::getpid()) + ".log");
    pid_t pid = test_support::spawn({SQUELM_BINARY, "--reduced-motion", "--render", "0.5", "--stats"}, "/dev/null",
                                    log.string());
    ASSERT_GT(pid, 0);
    unsigned long id = test_support::wait_for_window(pid);
    ASSERT_NE(id, 0u);
    const std::string window = std::to_string(id);
    // A small window keeps software rendering quick; the blob fills its middle.
    xdo("windowsize --sync " + window + " 320 200");
    xdo("windowactivate --sync " + window);
    Hue violet = wait_for_hue(id, shot, is_violet);
    ASSERT_TRUE(is_violet(violet)) << "Violet " << describe(violet);

    // 110 pixels up from the middle: as a scroll drag it would reach "Teal". On the blob it grabs,
    // and once the strand has sprung back the scene is still "Violet".
    drag_up(window, log, 160, 120, 10);
    ASSERT_TRUE(test_support::wait_for_frames_drawn(log, test_support::stats_frame_counts(log).size(), 30))
        << "frames while the strand springs back";
    violet = wait_for_hue(id, shot, is_violet);
    EXPECT_TRUE(is_violet(violet)) << "a drag from the blob scrolled " << describe(violet);

    // The same drag along the left edge, on the background, scrolls one scene on.
    drag_up(window, log, 10, 150, 10);
    Hue teal = wait_for_hue(id, shot, is_teal);
    EXPECT_TRUE(is_teal(teal)) << "Teal " << describe(teal);

    EXPECT_TRUE(test_support::send_close(id));
    EXPECT_EQ(test_support::wait_for_exit(pid), 0);
    fs::remove(shot);
    fs::remove(log);
}

}  // namespace
