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

// Runs the program (found on PATH) with `argv` (the program's name first), its standard input and
// error on /dev/null, and waits for it. Gives its standard output, at most `output_limit` bytes,
// when it exits with status 0; fails with a reason when it can't start or exits otherwise.
Result<std::string> run_for_output(const std::vector<std::string>& argv, size_t output_limit = 4096);

// Starts the program (found on PATH) with `argv`, sharing this process's standard streams, and
// returns its process id at once; fails with the system's reason when the program can't start.
// Someone must collect its exit with `wait_for_exit` (a waiter thread) so it never lingers as a
// zombie.
Result<pid_t> start_process(const std::vector<std::string>& argv);

// Waits for the child to end (retrying when a signal interrupts) and gives its wait status.
int wait_for_exit(pid_t child);

// Starts a detached thread that runs `body` under `name` (cut to the 15 characters the kernel
// keeps); fails with the system's reason when no thread can be made.
Status start_named_thread(const char* name, std::function<void()> body);

}  // namespace orvane
