// Reading the desktop's animation setting through gsettings, and the thread that watches it.
#include "orvane/frame/reduced_motion.h"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "orvane/core/fatal.h"

extern char** environ;

namespace orvane {

std::optional<bool> query_desktop_reduced_motion() {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    char program[] = "gsettings";
    char verb[] = "get";
    char schema[] = "org.gnome.desktop.interface";
    char key[] = "enable-animations";
    char* argv[] = {program, verb, schema, key, nullptr};
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (output.size() < 4096) output.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    if (output == "false") return true;
    if (output == "true") return false;
    return std::nullopt;
}

void watch_desktop_reduced_motion(const std::shared_ptr<std::atomic<uint8_t>>& flag) {
    std::weak_ptr<std::atomic<uint8_t>> weak = flag;
    try {
        std::thread([weak] {
            // "orvane-reduced-motion", cut to the 15 characters the kernel keeps.
            pthread_setname_np(pthread_self(), "orvane-reduced-");
            while (true) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                if (weak.expired()) return;
                std::optional<bool> reduced = query_desktop_reduced_motion();
                auto owned = weak.lock();
                if (!owned) return;
                if (reduced) owned->store(*reduced ? 1 : 0, std::memory_order_relaxed);
            }
        }).detach();
    } catch (const std::system_error& error) {
        fatal(std::string("the reduced-motion watcher didn't start: ") + error.what());
    }
}

}  // namespace orvane
