// Frame statistics: the sample series the runner records each frame, the GPU frame records the pass
// timer hands over, their summaries, the once-a-second "[stats]" line and the headless bench report
// (stdout lines and the JSON file). It measures nothing itself; callers pass the times and instants.
// Exists only when statistics are on (the host decides); the runner state owns it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/core/result.h"
#include "orvane/timer/timer.h"

namespace orvane {

using StatsClock = std::chrono::steady_clock;

// Room a series has from the start: a second of window frames records without reallocating.
constexpr size_t kSeriesCapacity = 512;
// Room for the timed passes of one frame record (the scene times about ten).
constexpr size_t kPassRoomPerFrame = 12;
// A bench reserves room for all its measured frames up to this many, so it records without
// reallocating; a longer one grows as it goes.
constexpr size_t kMaxReservedFrames = 16384;

// Mean, count, maximum and nearest-rank percentiles; every field 0 for no samples.
struct Summary {
    double mean = 0;
    uint64_t count = 0;
    double max = 0;
    double p50 = 0;
    double p95 = 0;
    double p99 = 0;

    bool operator==(const Summary&) const = default;
};

// Sorts `samples` in place by the IEEE total order (-NaN < -inf < ... < -0 < +0 < ... < inf < NaN)
// and summarises them: the sum runs from the smallest up starting at -0.0, p = sorted[ceil(p n) - 1].
Summary summarize(std::span<double> samples);

// Busy, span and one summary per pass label with samples, labels in ascending byte order.
struct PassSummaries {
    Summary busy;
    Summary span;
    std::vector<std::pair<std::string, Summary>> passes;
};

// What the application tells of its own rendering: the size of the targets it draws its scene
// into and the render scale it uses for them (its adaptive scale, say). Both reports end with it,
// so a reader sees what the application did with the frame time.
struct SceneReport {
    uint32_t width = 0;
    uint32_t height = 0;
    float render_scale = 1;

    bool operator==(const SceneReport&) const = default;
};

struct Statistics {
    std::vector<double> cpu_ms;
    std::vector<double> acquire_ms;
    std::vector<double> interval_ms;
    GpuRecords gpu_results;
    std::optional<StatsClock::time_point> previous_frame;
    std::optional<StatsClock::time_point> previous_report;
    std::string report_line;
    // Set by the application each update when it has a scene to report; kept across reports.
    std::optional<SceneReport> scene;
    // Said after the scene in each "[stats]" line ("monitor DP-1") when a host keeps a record per output.
    std::string label;
    // Set by the host: what holds its output back ("slowed: on battery"); empty while nothing does.
    std::string state;

    // Working lists of the pass summaries. A label, once seen, stays known across reports; its list
    // is emptied, never dropped, so steady reports allocate nothing.
    std::vector<double> busy_ms;
    std::vector<double> span_ms;
    std::map<std::string, std::vector<double>, std::less<>> pass_ms;  // std::string orders its bytes as unsigned
};

// Every series with room for `frames` samples (kSeriesCapacity at least, kMaxReservedFrames at most).
std::unique_ptr<Statistics> create_statistics(size_t frames = kSeriesCapacity);

// One frame: its CPU and acquire times and, from the second frame on, the interval since the last.
void record_frame(Statistics& stats, double cpu_ms, double acquire_ms, StatsClock::time_point now);

// Empties every series and the GPU frame results, keeping their room.
void clear_series(Statistics& stats);

PassSummaries summarize_passes(Statistics& stats);

// ---- window report ----------------------------------------------------------

// The "[stats] ..." text (no newline) when a full second has passed since the last report, built in
// `stats.report_line`, after which the series are emptied; none otherwise. The view lasts until the
// next report.
std::optional<std::string_view> window_report_line(Statistics& stats, StatsClock::time_point now);

// The above, printed with a newline to stderr. The windowed runner calls it after each present.
void window_report(Statistics& stats, StatsClock::time_point now);

// ---- bench report -----------------------------------------------------------

// What the bench report states besides the samples.
struct BenchFigures {
    uint32_t frames = 0;  // the configured measured-frame count
    uint32_t warmup = 0;
    float width = 0;  // logical viewport size
    float height = 0;
    float scale = 1;      // render scale
    double total_ms = 0;  // wall time of the measured frames
};

struct BenchSummaries {
    Summary cpu;
    PassSummaries passes;
    std::optional<SceneReport> scene;  // as the application last reported it
};

BenchSummaries summarize_bench(Statistics& stats);

// The "[bench]" lines, each ending with a newline, the scene line last when there is a scene report.
// With no frames (or no time) measured the throughput figures read 0, as the summaries of empty
// series do.
std::string bench_report_lines(const BenchSummaries& summaries, const BenchFigures& figures);

// The JSON report, in its fixed layout, ending with a newline; a scene report adds a last member
// "scene". Always valid JSON: a non-finite value, which JSON cannot hold, is written as null.
std::string bench_report_json(const BenchSummaries& summaries, const BenchFigures& figures);

// Creates or truncates `path` (mode 0666 before the umask) and writes `text` whole.
Status write_text_file(const std::string& path, std::string_view text);

// Prints the lines to stdout and, given a path, writes the JSON; a file that doesn't save is
// reported on stderr and is not a failure of the run.
void bench_report(Statistics& stats, const BenchFigures& figures, const std::optional<std::string>& json_path);

}  // namespace orvane
