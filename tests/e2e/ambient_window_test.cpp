// Ambient play and --exit-on-input in a real window on a private X server: a person's pointer
// takes over from the hand, and the first input ends a program started to end on it, while the
// window appearing under a resting pointer does not.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/display.h"
#include "support/process.h"
#include "support/window_hue.h"
#include "support/x11.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

using test_support::describe;
using test_support::Hue;
using test_support::xdo;

class AmbientWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (display.missing) GTEST_SKIP() << display.problem;
        ASSERT_TRUE(display.ready()) << display.problem;
        shot = fs::temp_directory_path() / ("squelm-ambient-window-" + std::to_string(::getpid()) + ".png");
    }
    void TearDown() override {
        if (pid > 0) test_support::stop_process(pid);
        fs::remove(shot);
    }

    // Starts the program with the pointer resting in the middle of where its small window will be.
    unsigned long start(std::vector<std::string> argv) {
        argv.insert(argv.begin(), SQUELM_BINARY);
        pid = test_support::spawn(argv, "/dev/null", "/dev/null");
        if (pid <= 0) return 0;
        const unsigned long id = test_support::wait_for_window(pid);
        if (id == 0) return 0;
        const std::string window = std::to_string(id);
        xdo("windowsize --sync " + window + " 320 200");
        xdo("windowmove --sync " + window + " 0 0");
        xdo("windowactivate --sync " + window);
        return id;
    }

    // The exit status when the process ends within `limit`, else -1 (still running).
    int status_within(std::chrono::milliseconds limit) {
        for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }

    test_support::PrivateDisplay display;
    fs::path shot;
    pid_t pid = -1;
};

TEST_F(AmbientWindow, APersonsPointerHoldsTheSceneThatAmbientPlayWouldChange) {
    // Scenes change every three seconds while nobody is there.
    xdo("mousemove 160 100");
    const unsigned long id = start({"--ambient", "--cycle", "3", "--render", "0.5", "--reduced-motion"});
    ASSERT_NE(id, 0u);
    const Hue violet = test_support::wait_for_hue(id, shot, test_support::is_violet);
    ASSERT_TRUE(test_support::is_violet(violet)) << describe(violet);

    // A person moves the pointer over the window for ten seconds: still the first scene.
    int step = 0;
    for (auto end = Clock::now() + 10s; Clock::now() < end; std::this_thread::sleep_for(200ms)) {
        xdo("mousemove " + std::to_string(100 + (step++ % 2) * 40) + " 100");
    }
    const Hue held = test_support::window_hue(id, shot);
    EXPECT_TRUE(test_support::is_violet(held)) << describe(held);

    EXPECT_TRUE(test_support::send_close(id));
    EXPECT_EQ(status_within(30s), 0);
}

TEST_F(AmbientWindow, WithoutAPersonTheNextSceneComes) {
    xdo("mousemove 160 100");
    const unsigned long id = start({"--ambient", "--cycle", "3", "--render", "0.5", "--reduced-motion"});
    ASSERT_NE(id, 0u);
    const Hue teal = test_support::wait_for_hue(id, shot, test_support::is_teal);
    EXPECT_TRUE(test_support::is_teal(teal)) << describe(teal);
    EXPECT_TRUE(test_support::send_close(id));
    EXPECT_EQ(status_within(30s), 0);
}

struct FirstInput {
    const char* name;
    const char* xdotool;  // %w stands for the window id; the pointer rests inside the window
};

TEST_F(AmbientWindow, ExitOnInputEndsAtTheFirstKeyPressOrMovementOnly) {
    const FirstInput inputs[] = {
        {"key", "key --window %w Right"},
        {"press", "click 1"},
        {"movement", "mousemove 60 40"},
    };
    for (const FirstInput& input : inputs) {
        // The window appears under a resting pointer: that reports a place, not a movement.
        xdo("mousemove 160 100");
        const unsigned long id = start({"--ambient", "--exit-on-input", "--render", "0.5", "--reduced-motion"});
        ASSERT_NE(id, 0u) << input.name;
        const Hue shown = test_support::wait_for_hue(id, shot, test_support::is_violet);
        EXPECT_TRUE(test_support::is_violet(shown)) << input.name << " " << describe(shown);
        EXPECT_EQ(status_within(500ms), -1) << input.name << ": ended before any input";

        std::string command = input.xdotool;
        if (const size_t at = command.find("%w"); at != std::string::npos) command.replace(at, 2, std::to_string(id));
        xdo(command);
        EXPECT_EQ(status_within(5s), 0) << input.name;
        if (pid > 0) test_support::stop_process(pid);
    }
}

}  // namespace
