// The in-place progress line and the Ctrl-C flag.
#include "orvane/headless/progress.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>

namespace orvane {

namespace {

// Carriage return, then erase the whole line.
constexpr char kEraseLine[] = "\r\x1b[2K";

std::string duration_text(double seconds) {
    const auto whole = static_cast<uint64_t>(std::llround(std::max(seconds, 0.0)));
    if (whole < 60) return std::to_string(whole) + " s";
    auto two = [](uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    if (whole < 3600) return std::to_string(whole / 60) + ":" + two(whole % 60);
    return std::to_string(whole / 3600) + ":" + two(whole / 60 % 60) + ":" + two(whole % 60);
}

std::atomic<bool> g_interrupted{false};

void on_interrupt(int) { g_interrupted.store(true, std::memory_order_relaxed); }

}  // namespace

std::string progress_text(std::string_view label, uint64_t done, uint64_t total, double elapsed_seconds) {
    std::string text = std::string(label) + " " + std::to_string(done) + "/" + std::to_string(total) + " frames, ";
    if (done == 0 || !(elapsed_seconds > 0)) return text + "... frames a second, ... left";
    const double rate = static_cast<double>(done) / elapsed_seconds;
    char rate_text[32];
    std::snprintf(rate_text, sizeof rate_text, "%.1f", rate);
    const double left = static_cast<double>(total > done ? total - done : 0) / rate;
    return text + rate_text + " frames a second, " + duration_text(left) + " left";
}

ProgressLine::ProgressLine(std::string label, uint64_t total, bool enabled)
    : label_(std::move(label)), total_(total), enabled_(enabled) {}

void ProgressLine::update(uint64_t done) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (shown_ && now - last_draw_ < std::chrono::milliseconds(250) && done < total_) return;
    last_draw_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const std::string line = kEraseLine + progress_text(label_, done, total_, elapsed);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::clear() {
    if (!shown_) return;
    std::fputs(kEraseLine, stderr);
    std::fflush(stderr);
    shown_ = false;
}

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

void catch_interrupt() {
    // A run started with Ctrl-C ignored (in the background of a script, under nohup) keeps it so.
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // The second Ctrl-C ends the process at once, for a frame that takes too long to wait for.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

bool interrupted() { return g_interrupted.load(std::memory_order_relaxed); }

}  // namespace orvane
