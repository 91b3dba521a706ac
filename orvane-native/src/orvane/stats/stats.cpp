// Frame statistics and their reports. Series are plain vectors emptied with clear(), so their room
// survives every report; the texts are built here and printed by the two report functions only.
#include "orvane/stats/stats.h"

#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "orvane/core/fatal.h"
#include "orvane/core/format.h"

namespace orvane {

// ---- summaries --------------------------------------------------------------

namespace {

// The IEEE 754 total order as a signed integer order: negative values have their magnitude bits
// flipped so that they sort downwards.
int64_t total_order_key(double value) {
    // The arithmetic shift `bits >> 63` is all ones for a negative value and zero otherwise. Taken
    // as unsigned and shifted right once, it becomes a mask of the 63 magnitude bits for negatives
    // and 0 for the rest, so the XOR flips a negative's magnitude and keeps its sign bit. Traced:
    // -0.0 (0x8000…0) keys to -1 and +0.0 to 0, so -0 sorts before +0; -2.0 keys below -1.0.
    const auto bits = std::bit_cast<int64_t>(value);
    return bits ^ static_cast<int64_t>(static_cast<uint64_t>(bits >> 63) >> 1);
}

// Comparing integer keys gives a strict weak order even with NaNs present, which std::sort needs
// and a plain `<` on doubles does not give.
bool total_less(double a, double b) { return total_order_key(a) < total_order_key(b); }

void sort_total_order(std::span<double> samples) {
    // Up to 20 samples take an insertion sort and longer spans take std::sort. Both give the same
    // result: equal keys are identical bit patterns, so stability cannot change the output.
    if (samples.size() <= 20) {
        for (size_t i = 1; i < samples.size(); ++i) {
            const double value = samples[i];
            size_t j = i;
            // Strictly greater elements shift one place right; an equal element stops the walk, so
            // `value` lands after it.
            for (; j > 0 && total_less(value, samples[j - 1]); --j) samples[j] = samples[j - 1];
            samples[j] = value;
        }
    } else {
        std::sort(samples.begin(), samples.end(), total_less);
    }
}

// Nearest rank: k = ceil(p n), saturated to the unsigned range (negative or NaN gives 0).
double percentile(std::span<const double> sorted, double p) {
    // Nearest rank traced: n = 10 and p = 0.95 give ceil(9.5) = 10, so index 9 (the maximum). p =
    // 0.5 gives rank 5 and index 4. With n = 1, every percentile is the only sample.
    const double rank = std::ceil(p * static_cast<double>(sorted.size()));
    uint64_t k = 0;
    // The literal rounds to 2^64 as a double. Converting a double at or above that to uint64_t is
    // undefined, so such ranks saturate instead. A NaN rank fails both tests and leaves k at 0.
    if (rank >= 18446744073709551615.0) {
        k = std::numeric_limits<uint64_t>::max();
    } else if (rank > 0) {
        k = static_cast<uint64_t>(rank);
    }
    // Ranks above n (p > 1) are held to the last element; a rank of 0 takes the first.
    const size_t index = k == 0 ? 0 : std::min<uint64_t>(k, sorted.size()) - 1;
    return sorted[index];
}

}  // namespace

Summary summarize(std::span<double> samples) {
    // Returning early keeps percentile from indexing an empty span and gives the all-zero Summary.
    if (samples.empty()) return {};
    sort_total_order(samples);
    // Starting at -0.0 keeps a series of all -0.0 samples summing to -0.0, where a +0.0 start
    // would give +0.0. The loop adds from the smallest value up because the span is already
    // sorted.
    double sum = -0.0;
    for (double sample : samples) sum += sample;
    // After the total-order sort the maximum is simply the last element.
    return Summary{
        .mean = sum / static_cast<double>(samples.size()),
        .count = samples.size(),
        .max = samples.back(),
        .p50 = percentile(samples, 0.5),
        .p95 = percentile(samples, 0.95),
        .p99 = percentile(samples, 0.99),
    };
}

// ---- the record -------------------------------------------------------------

std::unique_ptr<Statistics> create_statistics(size_t frames) {
    // Traced: 0 frames reserve 512, 100000 reserve 16384. std::clamp needs kSeriesCapacity to be
    // no larger than kMaxReservedFrames.
    const size_t room = std::clamp(frames, kSeriesCapacity, kMaxReservedFrames);
    auto stats = std::make_unique<Statistics>();
    for (std::vector<double>* series :
         {&stats->cpu_ms, &stats->acquire_ms, &stats->interval_ms, &stats->busy_ms, &stats->span_ms}) {
        // busy_ms and span_ms are reserved as well because summarize_passes refills them at every
        // report.
        series->reserve(room);
    }
    stats->gpu_results.frames.reserve(room);
    stats->gpu_results.passes.reserve(room * kPassRoomPerFrame);
    return stats;
}

void record_frame(Statistics& stats, double cpu_ms, double acquire_ms, StatsClock::time_point now) {
    stats.cpu_ms.push_back(cpu_ms);
    stats.acquire_ms.push_back(acquire_ms);
    // The first frame ever has no interval. previous_frame survives clear_series, so later
    // intervals run across report boundaries, and only the first report has one interval fewer
    // than CPU samples.
    if (stats.previous_frame) {
        stats.interval_ms.push_back(std::chrono::duration<double, std::milli>(now - *stats.previous_frame).count());
    }
    stats.previous_frame = now;
}

// The working lists (busy_ms, span_ms, pass_ms) are left alone; summarize_passes empties them
// itself before each refill.
void clear_series(Statistics& stats) {
    stats.cpu_ms.clear();
    stats.acquire_ms.clear();
    stats.interval_ms.clear();
    stats.gpu_results.clear();
}

// Only the working lists are rebuilt from gpu_results, which this leaves intact. Two calls with no
// clear_series between them therefore give the same summaries.
PassSummaries summarize_passes(Statistics& stats) {
    stats.busy_ms.clear();
    stats.span_ms.clear();
    // A label with no samples this round keeps its empty list and is skipped at the summary loop
    // below.
    for (auto& [label, samples] : stats.pass_ms) samples.clear();

    for (const GpuFrameRecord& record : stats.gpu_results.frames) {
        stats.busy_ms.push_back(record.busy_ms);
        stats.span_ms.push_back(record.span_ms);
        for (const PassTime& pass : stats.gpu_results.passes_of(record)) {
            auto known = stats.pass_ms.find(pass.label);
            // A label allocates a map entry only the first time it is seen; later reports just
            // append to its existing list.
            if (known == stats.pass_ms.end()) known = stats.pass_ms.emplace(pass.label, std::vector<double>{}).first;
            known->second.push_back(pass.ms);
        }
    }

    PassSummaries summaries{.busy = summarize(stats.busy_ms), .span = summarize(stats.span_ms), .passes = {}};
    // Map order puts the pass summaries in ascending label order.
    for (auto& [label, samples] : stats.pass_ms) {
        if (!samples.empty()) summaries.passes.emplace_back(label, summarize(samples));
    }
    return summaries;
}

// ---- window report ----------------------------------------------------------

std::optional<std::string_view> window_report_line(Statistics& stats, StatsClock::time_point now) {
    // The first call only sets the baseline, so the first line appears a second after the first
    // call, not at once.
    if (!stats.previous_report) stats.previous_report = now;
    // Within the second nothing is summarised and the series keep growing.
    if (std::chrono::duration<double>(now - *stats.previous_report).count() < 1.0) return std::nullopt;
    // The baseline moves to `now`, not to the previous one plus a second, so any lateness of the
    // caller carries into the next interval.
    stats.previous_report = now;

    // summarize reorders each series in place; that does not matter, since the series are emptied
    // before returning.
    const Summary cpu = summarize(stats.cpu_ms);
    const Summary acquire = summarize(stats.acquire_ms);
    const Summary interval = summarize(stats.interval_ms);
    const PassSummaries passes = summarize_passes(stats);
    auto ms = [](double value) { return format_fixed(value, 2); };

    // The line is built in the Statistics' own string so its capacity is reused, and the returned
    // view points into it until the next report clears it.
    std::string& line = stats.report_line;
    line.clear();
    line += "[stats] " + std::to_string(cpu.count) + " frames | cpu " + ms(cpu.mean) + " ms (p95 " + ms(cpu.p95) +
            ") | acquire " + ms(acquire.mean) + " ms";
    // The GPU part appears only when timed GPU frames arrived during this second.
    if (passes.busy.count > 0) {
        line += " | gpu " + ms(passes.busy.mean) + " ms (p95 " + ms(passes.busy.p95) + ", span " +
                ms(passes.span.mean) + ")";
    }
    line += " | present " + ms(interval.mean) + " ms (p95 " + ms(interval.p95) + ")";
    if (stats.scene) {
        line += " | scene " + std::to_string(stats.scene->width) + "x" + std::to_string(stats.scene->height) +
                " (render scale " + format_fixed(stats.scene->render_scale, 2) + ")";
    }
    if (!stats.label.empty()) line += " | " + stats.label;
    if (!stats.state.empty()) line += " | " + stats.state;
    if (!passes.passes.empty()) {
        line += "\n        passes:";
        for (const auto& [label, summary] : passes.passes) line += " " + label + " " + ms(summary.mean);
    }
    clear_series(stats);
    return std::string_view(line);
}

void window_report(Statistics& stats, StatsClock::time_point now) {
    std::optional<std::string_view> line = window_report_line(stats, now);
    if (!line) return;
    // The newline is appended to a copy so that a single fwrite carries the whole line.
    std::string text(*line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// ---- bench report -----------------------------------------------------------

namespace {

std::string summary_text(const Summary& s) {
    // The bench report uses three decimals, where the window line uses two.
    auto v = [](double value) { return format_fixed(value, 3); };
    return "avg " + v(s.mean) + " ms, p50 " + v(s.p50) + ", p95 " + v(s.p95) + ", p99 " + v(s.p99) + ", max " +
           v(s.max);
}

// JSON has no infinity or NaN: such a value (a broken timestamp, a non-finite option) is written
// as null, so the file still parses and keeps its layout.
std::string json_fixed(double value) { return std::isfinite(value) ? format_fixed(value, 4) : "null"; }
std::string json_shortest(float value) { return std::isfinite(value) ? format_shortest(value) : "null"; }

std::string summary_json(const Summary& s) {
    return "{\"average\": " + json_fixed(s.mean) + ", \"maximum\": " + json_fixed(s.max) +
           ", \"p50\": " + json_fixed(s.p50) + ", \"p95\": " + json_fixed(s.p95) + ", \"p99\": " + json_fixed(s.p99) +
           "}";
}

std::string json_string(std::string_view text) {
    std::string quoted = "\"";
    // Each quote or backslash gets a backslash before it, so a"b becomes "a\"b".
    for (char c : text) {
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// With no frames measured (`--bench 0`) or no time measured, there is no rate: it reads 0, as the
// summaries of empty series do, rather than a division by zero.
double ms_per_frame(const BenchFigures& figures) {
    // Traced: 1000 frames in 2500 ms give 2.5 ms a frame, and 400 frames a second below.
    return figures.frames == 0 ? 0.0 : figures.total_ms / figures.frames;
}
double frames_per_second(const BenchFigures& figures) {
    // `!(total_ms > 0)` also turns a NaN or negative total into 0.
    return figures.frames == 0 || !(figures.total_ms > 0) ? 0.0 : figures.frames * 1000.0 / figures.total_ms;
}

}  // namespace

BenchSummaries summarize_bench(Statistics& stats) {
    BenchSummaries summaries;
    // This sorts stats.cpu_ms in place.
    summaries.cpu = summarize(stats.cpu_ms);
    summaries.passes = summarize_passes(stats);
    summaries.scene = stats.scene;
    return summaries;
}

std::string bench_report_lines(const BenchSummaries& summaries, const BenchFigures& figures) {
    std::string text;
    text += "[bench] " + std::to_string(figures.frames) + " frames measured after " + std::to_string(figures.warmup) +
            " warm-up frames\n";
    text += "[bench] cpu (update + encode + submit): " + summary_text(summaries.cpu) + "\n";
    const PassSummaries& passes = summaries.passes;
    // A busy count of 0 means no GPU frame record reached the statistics.
    if (passes.busy.count == 0) {
        text += "[bench] gpu: no timestamps (the adapter lacks TIMESTAMP_QUERY or no pass asked for one)\n";
    } else {
        text += "[bench] gpu busy (union of timed passes): " + summary_text(passes.busy) + "\n";
        text += "[bench] gpu span (first pass start to last pass end): " + summary_text(passes.span) + "\n";
        for (const auto& [label, summary] : passes.passes) {
            text += "[bench]   " + label + ": " + summary_text(summary) + "\n";
        }
    }
    text += "[bench] throughput: " + format_fixed(ms_per_frame(figures), 3) + " ms a frame (" +
            format_fixed(frames_per_second(figures), 0) + " frames a second, 2 frames in flight)\n";
    if (const auto& scene = summaries.scene) {
        text += "[bench] scene: " + std::to_string(scene->width) + "x" + std::to_string(scene->height) +
                " (render scale " + format_fixed(scene->render_scale, 3) + ")\n";
    }
    return text;
}

std::string bench_report_json(const BenchSummaries& summaries, const BenchFigures& figures) {
    // The all-zero Summary fills the allocation members with zeros.
    const std::string empty = summary_json(Summary{});
    std::string text = "{\n";
    text += "  \"frames\": " + std::to_string(figures.frames) + ",\n";
    text += "  \"width\": " + json_shortest(figures.width) + ",\n";
    text += "  \"height\": " + json_shortest(figures.height) + ",\n";
    text += "  \"scale\": " + json_shortest(figures.scale) + ",\n";
    text += "  \"cpu\": " + summary_json(summaries.cpu) + ",\n";
    text += "  \"gpu\": " + summary_json(summaries.passes.busy) + ",\n";
    text += "  \"span\": " + summary_json(summaries.passes.span) + ",\n";
    // No allocation samples are recorded; the members stay for readers of the layout.
    text += "  \"allocations\": " + empty + ",\n";
    text += "  \"update_allocations\": " + empty + ",\n";
    text += "  \"render_allocations\": " + empty + ",\n";
    // "throughput" holds milliseconds a frame, not frames a second.
    text += "  \"throughput\": " + json_fixed(ms_per_frame(figures)) + ",\n";
    text += "  \"passes\": {";
    const auto& passes = summaries.passes.passes;
    for (size_t i = 0; i < passes.size(); ++i) {
        // With no passes the object reads "{" then a newline and "  }"; otherwise entries are
        // separated by a comma and newline, with none after the last.
        text += i == 0 ? "\n" : ",\n";
        text += "    " + json_string(passes[i].first) + ": " + summary_json(passes[i].second);
    }
    text += "\n  }";
    // The scene member carries its own leading comma, so whether or not it is present, no member
    // is followed by a trailing comma.
    if (const auto& scene = summaries.scene) {
        text += ",\n  \"scene\": {\"width\": " + std::to_string(scene->width) +
                ", \"height\": " + std::to_string(scene->height) +
                ", \"render_scale\": " + json_shortest(scene->render_scale) + "}";
    }
    text += "\n}\n";
    return text;
}

Status write_text_file(const std::string& path, std::string_view text) {
    // Missing folders are made, as for captures.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent and is written in the current directory without
    // creating anything.
    if (!parent.empty()) {
        std::error_code error;
        std::filesystem::create_directories(parent, error);
        if (error) return fail("can't create the folder " + parent.string() + ": " + error.message());
    }
    // O_TRUNC keeps a shorter report from leaving the tail of an older file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail("can't create " + path + ": " + std::strerror(errno));
    std::string reason;
    // write may take only part of the buffer, so the loop resumes from `written` and retries on
    // EINTR.
    for (size_t written = 0; written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            reason = std::strerror(errno);
            break;
        }
        written += static_cast<size_t>(n);
    }
    // A close error is reported only when the writes succeeded, so the first error is the one
    // kept.
    if (::close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
    if (!reason.empty()) return fail("can't write " + path + ": " + reason);
    return Ok{};
}

void bench_report(Statistics& stats, const BenchFigures& figures, const std::optional<std::string>& json_path) {
    // The summaries are computed once (sorting the series) and shared by the lines and the JSON.
    const BenchSummaries summaries = summarize_bench(stats);
    const std::string lines = bench_report_lines(summaries, figures);
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    std::fflush(stdout);
    if (json_path) {
        // A failed save is only reported; bench_report returns normally either way.
        if (Status saved = write_text_file(*json_path, bench_report_json(summaries, figures)); !saved) {
            diagnostic("the bench report didn't save: " + saved.error());
        }
    }
}

}  // namespace orvane
