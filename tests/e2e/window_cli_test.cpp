// The program in a real window on a private X server: start-up line, continuous frames, close from
// the window manager.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/display.h"
#include "support/process.h"
#include "support/x11.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using test_support::output_of;
using test_support::slurp;

TEST(WindowCli, StartsWithItsStatsLineAndExitsCleanlyOnClose) {
    test_support::PrivateDisplay display;
    if (display.missing) GTEST_SKIP() << display.problem;
    ASSERT_TRUE(display.ready()) << display.problem;
    fs::path err = fs::temp_directory_path() / ("squelm-window-" + std::to_string(::getpid()) + ".err");

    // Freed memory is overwritten at once (glibc's perturbation, with its per-thread cache off), so
    // anything torn down on close that still reads what was freed before it crashes instead.
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const std::optional<std::string> saved = tunables ? std::optional<std::string>(tunables) : std::nullopt;
    setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.perturb=165", 1);
    pid_t pid =
        test_support::spawn({SQUELM_BINARY, "--stats", "--latency", "0", "--present", "fifo", "--reduced-motion"},
                            "/dev/null", err.string());
    if (saved) {
        setenv("GLIBC_TUNABLES", saved->c_str(), 1);
    } else {
        unsetenv("GLIBC_TUNABLES");
    }
    ASSERT_GT(pid, 0);
    unsigned long id = test_support::wait_for_window(pid);
    ASSERT_NE(id, 0u) << slurp(err);
    EXPECT_EQ(output_of("xdotool getwindowname " + std::to_string(id)), "Squelm\n");

    // Statistics print once a second while frames are presented.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (slurp(err).find("[stats] ", 10) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(test_support::send_close(id));
    EXPECT_EQ(test_support::wait_for_exit(pid), 0) << "the window closed: the program ends with status 0";

    std::string text = slurp(err);
    auto first_line = text.substr(0, text.find('\n'));
    EXPECT_EQ(first_line.rfind("[stats] ", 0), 0u) << text;
    EXPECT_NE(first_line.find(" (Vulkan) | Bgra8Unorm Fifo latency 1 | "), std::string::npos) << first_line;
    // The render size follows the adapter (a software one renders below the window's size).
    EXPECT_NE(first_line.find(" | srgb-tagged false | "), std::string::npos) << first_line;
    EXPECT_NE(first_line.find(" | GPU surface on x11 | "), std::string::npos) << "names its presentation path: " << first_line;
    // The private X server publishes no scale.
    EXPECT_TRUE(first_line.ends_with(" | desktop scale 1 from no desktop setting")) << first_line;
    EXPECT_NE(text.find(" frames | cpu "), std::string::npos) << "the periodic statistics line: " << text;
    fs::remove(err);
}

}  // namespace
