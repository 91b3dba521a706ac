// The program in a real window: start-up line, continuous frames, close from the window manager.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/x11.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

std::string output_of(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

TEST(WindowCli, StartsWithItsStatsLineAndExitsCleanlyOnClose) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server (scripts/test.sh starts one)";
    fs::path err = fs::temp_directory_path() / ("squelm-window-" + std::to_string(::getpid()) + ".err");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const char* argv[] = {SQUELM_BINARY, "--stats", "--latency", "0", "--present", "fifo", "--reduced-motion",
                          nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, SQUELM_BINARY, &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    unsigned long id = 0;
    for (int i = 0; i < 300 && id == 0; ++i) {
        std::string window = output_of("timeout 5 xdotool search --onlyvisible --pid " + std::to_string(pid) +
                                       " 2>/dev/null | head -1");
        id = std::strtoul(window.c_str(), nullptr, 10);
        if (id == 0) std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(id, 0u) << slurp(err);
    EXPECT_EQ(output_of("xdotool getwindowname " + std::to_string(id)), "Squelm\n");

    // Statistics print once a second while frames are presented.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (slurp(err).find("[stats] ", 10) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(test_support::send_close(id));
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 300 && done != pid; ++i) {
        done = waitpid(pid, &status, WNOHANG);
        if (done != pid) std::this_thread::sleep_for(100ms);
    }
    if (done != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the window closed but the program went on";
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string text = slurp(err);
    auto first_line = text.substr(0, text.find('\n'));
    EXPECT_EQ(first_line.rfind("[stats] ", 0), 0u) << text;
    EXPECT_NE(first_line.find(" (Vulkan) | Bgra8Unorm Fifo latency 1 | 1440x900 at 1x | srgb-tagged false | "),
              std::string::npos)
        << first_line;
    EXPECT_NE(text.find(" frames | cpu "), std::string::npos) << "the periodic statistics line: " << text;
    fs::remove(err);
}

}  // namespace
