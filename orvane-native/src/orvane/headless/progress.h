// The progress line of a long headless run and its stop on Ctrl-C. The line is drawn only when
// standard error is a terminal, rewritten in place a few times a second and erased at the end, so
// scripts reading the output see exactly the lines they saw without it. The interrupt flag is set by
// the signal handler and read between frames; the run decides how to stop.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// "{label} {done}/{total} frames, {rate} frames a second, {left} left", the rate with one decimal and
// the time left as "12 s" or "3:07" (minutes) or "1:02:03"; "..." for the rate and time until one
// frame has finished.
std::string progress_text(std::string_view label, uint64_t done, uint64_t total, double elapsed_seconds);

class ProgressLine {
public:
    // Draws nothing unless `enabled`: see `stderr_is_terminal`.
    ProgressLine(std::string label, uint64_t total, bool enabled);
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // `done` frames of the total have finished; redraws at most four times a second.
    void update(uint64_t done);
    // Erases the line; nothing when it isn't drawn.
    void clear();

private:
    using Clock = std::chrono::steady_clock;
    std::string label_;
    uint64_t total_ = 0;
    bool enabled_ = false;
    bool shown_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_draw_{};
};

bool stderr_is_terminal();

// SIGINT sets a flag instead of ending the process; a second one ends it as usual.
void catch_interrupt();
bool interrupted();

}  // namespace orvane
