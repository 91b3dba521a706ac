// The wallpaper host on a private X server with a window manager and two small monitors set by
// name: its windows' type, owner and input shape, their place under an ordinary window, clicks
// that pass through to what is behind, the monitors followed while it runs, each output's
// statistics line, and the runs that end at once (an unknown monitor, a Wayland session).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/display.h"
#include "support/process.h"
#include "support/x11.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

using test_support::output_of;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

// The wallpaper's windows by the monitor they are on, from their names, with their geometry.
std::map<std::string, std::pair<unsigned long, Geometry>> wallpaper_windows() {
    std::map<std::string, std::pair<unsigned long, Geometry>> found;
    std::istringstream ids(output_of("xdotool search --name '^Squelm wallpaper on ' 2>/dev/null"));
    for (unsigned long id = 0; ids >> id;) {
        const std::string name = output_of("xdotool getwindowname " + std::to_string(id) + " 2>/dev/null");
        const std::string info = output_of("xwininfo -id " + std::to_string(id) + " 2>/dev/null");
        std::smatch m;
        Geometry g;
        auto field = [&](const char* label) {
            return std::regex_search(info, m, std::regex(std::string(label) + R"(:\s+(-?\d+))")) ? std::stoi(m[1]) : -1;
        };
        g = {field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")};
        const std::string monitor = name.substr(std::string("Squelm wallpaper on ").size());
        found[monitor.substr(0, monitor.find('\n'))] = {id, g};
    }
    return found;
}

// Waits up to `limit` for the windows to be exactly `expected` (monitor name to geometry).
::testing::AssertionResult windows_become(const std::map<std::string, Geometry>& expected, std::chrono::seconds limit) {
    std::map<std::string, Geometry> seen;
    for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(200ms)) {
        seen.clear();
        for (const auto& [name, window] : wallpaper_windows()) seen[name] = window.second;
        if (seen == expected) return ::testing::AssertionSuccess();
    }
    std::ostringstream text;
    for (const auto& [name, g] : seen) text << " " << name << " " << g;
    return ::testing::AssertionFailure() << "the wallpaper's windows are" << text.str();
}

class WallpaperWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (display.missing) GTEST_SKIP() << display.problem;
        ASSERT_TRUE(display.ready()) << display.problem;
        dir = fs::temp_directory_path() / ("squelm-wallpaper-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // Two monitors of different sizes side by side, as `xrandr --setmonitor` names them.
        output_of("xrandr --setmonitor LEFT 320/80x200/50+0+0 none 2>&1");
        output_of("xrandr --setmonitor RIGHT 240/60x160/40+320+0 none 2>&1");
    }
    void TearDown() override {
        if (pid > 0) test_support::stop_process(pid);
        if (!HasFailure()) fs::remove_all(dir);
    }

    void start(std::vector<std::string> extra) {
        std::vector<std::string> argv{SQUELM_BINARY, "--wallpaper", "--reduced-motion"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        pid = test_support::spawn(argv, (dir / "out.txt").string(), (dir / "err.txt").string());
        ASSERT_GT(pid, 0);
    }

    test_support::PrivateDisplay display{640, 360};
    fs::path dir;
    pid_t pid = -1;
};

