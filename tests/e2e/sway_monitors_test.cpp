// Monitors by name under a real Wayland compositor: sway with two headless outputs of different
// sizes, run as an unprivileged user (sway refuses root) with a runtime folder of its own and a
// scratch install of squelm that user can read. The listing over Wayland and over sway's XWayland
// (RandR), unknown names, the wallpaper's refusal in a Wayland session, and a fullscreen window on
// the monitor named.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "support/process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

using test_support::output_of;

// A program counts as installed when the shell's `command -v` finds it, whether as a file on PATH,
// a builtin or an alias; any non-zero result from system, including a shell that fails to start,
// reads as missing.
bool installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// SetUp builds a scratch tree (home, run, prefix, config), installs the build into it, starts sway
// there as the chosen user and waits for its sockets. squelm() and xwayland_display() then build
// commands against that session, and TearDown stops the program before sway.
class HeadlessSway : public ::testing::Test {
protected:
    void SetUp() override {
        // Without sway the test is skipped rather than failed.
        if (!installed("sway") || !installed("swaymsg")) GTEST_SKIP() << "sway is needed for this test";
        // mkdtemp rewrites the X's in place, so the template must be a writable array; it returns
        // null on failure.
        char scratch[] = "/tmp/squelm-sway-XXXXXX";
        ASSERT_NE(mkdtemp(scratch), nullptr);
        dir = scratch;
        const fs::path home = dir / "home";
        runtime = dir / "run";
        fs::create_directories(home);
        fs::create_directories(runtime);
        // A private prefix lets the unprivileged user run squelm without reading the build folder;
        // the installer's output goes to install.txt and is shown if the install fails.
        const std::string install = "cmake --install '" SQUELM_BUILD_DIR "' --prefix '" + (dir / "prefix").string() +
                                    "' >'" + (dir / "install.txt").string() + "' 2>&1";
        ASSERT_EQ(std::system(install.c_str()), 0) << test_support::slurp(dir / "install.txt");
        // The second output starts at x 1280, the first one's width, which is the +1280+0 position
        // the tests expect in listings.
        std::ofstream(dir / "config") << "output HEADLESS-1 mode 1280x720 position 0 0\n"
                                         "output HEADLESS-2 mode 800x600 position 1280 0\n"
                                         "xwayland enable\n";
        // a+rX gives everyone read access, and execute only on folders and files already
        // executable, so another user can reach the config and the installed binary.
        std::system(("chmod -R a+rX '" + dir.string() + "'").c_str());
        // env -i clears the environment, so only these variables reach sway and squelm. The
        // trailing space lets more assignments and a command be appended.
        as_user = "env -i PATH=/usr/bin:/bin HOME='" + home.string() + "' XDG_RUNTIME_DIR='" + runtime.string() + "' ";
        // As root, the home and runtime folders go to nobody, and every later command runs through
        // setpriv as that user, because sway refuses root.
        if (geteuid() == 0) {
            std::system(("chown nobody:nogroup '" + home.string() + "' '" + runtime.string() + "'").c_str());
            as_user = "setpriv --reuid=nobody --regid=nogroup --clear-groups " + as_user;
        }
        // Replace leaves owner read, write and execute only (0700) on the runtime folder, owned by
        // nobody after the chown above.
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        // exec makes the spawned pid sway itself rather than a shell, so stop_process reaches
        // sway.
        sway = test_support::spawn({"/bin/sh", "-c",
                                    "exec " + as_user +
                                        "WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=2 "
                                        "WLR_LIBINPUT_NO_DEVICES=1 sway -c '" +
                                        (dir / "config").string() + "'"},
                                   (dir / "sway-out.txt").string(), (dir / "sway-err.txt").string());
        ASSERT_GT(sway, 0);
        // Polls every 100 ms for up to 20 s. A wayland- entry is taken only after a sway-ipc
        // socket has been seen, and lock files are skipped, so the loop ends with both names set
        // or with wayland still empty.
        for (auto end = Clock::now() + 20s; Clock::now() < end && wayland.empty(); std::this_thread::sleep_for(100ms)) {
            for (const auto& entry : fs::directory_iterator(runtime)) {
                const std::string name = entry.path().filename().string();
                // rfind with position 0 is a starts-with test.
                if (name.rfind("sway-ipc.", 0) == 0) swaysock = entry.path().string();
                if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos && !swaysock.empty()) {
                    wayland = name;
                }
            }
        }
        // On a timeout, sway's stderr shows why it did not come up.
        ASSERT_FALSE(wayland.empty()) << test_support::slurp(dir / "sway-err.txt");
    }

    void TearDown() override {
        // The squelm client is stopped before the compositor it runs in.
        if (program > 0) test_support::stop_process(program);
        if (sway > 0) test_support::stop_process(sway);
        // After a failure the scratch tree is kept for inspection.
        if (!HasFailure() && !dir.empty()) fs::remove_all(dir);
    }

    // A shell command line running `arguments` of the installed squelm as sway's user, in its
    // Wayland session or (`x11`) on its XWayland server alone.
    std::string squelm(const std::string& arguments, bool x11 = false) {
        // Because as_user begins with env -i, only one of DISPLAY or WAYLAND_DISPLAY is set, so
        // squelm sees either the X server or the Wayland session.
        const std::string session = x11 ? "DISPLAY='" + xwayland_display() + "' "
                                        : "WAYLAND_DISPLAY='" + wayland + "' ";
        // The arguments are appended unquoted, so callers can add redirections and `; echo status
        // $?` for the shell to run.
        return as_user + session + "'" + (dir / "prefix" / "bin" / "squelm").string() + "' " + arguments;
    }

    // The DISPLAY sway gives its clients, asked of sway itself.
    std::string xwayland_display() {
        // A found answer is cached; an empty one is asked for again on every call.
        if (!display.empty()) return display;
        const fs::path answer = dir / "home" / "display.txt";
        // swaymsg exec runs the echo inside sway, whose environment holds the DISPLAY it gives its
        // clients. The answer goes into the user's own home, which that user can write.
        output_of(as_user + "SWAYSOCK='" + swaysock + "' swaymsg exec 'echo $DISPLAY > " + answer.string() + "'");
        for (auto end = Clock::now() + 10s; Clock::now() < end && display.empty(); std::this_thread::sleep_for(100ms)) {
            const std::string text = fs::exists(answer) ? test_support::slurp(answer) : "";
            // Only a complete line counts, so a file that is still being written is not taken.
            if (text.find('\n') != std::string::npos) display = text.substr(0, text.find('\n'));
        }
        return display;
    }

    fs::path dir, runtime;
    std::string as_user, wayland, swaysock, display;
    // -1 means not started; TearDown stops only positive pids.
    pid_t sway = -1;
    pid_t program = -1;
};

