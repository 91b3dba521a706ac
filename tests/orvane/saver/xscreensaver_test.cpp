// Squelm under the real XScreenSaver daemon on a private X server: the daemon runs as an
// unprivileged user (it starts no screen saver as root) from a scratch install that user can read,
// with `squelm --root --cycle 8` as its only program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
using test_support::output_of;

bool installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether the process still runs (a zombie its parent has not reaped yet counts as gone).
bool running(pid_t pid) {
    const std::string stat = test_support::slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

class XScreenSaverDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        if (!installed("xscreensaver") || !installed("xscreensaver-command")) {
            GTEST_SKIP() << "XScreenSaver (Debian's xscreensaver) is needed for this test";
        }
        if (display.missing) GTEST_SKIP() << display.problem;
        ASSERT_TRUE(display.ready()) << display.problem;

        char scratch[] = "/tmp/squelm-saver-XXXXXX";
        ASSERT_NE(mkdtemp(scratch), nullptr);
        dir = scratch;
        prefix = dir / "prefix";
        home = dir / "home";
        fs::create_directories(home);
        // The clone may sit where only its owner can enter; the daemon's user reads this copy.
        const std::string install = "cmake --install '" SQUELM_BUILD_DIR "' --prefix '" + prefix.string() +
                                    "' >'" + (dir / "install.txt").string() + "' 2>&1";
        ASSERT_EQ(std::system(install.c_str()), 0) << test_support::slurp(dir / "install.txt");
        std::ofstream(home / ".xscreensaver") << "mode: one\n"
                                                 "selected: 0\n"
                                                 "timeout: 0:30:00\n"
                                                 "cycle: 0:00:00\n"
                                                 "lock: False\n"
                                                 "splash: False\n"
                                                 "fade: False\n"
                                                 "unfade: False\n"
                                                 "dpmsEnabled: False\n"
                                                 // Niced (the default), the saver starves beside other tests.
                                                 "nice: 0\n"
                                                 "programs: \"Squelm\" "
                                              << (prefix / "bin" / "squelm").string() << " --root --cycle 8 \\n\n";
        std::system(("chmod -R a+rX '" + dir.string() + "'").c_str());
        // As root: the daemon's user is `nobody`, with a home of its own here.
        as_user = "env HOME='" + home.string() + "' DISPLAY='" + display.name + "' ";
        if (geteuid() == 0) {
            std::system(("chown -R nobody:nogroup '" + home.string() + "'").c_str());
            as_user = "setpriv --reuid=nobody --regid=nogroup --clear-groups " + as_user;
        }
        daemon = test_support::spawn({"/bin/sh", "-c", "exec " + as_user + "xscreensaver -no-splash"},
                                     (dir / "daemon-out.txt").string(), (dir / "daemon-err.txt").string());
        ASSERT_GT(daemon, 0);
        bool up = false;
        for (auto end = Clock::now() + 20s; !up && Clock::now() < end; std::this_thread::sleep_for(200ms)) {
            up = command("-time").find("screen") != std::string::npos;
        }
        ASSERT_TRUE(up) << "the daemon did not answer: " << test_support::slurp(dir / "daemon-err.txt");
    }

    void TearDown() override {
        if (daemon > 0) {
            command("-exit");
            test_support::stop_process(daemon);
        }
        if (!HasFailure() && !dir.empty()) fs::remove_all(dir);
    }

    std::string command(const std::string& verb) {
        return output_of(as_user + "xscreensaver-command " + verb + " 2>&1");
    }

    // The screen saver's process, once the daemon started it.
    pid_t wait_for_squelm() {
        const std::string pattern = "^" + (prefix / "bin" / "squelm").string() + " --root";
        for (auto end = Clock::now() + 30s; Clock::now() < end; std::this_thread::sleep_for(100ms)) {
            const std::string found = output_of("pgrep -f '" + pattern + "' | head -1");
            if (pid_t pid = static_cast<pid_t>(std::strtol(found.c_str(), nullptr, 10)); pid > 0) return pid;
        }
        return -1;
    }

    test_support::PrivateDisplay display;
    fs::path dir, prefix, home;
    std::string as_user;
    pid_t daemon = -1;
};

TEST_F(XScreenSaverDaemon, ActivationRunsSquelmInTheDaemonsWindowAndDeactivationEndsIt) {
    command("-activate");
    const pid_t squelm = wait_for_squelm();
    ASSERT_GT(squelm, 0) << test_support::slurp(dir / "daemon-err.txt");

    // The screen is 1600x1000: the blob in the middle, violet first.
    const fs::path shot = dir / "screen.png";
    auto centre = [&] { return test_support::region_hue(0, shot, 700, 400, 200, 200); };
    Hue first;
    for (auto end = Clock::now() + 120s; Clock::now() < end; std::this_thread::sleep_for(250ms)) {
        first = centre();
        if (first.r + first.g + first.b > 60) break;
    }
    EXPECT_TRUE(test_support::is_violet(first)) << describe(first) << test_support::slurp(dir / "daemon-err.txt");
    // Brighter in the middle than in the corner: the blob, not a flat colour.
    const Hue corner = test_support::region_hue(0, shot, 0, 0, 200, 200);
    EXPECT_GT(first.r + first.g + first.b, corner.r + corner.g + corner.b + 20) << describe(corner);
    // No logo, contact link or scene names: nothing near white along the edges.
    EXPECT_EQ(test_support::near_white_pixels(shot, 0, 0, 1600, 90, 225), 0);
    EXPECT_EQ(test_support::near_white_pixels(shot, 0, 880, 1600, 120, 225), 0);
    // Drawn into the daemon's window: no window of Squelm's own. The daemon marks its own window
    // with the screen saver's pid, so every window carrying that pid must be the daemon's.
    const std::string marked = output_of("xdotool search --pid " + std::to_string(squelm) + " 2>/dev/null");
    EXPECT_NE(marked, "");
    for (size_t at = 0; at < marked.size();) {
        const size_t end = marked.find('\n', at);
        const std::string id = marked.substr(at, end - at);
        at = end == std::string::npos ? marked.size() : end + 1;
        if (id.empty()) continue;
        EXPECT_NE(output_of("xprop -id " + id + " WM_CLASS").find("\"XScreenSaver\""), std::string::npos) << id;
    }
    EXPECT_EQ(output_of("xwininfo -root -tree | grep -c '\"Squelm\"'"), "0\n");

    // The next palette without any input, eight seconds on.
    Hue next;
    for (auto end = Clock::now() + 20s; Clock::now() < end; std::this_thread::sleep_for(250ms)) {
        next = centre();
        if (test_support::is_teal(next)) break;
    }
    EXPECT_TRUE(test_support::is_teal(next)) << describe(next);

    command("-deactivate");
    const auto asked = Clock::now();
    while (running(squelm) && Clock::now() - asked < 5s) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(running(squelm));
    EXPECT_LT(Clock::now() - asked, 2s);
}

}  // namespace
