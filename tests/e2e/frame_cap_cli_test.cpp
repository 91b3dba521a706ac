// --max-fps in the hosts that draw on a display's clock: the window and the screen saver hold the
// capped rate, counted from their own statistics over several seconds, and a covered window draws
// nothing until it is uncovered.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/display.h"
#include "support/foreign_window.h"
#include "support/process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using test_support::slurp;
using Clock = std::chrono::steady_clock;

// The frame counts of `lines` "[stats] N frames" lines (each a period of a second or a little
// more) after the log holds `after` of them, and the frames a second over the time they took.
struct MeasuredRate {
    double average = -1;
    uint64_t busiest_second = 0;
};

MeasuredRate measured_rate(const fs::path& log, size_t lines, size_t after = 2) {
    auto wait_for_lines = [&](size_t count) {
        const auto deadline = Clock::now() + 60s;
        while (test_support::stats_frame_counts(log).size() < count && Clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        return test_support::stats_frame_counts(log).size() >= count;
    };
    MeasuredRate rate;
    if (!wait_for_lines(after)) return rate;
    const auto from = Clock::now();
    if (!wait_for_lines(after + lines)) return rate;
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    const std::vector<uint64_t> counts = test_support::stats_frame_counts(log);
    uint64_t frames = 0;
    for (size_t i = after; i < after + lines; ++i) {
        frames += counts[i];
        rate.busiest_second = std::max(rate.busiest_second, counts[i]);
    }
    rate.average = static_cast<double>(frames) / seconds;
    return rate;
}

TEST(FrameCapCli, TheWindowAndTheScreenSaverHoldTheCappedRate) {
    // A small screen: the frames are cheap, so the cap and not the CPU sets the rate.
    test_support::PrivateDisplay display(480, 300);
    if (display.missing) GTEST_SKIP() << display.problem;
    ASSERT_TRUE(display.ready()) << display.problem;
    struct Case {
        const char* host;
        std::vector<std::string> args;
        double rate;
    };
    const Case cases[] = {
        {"window", {SQUELM_BINARY, "--stats", "--max-fps", "5", "--render", "0.5"}, 5},
        {"screen saver", {SQUELM_BINARY, "--root", "--stats", "--max-fps", "3.5", "--render", "0.25"}, 3.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const fs::path err = fs::temp_directory_path() / ("squelm-cap-" + std::to_string(::getpid()) + ".err");
        pid_t pid = test_support::spawn(c.args, "/dev/null", err.string());
        ASSERT_GT(pid, 0);
        const MeasuredRate rate = measured_rate(err, 6);
        test_support::stop_process(pid);
        // Never faster than the cap. Slower only by what a loaded machine's stalls take, so the
        // rate is judged by its best second: a pacer that slept too long would miss it there too.
        EXPECT_LE(rate.average, c.rate + 0.5) << slurp(err);
        EXPECT_GE(static_cast<double>(rate.busiest_second), c.rate - 1) << slurp(err);
        fs::remove(err);
    }
}

// Threads' context switches and CPU ticks of a process, summed over its threads.
struct ProcessCost {
    uint64_t switches = 0;
    uint64_t ticks = 0;
};

ProcessCost cost_of(pid_t pid) {
    ProcessCost cost;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::istringstream status(slurp(task.path() / "status"));
        for (std::string line; std::getline(status, line);) {
            // Both kinds: a thread woken by a timer and one pre-empted both ran.
            if (line.find("ctxt_switches:") != std::string::npos) {
                cost.switches += std::stoull(line.substr(line.find(':') + 1));
            }
        }
    }
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) cost.ticks += std::stoull(field);
    }
    return cost;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

