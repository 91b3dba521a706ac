// Running the program and shell tools from tests: whole-file reads, command output, and the
// life of a spawned program with a window.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

std::string slurp(const std::filesystem::path& path);

// Standard output of a shell command, whole.
std::string output_of(const std::string& command);

// Starts `argv` (argv[0] is the program) with standard input from /dev/null and the two outputs
// sent to the given files ("/dev/null" to drop them). Returns the child's pid, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::string& out_path, const std::string& err_path);

// The first visible X window of a process, waiting up to 30 s for it; 0 when none appears.
unsigned long wait_for_window(pid_t pid);

// Asks a helper process (a server, a window manager) to end, kills it after a second if it hasn't,
// reaps it and clears `pid`. Nothing when `pid` is not positive.
void stop_process(pid_t& pid);

// The frame counts of the once-a-second "[stats] N frames | ..." lines a program run with --stats
// wrote to `log` (its standard error), oldest first.
std::vector<uint64_t> stats_frame_counts(const std::filesystem::path& log);

// Waits up to 30 s until the program has drawn at least `frames` frames in the statistics periods
// that began after its log held `lines_before` stats lines (the period running at that moment is
// skipped, since it began before). False when the deadline passes first.
bool wait_for_frames_drawn(const std::filesystem::path& log, size_t lines_before, uint64_t frames);

// Waits up to 30 s for the process to end, then kills it. Returns its exit status, or -1 when it
// had to be killed or didn't exit normally.
int wait_for_exit(pid_t pid);

}  // namespace test_support
