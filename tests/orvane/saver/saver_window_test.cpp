// The screen-saver host on a private X server: drawing into a window the test makes, the end of
// that window, stop signals, and window ids that do not parse or name no window.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/display.h"
#include "support/foreign_window.h"
#include "support/process.h"
#include "support/window_hue.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

using test_support::describe;
using test_support::Hue;

// Some of the picture is the blob, not the scene's near-black background.
bool shows_blob(const Hue& hue) { return hue.r + hue.g + hue.b > 30; }

// The process's status once it ended, or -1 when it is still running after `limit`.
int status_within(pid_t pid, std::chrono::milliseconds limit) {
    for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(10ms)) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return -1;
}

class SaverWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (display.missing) GTEST_SKIP() << display.problem;
        ASSERT_TRUE(display.ready()) << display.problem;
        dir = fs::temp_directory_path() / ("squelm-saver-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (pid > 0) test_support::stop_process(pid);
        if (!HasFailure()) fs::remove_all(dir);
    }

    // Starts the screen saver on `window` and waits until the blob shows in it.
    ::testing::AssertionResult start_on(const test_support::ForeignWindow& window, int width, int height) {
        pid = test_support::spawn({SQUELM_BINARY, "--window-id", window.hex_id(), "--reduced-motion"},
                                  (dir / "out.txt").string(), (dir / "err.txt").string());
        if (pid <= 0) return ::testing::AssertionFailure() << "not started";
        Hue hue;
        for (auto end = Clock::now() + 60s; Clock::now() < end; std::this_thread::sleep_for(250ms)) {
            hue = test_support::region_hue(window.id, dir / "shot.png", 0, 0, width, height);
            if (shows_blob(hue)) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no blob in the window: " << describe(hue) << "; "
                                             << test_support::slurp(dir / "err.txt");
    }

    test_support::PrivateDisplay display;
    fs::path dir;
    pid_t pid = -1;
};

TEST_F(SaverWindow, DrawsIntoTheGivenWindowWithNoWindowOfItsOwnAndEndsWithIt) {
    test_support::ForeignWindow window(240, 150);
    ASSERT_TRUE(window.ok());
    ASSERT_TRUE(start_on(window, 240, 150));

    EXPECT_EQ(test_support::output_of("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null"), "");
    // Violet, the first scene, without the interface's white text anywhere.
    const Hue hue = test_support::region_hue(window.id, dir / "shot.png", 0, 0, 240, 150);
    EXPECT_TRUE(test_support::is_violet(hue)) << describe(hue);
    EXPECT_EQ(test_support::near_white_pixels(dir / "shot.png", 0, 0, 240, 150, 225), 0);

    // The picture follows the window's size.
    window.resize(160, 100);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(shows_blob(test_support::region_hue(window.id, dir / "shot.png", 0, 0, 160, 100)));

    // The window destroyed under it: a clean end.
    window.destroy();
    EXPECT_EQ(status_within(pid, 3s), 0) << test_support::slurp(dir / "err.txt");
    pid = -1;
}

TEST_F(SaverWindow, StopSignalsEndItWithinASecond) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // A fresh window each time: the last one still shows the last saver's picture.
        test_support::ForeignWindow window(160, 100);
        ASSERT_TRUE(window.ok());
        ASSERT_TRUE(start_on(window, 160, 100)) << "signal " << signal;
        kill(pid, signal);
        EXPECT_EQ(status_within(pid, 1000ms), 0) << "signal " << signal;
        test_support::stop_process(pid);
    }
}

struct BadStart {
    const char* arguments;
    const char* env;
    int status;
};

TEST_F(SaverWindow, WindowIdsThatDoNotParseOrNameNoWindowEndWithOneLine) {
    const BadStart cases[] = {
        {"--window-id nonsense", "", 2},
        {"--window-id 0x12zz", "", 2},
        {"--window-id", "", 2},
        {"--root --window-id -3", "", 2},
        {"--root", "XSCREENSAVER_WINDOW=junk", 2},
        {"--window-id 0x1fffff0", "", 1},
        {"--root", "XSCREENSAVER_WINDOW=0x1fffff0", 1},
    };
    for (const BadStart& c : cases) {
        const std::string command = "cd '" + dir.string() + "' && env " + c.env + " '" SQUELM_BINARY "' " +
                                    c.arguments + " </dev/null >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.env << " " << c.arguments;
        const std::string err = test_support::slurp(dir / "err.txt");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.arguments << ": " << err;
        EXPECT_EQ(test_support::slurp(dir / "out.txt"), "") << c.arguments;
    }
}

}  // namespace