TEST(FrameCapCli, ACoveredWindowSleepsAndDrawsAgainWhenUncovered) {
    test_support::PrivateDisplay display(480, 300);
    if (display.missing) GTEST_SKIP() << display.problem;
    ASSERT_TRUE(display.ready()) << display.problem;
    const fs::path err = fs::temp_directory_path() / ("squelm-covered-" + std::to_string(::getpid()) + ".err");
    pid_t pid = test_support::spawn({SQUELM_BINARY, "--stats", "--render", "0.5"}, "/dev/null", err.string());
    ASSERT_GT(pid, 0);
    ASSERT_NE(test_support::wait_for_window(pid), 0u) << slurp(err);
    ASSERT_TRUE(test_support::wait_for_frames_drawn(err, test_support::stats_frame_counts(err).size(), 3))
        << slurp(err);

    // Another program's window, fullscreen above ours.
    test_support::ForeignWindow cover(480, 300);
    ASSERT_TRUE(cover.ok());
    std::system(("xdotool windowactivate --sync " + std::to_string(cover.id) + " windowstate --add FULLSCREEN " +
                 std::to_string(cover.id) + " >/dev/null 2>&1")
                    .c_str());
    auto wait_for = [&](const std::string& what, size_t count) {
        const auto deadline = Clock::now() + 10s;
        while (count_of(slurp(err), what) < count && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
        return count_of(slurp(err), what) >= count;
    };
    ASSERT_TRUE(wait_for("[stats] paused: covered by other windows\n", 1)) << slurp(err);
    // Frames already on their way may still be counted in the last period's line.
    std::this_thread::sleep_for(1500ms);
    const size_t lines_paused = test_support::stats_frame_counts(err).size();
    const ProcessCost before = cost_of(pid);
    std::this_thread::sleep_for(20s);
    const ProcessCost after = cost_of(pid);
    EXPECT_EQ(test_support::stats_frame_counts(err).size(), lines_paused) << "no frames while covered";
    EXPECT_LE(after.switches - before.switches, 40u) << "at most two wake-ups a second while paused";
    EXPECT_LE(after.ticks - before.ticks, static_cast<uint64_t>(sysconf(_SC_CLK_TCK) / 10))
        << "at most 0.1 s of CPU in 20 s";

    cover.destroy();
    EXPECT_TRUE(wait_for("[stats] running again after ", 1)) << slurp(err);
    EXPECT_TRUE(test_support::wait_for_frames_drawn(err, test_support::stats_frame_counts(err).size(), 2))
        << "draws again once uncovered: " << slurp(err);
    test_support::stop_process(pid);
    fs::remove(err);
}

// A laptop's power supplies as the kernel lays them out, switched between mains and battery.
struct FakeSupplies {
    fs::path folder;
    FakeSupplies() {
        std::string pattern = (fs::temp_directory_path() / "squelm-supplies-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) folder = pattern;
        fs::create_directories(folder / "AC");
        fs::create_directories(folder / "BAT0");
        std::ofstream(folder / "AC" / "type") << "Mains\n";
        std::ofstream(folder / "BAT0" / "type") << "Battery\n";
        set(false);
    }
    ~FakeSupplies() { fs::remove_all(folder); }
    void set(bool on_battery) const {
        std::ofstream(folder / "AC" / "online") << (on_battery ? "0\n" : "1\n");
        std::ofstream(folder / "BAT0" / "status") << (on_battery ? "Discharging\n" : "Charging\n");
    }
};

TEST(FrameCapCli, OnBatteryTheWindowSlowsToHalfOrPausesAsAsked) {
    test_support::PrivateDisplay display(480, 300);
    if (display.missing) GTEST_SKIP() << display.problem;
    ASSERT_TRUE(display.ready()) << display.problem;
    const FakeSupplies supplies;
    setenv("ORVANE_POWER_SUPPLY_DIR", supplies.folder.c_str(), 1);
    auto wait_for = [](const fs::path& log, const std::string& what) {
        const auto deadline = Clock::now() + 10s;
        while (slurp(log).find(what) == std::string::npos && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
        return slurp(log).find(what) != std::string::npos;
    };

    const fs::path err = fs::temp_directory_path() / ("squelm-battery-" + std::to_string(::getpid()) + ".err");
    pid_t pid = test_support::spawn({SQUELM_BINARY, "--stats", "--max-fps", "8", "--render", "0.5"}, "/dev/null",
                                    err.string());
    ASSERT_GT(pid, 0);
    const MeasuredRate mains = measured_rate(err, 3);
    supplies.set(true);
    EXPECT_TRUE(wait_for(err, " | slowed: on battery")) << slurp(err);
    // The line running at the switch holds frames of both rates.
    const MeasuredRate battery = measured_rate(err, 3, test_support::stats_frame_counts(err).size() + 1);
    supplies.set(false);
    std::this_thread::sleep_for(3s);
    test_support::stop_process(pid);
    EXPECT_LE(mains.average, 8.5) << slurp(err);
    EXPECT_GE(mains.busiest_second, 7u) << slurp(err);
    EXPECT_LE(battery.average, 4.5) << "half the cap on battery: " << slurp(err);
    EXPECT_GE(battery.busiest_second, 3u) << slurp(err);
    const std::string text = slurp(err);
    EXPECT_EQ(text.substr(text.rfind("[stats] ")).find("slowed"), std::string::npos) << "mains again: " << text;

    // With --on-battery pause, nothing is drawn on battery: one line as the pause starts, one as it ends.
    pid = test_support::spawn({SQUELM_BINARY, "--stats", "--on-battery", "pause", "--render", "0.5"}, "/dev/null",
                              err.string());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(test_support::wait_for_frames_drawn(err, 0, 3)) << slurp(err);
    supplies.set(true);
    EXPECT_TRUE(wait_for(err, "[stats] paused: on battery\n")) << slurp(err);
    supplies.set(false);
    EXPECT_TRUE(wait_for(err, "[stats] running again after ")) << slurp(err);
    test_support::stop_process(pid);
    unsetenv("ORVANE_POWER_SUPPLY_DIR");
    fs::remove(err);
}

}  // namespace
