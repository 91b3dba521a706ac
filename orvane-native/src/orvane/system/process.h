// Starting programs without a shell: posix_spawnp with an argument vector, so every argument
// arrives as exactly one argument whatever it contains, and threads that carry a name.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "orvane/core/result.h"

namespace orvane {

// A program (found on PATH) and its arguments, the program's name first, made once and run any
// number of times without allocating again.
struct Command {
    std::vector<std::string> strings;
    std::vector<char*> pointers;  // into `strings`, null-terminated, as posix_spawnp wants them

    explicit Command(std::vector<std::string> argv);
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
};

// How a run went: the error that kept the program from starting (0 when it started), else its
// wait status.
struct RunOutcome {
    int start_error = 0;
    int status = 0;
    bool succeeded() const;
};

// Runs the command with standard input and error on /dev/null and waits for it, putting at most
// `output_limit` bytes of its standard output into `output` (cleared first; a string with that
// capacity reserved is never grown).
RunOutcome run_capturing(const Command& command, std::string& output, size_t output_limit);

// The same for a one-off run: its standard output when it exits with status 0; a failure with the
// reason when it can't start or exits otherwise.
Result<std::string> run_for_output(const std::vector<std::string>& argv, size_t output_limit = 4096);

// Starts the program (found on PATH) with `argv`, its standard streams on /dev/null, and returns
// its process id at once; fails with the system's reason when the program can't start.
// Someone must collect its exit with `wait_for_exit` (a waiter thread) so it never lingers as a
// zombie.
Result<pid_t> start_process(const std::vector<std::string>& argv);

// Waits for the child to end (retrying when a signal interrupts) and gives its wait status.
int wait_for_exit(pid_t child);

// Starts a detached thread that runs `body` under `name` (cut to the 15 characters the kernel
// keeps); fails with the system's reason when no thread can be made.
Status start_named_thread(const char* name, std::function<void()> body);

}  // namespace orvane