TEST_F(WallpaperWindow, ListsTheMonitorsByName) {
    const std::string listed = output_of(std::string(SQUELM_BINARY) + " --list-monitors");
    EXPECT_NE(listed.find("LEFT 320x200 +0+0 scale 1\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("RIGHT 240x160 +320+0 scale 1\n"), std::string::npos) << listed;
}

TEST_F(WallpaperWindow, DesktopTypedBelowAnOrdinaryWindowAndClicksPassThrough) {
    test_support::ClickRecorder behind(0, 0, 640, 360, true);
    ASSERT_TRUE(behind.ok());
    test_support::ClickRecorder ordinary(400, 200, 120, 80, false);
    ASSERT_TRUE(ordinary.ok());
    start({"--monitor", "LEFT,RIGHT", "--stats"});
    ASSERT_TRUE(windows_become({{"LEFT", {0, 0, 320, 200}}, {"RIGHT", {320, 0, 240, 160}}}, 60s));
    // Drawing: the window manager has framed the windows by now.
    ASSERT_TRUE(test_support::wait_for_frames_drawn(dir / "err.txt", 0, 1)) << test_support::slurp(dir / "err.txt");

    const unsigned long left = wallpaper_windows()["LEFT"].first;
    const std::string id = std::to_string(left);
    EXPECT_NE(output_of("xprop -id " + id + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DESKTOP"),
              std::string::npos);
    EXPECT_EQ(output_of("xprop -id " + id + " _NET_WM_PID"), "_NET_WM_PID(CARDINAL) = " + std::to_string(pid) + "\n");
    EXPECT_NE(output_of("xprop -id " + id + " WM_CLASS").find("\"Squelm\""), std::string::npos);
    EXPECT_EQ(test_support::input_shape_rectangles(left), 0);

    // The window manager's stacking order, bottom first: the wallpaper under the ordinary window.
    const std::string stacking = output_of("xprop -root _NET_CLIENT_LIST_STACKING");
    std::smatch m;
    std::regex hex("0x[0-9a-f]+");
    std::vector<unsigned long> order;
    for (auto it = std::sregex_iterator(stacking.begin(), stacking.end(), hex); it != std::sregex_iterator(); ++it) {
        order.push_back(std::stoul(it->str(), nullptr, 16));
    }
    const auto at = [&](unsigned long window) { return std::find(order.begin(), order.end(), window) - order.begin(); };
    ASSERT_LT(at(left), static_cast<long>(order.size())) << stacking;
    ASSERT_LT(at(ordinary.id), static_cast<long>(order.size())) << stacking;
    EXPECT_LT(at(left), at(ordinary.id)) << stacking;

    // A click on the wallpaper reaches the window behind it; one on the ordinary window, that window.
    behind.lower();
    output_of("xdotool mousemove 100 100 click 1");
    EXPECT_TRUE(behind.pressed_within(3000))
        << "the pointer is over " << output_of("xdotool getmouselocation") << "behind is " << behind.id << "\n"
        << output_of("xwininfo -root -children");
    output_of("xdotool mousemove --window " + std::to_string(ordinary.id) + " 20 20 click 1");
    EXPECT_TRUE(ordinary.pressed_within(3000));
}

TEST_F(WallpaperWindow, FollowsMonitorsAddedRemovedAndResizedAndReportsEachOne) {
    start({"--stats"});
    // Without --monitor: every monitor, the screen's own included.
    ASSERT_TRUE(windows_become(
        {{"LEFT", {0, 0, 320, 200}}, {"RIGHT", {320, 0, 240, 160}}, {"screen", {0, 0, 640, 360}}}, 60s));
    output_of("xrandr --delmonitor RIGHT; xrandr --setmonitor EXTRA 200/50x120/30+400+200 none;"
              "xrandr --delmonitor LEFT; xrandr --setmonitor LEFT 300/75x180/45+0+0 none");
    EXPECT_TRUE(windows_become(
        {{"LEFT", {0, 0, 300, 180}}, {"EXTRA", {400, 200, 200, 120}}, {"screen", {0, 0, 640, 360}}}, 10s));

    // Each output's line begins as every statistics line does and names its monitor.
    std::this_thread::sleep_for(2500ms);
    const std::string err = test_support::slurp(dir / "err.txt");
    for (const char* monitor : {"LEFT", "EXTRA", "screen"}) {
        EXPECT_TRUE(std::regex_search(err, std::regex(std::string(R"((^|\n)\[stats\] \d+ frames \|[^\n]*\| monitor )") +
                                                       monitor + "(\n|$)")))
            << monitor << "\n" << err;
    }
}

TEST_F(WallpaperWindow, AnUnknownMonitorEndsTheRunWithTheListOfMonitors) {
    for (const char* mode : {"--wallpaper", "--fullscreen"}) {
        SCOPED_TRACE(mode);
        pid = test_support::spawn({SQUELM_BINARY, mode, "--monitor", "LEFT,NOSUCH"}, "/dev/null",
                                  (dir / "err.txt").string());
        EXPECT_EQ(test_support::wait_for_exit(pid), 1);
        pid = -1;
        const std::string err = test_support::slurp(dir / "err.txt");
        EXPECT_NE(err.find("NOSUCH"), std::string::npos) << err;
        EXPECT_NE(err.find("LEFT 320x200 +0+0 scale 1; RIGHT 240x160 +320+0 scale 1"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST(WallpaperSession, AWaylandSessionIsRefusedWithOneLine) {
    const std::string run = "WAYLAND_DISPLAY=wayland-squelm-test " + std::string(SQUELM_BINARY) +
                            " --wallpaper 2>&1 >/dev/null; echo status $?";
    const std::string out = output_of(run);
    EXPECT_NE(out.find("Wayland"), std::string::npos) << out;
    EXPECT_NE(out.find("\nstatus 1\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
}

}  // namespace
