// Programs started through posix_spawnp (never a shell) and named detached threads; the spawner
// closes its pipe ends on exec and retries reads and waits interrupted by signals.
#include "orvane/system/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

// POSIX has the program declare environ itself. Passing it to posix_spawnp gives each child this
// process's environment.
extern char** environ;

namespace orvane {


int wait_for_exit(pid_t child) {
    int status = 0;
    // Retries only when a signal interrupts the wait.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The pointers aim into the buffers of strings, which stay in place because strings is never
// resized afterwards. Copying is deleted because a copy's pointers would still aim at this
// object's strings.
Command::Command(std::vector<std::string> argv) : strings(std::move(argv)) {
    for (std::string& argument : strings) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
}

// start_error is checked first, because a failed start leaves status at 0, which would otherwise
// read as a clean exit.
bool RunOutcome::succeeded() const { return start_error == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

RunOutcome run_capturing(const Command& command, std::string& output, size_t output_limit) {
    output.clear();
    if (command.strings.empty()) return {.start_error = ENOENT};
    int pipe_fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child. The dup2 action below gives the child a
    // standard output without that flag.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {.start_error = errno};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    const int spawned =
        posix_spawnp(&child, command.pointers[0], &actions, nullptr, command.pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that read returns 0 once the child, and anything else
    // holding its output, closes the pipe.
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        // The child never ran, so there is nothing to wait for.
        return {.start_error = spawned};
    }
    char buffer[256];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Read on past the limit so the child never blocks on a full pipe.
        const size_t room = output_limit - std::min(output_limit, output.size());
        output.append(buffer, std::min(room, static_cast<size_t>(n)));
    }
    close(pipe_fds[0]);
    // The wait comes only after the output ends, and the status goes back with start_error 0.
    return {.status = wait_for_exit(child)};
}

Result<std::string> run_for_output(const std::vector<std::string>& argv, size_t output_limit) {
    if (argv.empty()) return fail("no program given");
    const Command command(argv);
    std::string output;
    const RunOutcome outcome = run_capturing(command, output, output_limit);
    // A program missing from PATH gives, for example, "name didn't start: No such file or
    // directory".
    if (outcome.start_error != 0) return fail(argv[0] + " didn't start: " + std::strerror(outcome.start_error));
    if (!WIFEXITED(outcome.status)) return fail(argv[0] + " ended by a signal");
    if (WEXITSTATUS(outcome.status) != 0) {
        return fail(argv[0] + " exited with status " + std::to_string(WEXITSTATUS(outcome.status)));
    }
    return output;
}

// Unlike run_capturing, this makes no pipe, reads nothing and waits for nothing.
Result<pid_t> start_process(const std::vector<std::string>& argv) {
    if (argv.empty()) return fail("no program given");
    const Command command(argv);
    // What an opener or a browser it starts prints is not ours to show: the terminal is the user's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int error = posix_spawnp(&child, command.pointers[0], &actions, nullptr, command.pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return fail(std::strerror(error));
    return child;
}

Status start_named_thread(const char* name, std::function<void()> body) {
    // The kernel keeps 15 characters of a thread's name.
    std::string short_name = std::string(name).substr(0, 15);
    try {
        // The lambda holds its own copy of the name, so the thread doesn't depend on the caller's
        // pointer.
        std::thread([short_name, body = std::move(body)] {
            pthread_setname_np(pthread_self(), short_name.c_str());
            body();
        }).detach();
    } catch (const std::system_error& error) {
        // std::thread throws system_error when no thread can be made, and the body then never
        // runs.
        return fail(error.what());
    }
    return Ok{};
}

}  // namespace orvane
