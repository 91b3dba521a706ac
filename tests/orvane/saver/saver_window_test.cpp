// The screen-saver host on a private X server: drawing into a window the test makes and following
// its shape, the end of that window, stop signals (ignored ones too), which window wins, and window
// ids that do not parse or name no window.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "orvane/images/image_decode.h"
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

// A pixel of the blob rather than the background, by the sum of its channels.
constexpr int kLitLevel = 90;
// Seconds into a screen saver's run when its blob has grown and the hand has let go (reduced
// motion: the first gesture ends at 7.6 s, the next begins at 19 s).
constexpr std::chrono::seconds kSettled{9};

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
        return start({SQUELM_BINARY, "--window-id", window.hex_id(), "--reduced-motion"}, window, width, height);
    }

    // Starts `argv` and waits until the blob shows in `window`, of `width` x `height`.
    ::testing::AssertionResult start(const std::vector<std::string>& argv, const test_support::ForeignWindow& window,
                                     int width, int height) {
        started = Clock::now();
        pid = test_support::spawn(argv, (dir / "out.txt").string(), (dir / "err.txt").string());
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
    Clock::time_point started;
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

TEST_F(SaverWindow, StopSignalsEndItWithinASecondEvenWhenStartedWithThemIgnored) {
    // As a shell starts a background job: SIGINT and the others ignored, and inherited so through
    // exec.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        test_support::ForeignWindow window(160, 100);
        ASSERT_TRUE(window.ok());
        ASSERT_TRUE(start({"/bin/sh", "-c", "trap '' INT TERM HUP; exec \"$0\" \"$@\"", SQUELM_BINARY, "--window-id",
                           window.hex_id(), "--reduced-motion"},
                          window, 160, 100))
            << "signal " << signal;
        kill(pid, signal);
        EXPECT_EQ(status_within(pid, 1000ms), 0) << "signal " << signal;
        test_support::stop_process(pid);
    }
}

TEST_F(SaverWindow, TheWindowIdOptionWinsOverTheDaemonsVariable) {
    struct Case {
        const char* name;
        bool window_id;  // --window-id names the first window, else --root
        bool draws_in_first;
    };
    const Case cases[] = {
        {"--window-id and XSCREENSAVER_WINDOW name different windows", true, true},
        {"--root takes XSCREENSAVER_WINDOW", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ForeignWindow first(160, 100, 0, 0);
        test_support::ForeignWindow second(160, 100, 400, 0);
        ASSERT_TRUE(first.ok() && second.ok());
        setenv("XSCREENSAVER_WINDOW", second.hex_id().c_str(), 1);
        const std::vector<std::string> argv =
            c.window_id ? std::vector<std::string>{SQUELM_BINARY, "--window-id", first.hex_id(), "--reduced-motion"}
                        : std::vector<std::string>{SQUELM_BINARY, "--root", "--reduced-motion"};
        const ::testing::AssertionResult shown = start(argv, c.draws_in_first ? first : second, 160, 100);
        unsetenv("XSCREENSAVER_WINDOW");
        ASSERT_TRUE(shown);
        const Hue other = test_support::region_hue((c.draws_in_first ? second : first).id, dir / "other.png", 0, 0, 160, 100);
        EXPECT_FALSE(shows_blob(other)) << "the other window stays black: " << describe(other);
        test_support::stop_process(pid);
    }
}

// Where the picture's lit pixels (the blob; the scene's background is near black) lie in a shot of
// a window: their middle and the sides of the box around them.
struct Lit {
    double x = 0, y = 0;
    int width = 0, height = 0;
};

Lit lit_pixels(unsigned long window, const fs::path& shot) {
    std::system(("import -window " + std::to_string(window) + " '" + shot.string() + "' 2>/dev/null").c_str());
    const orvane::Result<orvane::RgbaImage> image = orvane::decode_image_file(shot);
    if (!image.ok()) return {};
    const orvane::RgbaImage& picture = image.value();
    double sum_x = 0, sum_y = 0, count = 0;
    uint32_t left = picture.width, right = 0, top = picture.height, bottom = 0;
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.pixels[(size_t{y} * picture.width + x) * 4];
            if (p[0] + p[1] + p[2] < kLitLevel) continue;
            sum_x += x;
            sum_y += y;
            count += 1;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (count == 0) return {};
    return {.x = sum_x / count + 0.5,
            .y = sum_y / count + 0.5,
            .width = static_cast<int>(right - left + 1),
            .height = static_cast<int>(bottom - top + 1)};
}

std::ostream& operator<<(std::ostream& out, const Lit& lit) {
    return out << "middle (" << lit.x << ", " << lit.y << "), " << lit.width << " x " << lit.height;
}

TEST_F(SaverWindow, AfterAResizeToAnotherShapeTheBlobSitsInTheMiddleAtItsSizeThere) {
    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[] = {{"wider", 320, 120}, {"taller", 120, 220}};
    // Looked at once the blob has grown and the hand's first gesture is over, before the next.
    auto look = [&](unsigned long window) {
        std::this_thread::sleep_until(started + kSettled);
        return lit_pixels(window, dir / "shot.png");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lit resized, fresh;
        {
            test_support::ForeignWindow window(180, 180);
            ASSERT_TRUE(window.ok());
            ASSERT_TRUE(start_on(window, 180, 180));
            window.resize(c.width, c.height);
            resized = look(window.id);
            test_support::stop_process(pid);
        }
        {
            test_support::ForeignWindow window(c.width, c.height);
            ASSERT_TRUE(window.ok());
            ASSERT_TRUE(start_on(window, c.width, c.height));
            fresh = look(window.id);
            test_support::stop_process(pid);
        }
        ASSERT_GT(fresh.width, 0) << "a blob drawn in a fresh window";
        // In the middle across; up and down where the scene's framing puts it in that shape. The
        // hand keeps the blob leaning a little, by as much as the frames' timing decides, so the
        // middle is held to 12 pixels: a picture still framed for the old shape misses by 60 or more.
        EXPECT_NEAR(resized.x, c.width / 2.0, 12.0) << resized;
        EXPECT_NEAR(resized.x, fresh.x, 12.0) << resized << " against " << fresh;
        EXPECT_NEAR(resized.y, fresh.y, 12.0) << resized << " against " << fresh;
        EXPECT_NEAR(resized.width, fresh.width, 0.12 * fresh.width + 2) << resized << " against " << fresh;
        EXPECT_NEAR(resized.height, fresh.height, 0.12 * fresh.height + 2) << resized << " against " << fresh;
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
