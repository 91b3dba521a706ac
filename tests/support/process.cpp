// Spawning the program and shell tools for tests, with their output collected.
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace test_support {

using namespace std::chrono_literals;

// A file that can't be opened yields an empty string.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

std::string output_of(const std::string& command) {
    std::string output;
    // popen runs the command through /bin/sh. If popen fails, the result is an empty string.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& out_path, const std::string& err_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so the child never waits on a terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> raw;
    // posix_spawn takes non-const char pointers. The strings stay alive because `argv` outlives
    // the call.
    for (const std::string& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
    raw.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path such as /usr/bin/env. The child
    // gets this process's environment, with any DISPLAY set before the call.
    if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

unsigned long wait_for_window(pid_t pid) {
    // A fresh search each time: one long-running search can miss a window that appears while the
    // window manager is reparenting it.
    for (int i = 0; i < 300; ++i) {
        std::string found =
            output_of("timeout 5 xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null | head -1");
        // Empty output parses as 0, which means no window yet.
        if (unsigned long id = std::strtoul(found.c_str(), nullptr, 10); id != 0) return id;
        std::this_thread::sleep_for(100ms);
    }
    return 0;
}

void stop_process(pid_t& pid) {
    if (pid <= 0) return;
    // The process first gets SIGTERM, then up to 50 checks 20 ms apart, about a second, to exit on
    // its own.
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(20ms);
    // If it is still running after that, SIGKILL and a blocking waitpid reap it, so no zombie is
    // left.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    // Setting pid to -1 makes a later call, such as a destructor's, do nothing.
    pid = -1;
}

int wait_for_exit(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 300; ++i) {
        // A child ended by a signal is not WIFEXITED and gives -1.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(100ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

std::vector<uint64_t> stats_frame_counts(const std::filesystem::path& log) {
    std::vector<uint64_t> counts;
    std::ifstream in(log);
    const std::string tag = "[stats] ";
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 checks only for the prefix.
        if (line.rfind(tag, 0) != 0) continue;
        char* end = nullptr;
        const uint64_t count = std::strtoull(line.c_str() + tag.size(), &end, 10);
        // The line counts only if digits followed the tag and " frames |" comes right after them.
        // "[stats] 58 frames | ..." gives 58; "[stats] idle" is skipped.
        if (end != line.c_str() + tag.size() && std::string(end).rfind(" frames |", 0) == 0) counts.push_back(count);
    }
    return counts;
}

bool wait_for_frames_drawn(const std::filesystem::path& log, size_t lines_before, uint64_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<uint64_t> counts = stats_frame_counts(log);
        uint64_t drawn = 0;
        // Index lines_before is the period that was running at the start, so it is skipped. With
        // lines_before 3 and six counts, indices 4 and 5 are summed.
        for (size_t i = lines_before + 1; i < counts.size(); ++i) drawn += counts[i];
        if (drawn >= frames) return true;
        // The whole log is read again every 20 ms until the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace test_support