TEST_F(HeadlessSway, ListsBothOutputsWithTheirSizesOverWaylandAndXWayland) {
    // The appended `echo status $?` puts squelm's exit status after its listing in the same
    // captured text.
    const std::string listed = output_of(squelm("--list-monitors; echo status $?"));
    EXPECT_NE(listed.find("HEADLESS-1 1280x720 +0+0 scale 1\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("HEADLESS-2 800x600 +1280+0 scale 1\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("status 0\n"), std::string::npos) << listed;

    ASSERT_FALSE(xwayland_display().empty()) << "sway started no XWayland";
    const std::string randr = output_of(squelm("--list-monitors", true));
    // RandR names under XWayland are not fixed, so any non-space name is accepted and each monitor
    // is matched by size and position.
    EXPECT_TRUE(std::regex_search(randr, std::regex(R"((^|\n)\S+ 1280x720 \+0\+0 scale 1)"))) << randr;
    EXPECT_TRUE(std::regex_search(randr, std::regex(R"(\n\S+ 800x600 \+1280\+0 scale 1)"))) << randr;
}

TEST_F(HeadlessSway, AnUnknownMonitorEndsWithTheListAndTheWallpaperWaitsForItsWaylandLayer) {
    // `2>&1 >/dev/null` applies in order: stderr goes to the pipe and stdout is discarded, so only
    // the error text and the status line are captured.
    const std::string fullscreen = output_of(squelm("--fullscreen --monitor NOSUCH 2>&1 >/dev/null; echo status $?"));
    EXPECT_NE(fullscreen.find("\"NOSUCH\""), std::string::npos) << fullscreen;
    EXPECT_NE(fullscreen.find("HEADLESS-1 1280x720"), std::string::npos) << fullscreen;
    EXPECT_NE(fullscreen.find("HEADLESS-2 800x600"), std::string::npos) << fullscreen;
    // The status must be on its own line after the error text.
    EXPECT_NE(fullscreen.find("\nstatus 1\n"), std::string::npos) << fullscreen;

    // In the Wayland session the wallpaper refuses before it looks at monitors.
    const std::string wallpaper = output_of(squelm("--wallpaper --monitor NOSUCH 2>&1 >/dev/null; echo status $?"));
    EXPECT_NE(wallpaper.find("Wayland"), std::string::npos) << wallpaper;
    EXPECT_NE(wallpaper.find("\nstatus 1\n"), std::string::npos) << wallpaper;

    // On the XWayland server alone it is an X11 session, whose monitors are RandR's.
    ASSERT_FALSE(xwayland_display().empty()) << "sway started no XWayland";
    const std::string x11 = output_of(squelm("--wallpaper --monitor NOSUCH 2>&1 >/dev/null; echo status $?", true));
    EXPECT_TRUE(std::regex_search(x11, std::regex(R"(\S+ 800x600 \+1280\+0 scale 1)"))) << x11;
    EXPECT_NE(x11.find("\nstatus 1\n"), std::string::npos) << x11;
}

TEST_F(HeadlessSway, FullscreenOnTheMonitorNamedUnderXWayland) {
    ASSERT_FALSE(xwayland_display().empty()) << "sway started no XWayland";
    // The second monitor's name as RandR gives it under XWayland.
    const std::string randr = output_of(squelm("--list-monitors", true));
    std::smatch second;
    // Group 1 captures the name, passed to --monitor below.
    ASSERT_TRUE(std::regex_search(randr, second, std::regex(R"((\S+) 800x600 \+1280\+0)"))) << randr;
    program = test_support::spawn({"/bin/sh", "-c", "exec " + squelm("--fullscreen --monitor " + second[1].str(), true)},
                                  (dir / "out.txt").string(), (dir / "err.txt").string());
    ASSERT_GT(program, 0);
    std::string geometry;
    // Asked as sway's user: its XWayland server lets that user alone in.
    const std::string x = as_user + "DISPLAY='" + display + "' ";
    // Polls every 250 ms for up to 60 s. `continue` still runs the sleep in the loop's increment,
    // so a missing window does not spin.
    for (auto end = Clock::now() + 60s; Clock::now() < end; std::this_thread::sleep_for(250ms)) {
        const std::string id = output_of(x + "xdotool search --onlyvisible --name '^Squelm$' 2>/dev/null | head -1");
        if (id.empty()) continue;
        geometry = output_of(x + "xwininfo -id " + id + " 2>/dev/null | grep -E 'Absolute|Width|Height'");
        // A width of 800 means the fullscreen move has taken effect; an earlier geometry may show
        // another size.
        if (geometry.find("Width: 800") != std::string::npos) break;
    }
    // xwininfo pads these values with two spaces after the colon.
    EXPECT_NE(geometry.find("Absolute upper-left X:  1280"), std::string::npos) << geometry << test_support::slurp(dir / "err.txt");
    EXPECT_NE(geometry.find("Absolute upper-left Y:  0"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Width: 800"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Height: 600"), std::string::npos) << geometry;
}

}  // namespace
