// Frame statistics: summaries (nearest rank, total order, the -0.0 start of the sum), pass
// summaries in byte order, the window line and the bench texts compared byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <vector>

#include "orvane/stats/stats.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// A quiet NaN with its sign bit clear; negating it below gives the NaN that sorts first in the
// total order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every integer from `from` to `to`, both ends included, as doubles; empty when `from` is greater
// than `to`.
std::vector<double> ramp(int from, int to) {
    std::vector<double> values;
    for (int v = from; v <= to; ++v) values.push_back(v);
    return values;
}

// With no samples every field keeps its default, and one sample is at once the mean, the maximum
// and every percentile.
TEST(Summarize, EmptyAndOneSample) {
    std::vector<double> none;
    EXPECT_EQ(summarize(none), Summary{});
    std::vector<double> one{7.25};
    EXPECT_EQ(summarize(one), (Summary{.mean = 7.25, .count = 1, .max = 7.25, .p50 = 7.25, .p95 = 7.25, .p99 = 7.25}));
}

// Expected ranks follow nearest rank, the ceil(p·n)-th smallest: for 20 samples p95 is rank
// ceil(19.0) = 19, giving 19; for 21 it is ceil(19.95) = 20, giving 20; p50 of {2, 1} is rank
// ceil(1.0) = 1, giving 1.
TEST(Summarize, NearestRankPercentiles) {
    struct Case {
        std::vector<double> samples;
        Summary expected;
    };
    // 20 samples are sorted by insertion, 21 by the general sort: both must agree on the ranks.
    const Case cases[] = {
        {ramp(1, 100), {.mean = 50.5, .count = 100, .max = 100, .p50 = 50, .p95 = 95, .p99 = 99}},
        {{2, 1}, {.mean = 1.5, .count = 2, .max = 2, .p50 = 1, .p95 = 2, .p99 = 2}},
        {ramp(1, 20), {.mean = 10.5, .count = 20, .max = 20, .p50 = 10, .p95 = 19, .p99 = 20}},
        {ramp(1, 21), {.mean = 11, .count = 21, .max = 21, .p50 = 11, .p95 = 20, .p99 = 21}},
    };
    // A fixed seed keeps the shuffled order, and so any failure, the same on every run.
    std::mt19937 random(3);
    for (const Case& c : cases) {
        std::vector<double> shuffled = c.samples;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        // `shuffled` is passed by non-const reference; the next check shows summarize leaves it
        // sorted in place.
        EXPECT_EQ(summarize(shuffled), c.expected) << c.samples.size() << " samples";
        EXPECT_TRUE(std::is_sorted(shuffled.begin(), shuffled.end())) << "sorted in place";
    }
}

TEST(Summarize, TotalOrderOfNaNsZerosAndInfinities) {
    // Flipping the sign of the positive NaN gives a negative NaN, which the total order puts
    // before negative infinity.
    const double negative_nan = -kNaN;
    // The expected order: negative NaN, negative infinity, -0.0 before +0.0, and the positive NaN
    // after positive infinity.
    const std::vector<double> ordered{negative_nan, -kInf, -1.0, -0.0, 0.0, 1.0, kInf, kNaN};
    // Both sorts (at most 20 samples, and more) give the same total order.
    for (size_t copies : {1u, 3u}) {
        std::vector<double> samples;
        // Each copy goes in reversed, so the input starts out opposite to the expected order
        // before the shuffle mixes it.
        for (size_t i = 0; i < copies; ++i) samples.insert(samples.end(), ordered.rbegin(), ordered.rend());
        std::mt19937 random(11);
        std::shuffle(samples.begin(), samples.end(), random);
        // Summarizing sorts `samples` in place, so the loop below reads the sorted order straight
        // from it.
        Summary summary = summarize(samples);
        // Sorting must neither drop nor duplicate values, NaNs included.
        ASSERT_EQ(samples.size(), ordered.size() * copies);
        for (size_t i = 0; i < samples.size(); ++i) {
            // Compared as bits, because == says NaN differs from itself and that -0.0 equals +0.0.
            // Each value appears `copies` times in a row: with 3 copies, position 7 maps to
            // ordered[2], which is -1.0.
            EXPECT_EQ(std::bit_cast<uint64_t>(samples[i]), std::bit_cast<uint64_t>(ordered[i / copies]))
                << "position " << i << " of " << samples.size();
        }
        // The maximum is the last value in the total order, the positive NaN.
        EXPECT_TRUE(std::isnan(summary.max) && !std::signbit(summary.max));
        // The mean is NaN because NaNs and both infinities enter the sum.
        EXPECT_TRUE(std::isnan(summary.mean));
    }

    // The sum starts at -0.0, so negative zeros alone average to -0.0, and a +0.0 makes it +0.0.
    std::vector<double> negative_zeros{-0.0, -0.0};
    // -0.0 plus -0.0 plus -0.0 stays -0.0, and -0.0 divided by 2 is still -0.0.
    EXPECT_TRUE(std::signbit(summarize(negative_zeros).mean));
    std::vector<double> mixed_zeros{0.0, -0.0};
    // -0.0 + 0.0 is +0.0, so the mean loses the sign while the sorted order keeps -0.0 first.
    Summary mixed = summarize(mixed_zeros);
    EXPECT_FALSE(std::signbit(mixed.mean));
    EXPECT_TRUE(std::signbit(mixed.p50));  // -0.0 sorts first
    // +0.0 sorts after -0.0, so it is the maximum.
    EXPECT_FALSE(std::signbit(mixed.max));
}

// Two frames' GPU records; labels recorded "b" before "a", with a quote and a backslash in one and
// a byte above 0x7F in another (it sorts last when bytes compare unsigned).
GpuRecords sample_gpu_results(size_t frames = 2) {
    // The two numbers after each frame's passes are that frame's busy and span times: the busy
    // figures 0.75 and 2.0 average to the 1.375 expected below, and the spans 1.0 and 2.5 average
    // to 1.75.
    GpuRecords records;
    const PassTime first[] = {{"b", 0.5}, {"a", 0.25}};
    // The first label starts with a byte above 0x7F, so it sorts after every ASCII label when
    // bytes compare unsigned.
    const PassTime second[] = {{"\xc3\xa9", 1.5}, {"a", 0.5}, {"q\"\\", 0.25}};
    records.append(first, 0.75, 1.0);
    // With `frames` of 1 only the first frame is recorded, which leaves just passes "a" and "b".
    if (frames > 1) records.append(second, 2.0, 2.5);
    return records;
}

// "a" appears in both frames (0.25 and 0.5): mean 0.375, and p50 is rank ceil(0.5·2) = 1, the
// 0.25.
TEST(SummarizePasses, LabelsInByteOrderAndKnownAcrossReports) {
    auto stats = create_statistics();
    stats->gpu_results = sample_gpu_results();
    PassSummaries first = summarize_passes(*stats);
    EXPECT_EQ(first.busy, (Summary{.mean = 1.375, .count = 2, .max = 2, .p50 = 0.75, .p95 = 2, .p99 = 2}));
    EXPECT_EQ(first.span, (Summary{.mean = 1.75, .count = 2, .max = 2.5, .p50 = 1, .p95 = 2.5, .p99 = 2.5}));
    ASSERT_EQ(first.passes.size(), 4u);
    // The labels come back in byte order, 'a' 0x61, 'b' 0x62, 'q' 0x71, then the label led by
    // 0xC3, whatever order they were recorded in.
    EXPECT_EQ(first.passes[0].first, "a");
    EXPECT_EQ(first.passes[0].second,
              (Summary{.mean = 0.375, .count = 2, .max = 0.5, .p50 = 0.25, .p95 = 0.5, .p99 = 0.5}));
    EXPECT_EQ(first.passes[1].first, "b");
    EXPECT_EQ(first.passes[2].first, "q\"\\");
    EXPECT_EQ(first.passes[3].first, "\xc3\xa9");

    // A later report without "b" leaves it out; the others count only the new samples.
    stats->gpu_results.clear();
    const PassTime only_a[] = {{"a", 4.0}};
    stats->gpu_results.append(only_a, 4.0, 4.0);
    PassSummaries second = summarize_passes(*stats);
    ASSERT_EQ(second.passes.size(), 1u);
    EXPECT_EQ(second.passes[0].first, "a");
    EXPECT_EQ(second.passes[0].second.count, 1u);
    // The busy summary, too, covers only the single new frame.
    EXPECT_EQ(second.busy.mean, 4.0);
}

// Intervals come from consecutive timestamps, so n frames yield n − 1 intervals: the two frames 16
// ms apart give one interval of 16.0.
TEST(RecordFrame, IntervalsFromTheSecondFrameOn) {
    auto stats = create_statistics();
    // Space for the series is reserved when the statistics are created, before any frame.
    EXPECT_GE(stats->cpu_ms.capacity(), kSeriesCapacity);
    const auto t0 = StatsClock::time_point{} + 1h;
    record_frame(*stats, 1.0, 0.5, t0);
    record_frame(*stats, 2.0, 0.25, t0 + 16ms);
    EXPECT_EQ(stats->cpu_ms, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(stats->acquire_ms, (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(stats->interval_ms, (std::vector<double>{16.0}));
}

TEST(WindowReport, AtMostOnceASecondThenTheSeriesStartAfresh) {
    auto stats = create_statistics();
    const auto t0 = StatsClock::time_point{} + 1h;
    record_frame(*stats, 1.0, 0.5, t0);
    record_frame(*stats, 2.0, 0.5, t0 + 10ms);
    record_frame(*stats, 3.0, 0.5, t0 + 30ms);
    stats->gpu_results = sample_gpu_results(1);

    // The 999 ms call below stays just short of the second.
    EXPECT_FALSE(window_report_line(*stats, t0));  // the first call only starts the clock
    EXPECT_FALSE(window_report_line(*stats, t0 + 999ms));
    // Exactly one second after the first call is enough, so the limit counts as reached. Intervals
    // 10 and 20 ms give present 15.00 with p95 20.00; cpu 1, 2, 3 gives a mean of 2.00 and p95
    // rank ceil(2.85) = 3, the 3.00.
    std::optional<std::string_view> line = window_report_line(*stats, t0 + 1s);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line,
              "[stats] 3 frames | cpu 2.00 ms (p95 3.00) | acquire 0.50 ms | gpu 0.75 ms (p95 0.75, span 1.00) | "
              "present 15.00 ms (p95 20.00)\n        passes: a 0.25 b 0.50");
    // A report empties every series, the GPU frames included.
    EXPECT_TRUE(stats->cpu_ms.empty() && stats->interval_ms.empty() && stats->gpu_results.frames.empty());
    // Emptying keeps the reserved capacity.
    EXPECT_GE(stats->cpu_ms.capacity(), kSeriesCapacity);

    // The second counts from the last report; with no GPU samples the gpu and passes parts go.
    EXPECT_FALSE(window_report_line(*stats, t0 + 1999ms));
    // The second report comes one second after the first; without samples, frames are 0 and every
    // figure reads 0.00.
    line = window_report_line(*stats, t0 + 2s);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "[stats] 0 frames | cpu 0.00 ms (p95 0.00) | acquire 0.00 ms | present 0.00 ms (p95 0.00)");
}

TEST(WindowReport, SceneReportEndsTheFirstLine) {
    // After the present figures and before the passes line, so readers of either still find them;
    // it stays until the application reports again.
    auto stats = create_statistics();
    const auto t0 = StatsClock::time_point{} + 1h;
    // The render scale 0.7225 prints with two decimals as 0.72.
    stats->scene = SceneReport{.width = 706, .height = 441, .render_scale = 0.7225f};
    record_frame(*stats, 1.0, 0.5, t0);
    // One interval of 100 ms, so present reads 100.00, and its p95 is that same value.
    record_frame(*stats, 3.0, 0.5, t0 + 100ms);
    stats->gpu_results = sample_gpu_results(1);
    EXPECT_FALSE(window_report_line(*stats, t0));
    std::optional<std::string_view> line = window_report_line(*stats, t0 + 1s);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line,
              "[stats] 2 frames | cpu 2.00 ms (p95 3.00) | acquire 0.50 ms | gpu 0.75 ms (p95 0.75, span 1.00) | "
              "present 100.00 ms (p95 100.00) | scene 706x441 (render scale 0.72)\n        passes: a 0.25 b 0.50");
    // The series were reset by the first report, but the scene part is still written.
    line = window_report_line(*stats, t0 + 2s);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->ends_with(" | present 0.00 ms (p95 0.00) | scene 706x441 (render scale 0.72)")) << *line;
}

// 10 ms for 4 frames is 2.5 ms a frame, or 1000 / 2.5 = 400 frames a second, as the throughput
// lines expect.
BenchFigures sample_figures() {
    return {.frames = 4, .warmup = 2, .width = 1440, .height = 900, .scale = 0.125f, .total_ms = 10.0};
}

std::unique_ptr<Statistics> sample_bench_stats() {
    auto stats = create_statistics();
    // Pushed out of order, 4, 1, 3, 2: mean 2.5, p50 rank ceil(2.0) = 2, the 2.0, and p95 rank
    // ceil(3.8) = 4, the 4.0.
    for (double ms : {4.0, 1.0, 3.0, 2.0}) stats->cpu_ms.push_back(ms);
    stats->gpu_results = sample_gpu_results();
    return stats;
}

// Passes are listed in byte order with their labels written raw, the quote and the backslash
// unescaped.
TEST(BenchReport, LinesWithGpuTimes) {
    auto stats = sample_bench_stats();
    EXPECT_EQ(bench_report_lines(summarize_bench(*stats), sample_figures()),
              "[bench] 4 frames measured after 2 warm-up frames\n"
              "[bench] cpu (update + encode + submit): avg 2.500 ms, p50 2.000, p95 4.000, p99 4.000, max 4.000\n"
              "[bench] gpu busy (union of timed passes): avg 1.375 ms, p50 0.750, p95 2.000, p99 2.000, max 2.000\n"
              "[bench] gpu span (first pass start to last pass end): avg 1.750 ms, p50 1.000, p95 2.500, p99 2.500, "
              "max 2.500\n"
              "[bench]   a: avg 0.375 ms, p50 0.250, p95 0.500, p99 0.500, max 0.500\n"
              "[bench]   b: avg 0.500 ms, p50 0.500, p95 0.500, p99 0.500, max 0.500\n"
              "[bench]   q\"\\: avg 0.250 ms, p50 0.250, p95 0.250, p99 0.250, max 0.250\n"
              "[bench]   \xc3\xa9: avg 1.500 ms, p50 1.500, p95 1.500, p99 1.500, max 1.500\n"
              "[bench] throughput: 2.500 ms a frame (400 frames a second, 2 frames in flight)\n");
}

TEST(BenchReport, JsonLayout) {
    auto stats = sample_bench_stats();
    // No allocations are recorded in these statistics, so all three allocation summaries come out
    // as this all-zero object.
    const std::string zero = R"({"average": 0.0000, "maximum": 0.0000, "p50": 0.0000, "p95": 0.0000, "p99": 0.0000})";
    // Numbers carry four decimals; in the pass keys the quote and the backslash are escaped for
    // JSON, and bytes above 0x7F are written as they are.
    EXPECT_EQ(
        bench_report_json(summarize_bench(*stats), sample_figures()),
        "{\n"
        "  \"frames\": 4,\n"
        "  \"width\": 1440,\n"
        "  \"height\": 900,\n"
        "  \"scale\": 0.125,\n"
        "  \"cpu\": {\"average\": 2.5000, \"maximum\": 4.0000, \"p50\": 2.0000, \"p95\": 4.0000, \"p99\": 4.0000},\n"
        "  \"gpu\": {\"average\": 1.3750, \"maximum\": 2.0000, \"p50\": 0.7500, \"p95\": 2.0000, \"p99\": 2.0000},\n"
        "  \"span\": {\"average\": 1.7500, \"maximum\": 2.5000, \"p50\": 1.0000, \"p95\": 2.5000, \"p99\": 2.5000},\n"
        "  \"allocations\": " +
            zero +
            ",\n"
            "  \"update_allocations\": " +
            zero +
            ",\n"
            "  \"render_allocations\": " +
            zero +
            ",\n"
            "  \"throughput\": 2.5000,\n"
            "  \"passes\": {\n"
            "    \"a\": {\"average\": 0.3750, \"maximum\": 0.5000, \"p50\": 0.2500, \"p95\": 0.5000, \"p99\": 0.5000},\n"
            "    \"b\": {\"average\": 0.5000, \"maximum\": 0.5000, \"p50\": 0.5000, \"p95\": 0.5000, \"p99\": 0.5000},\n"
            "    \"q\\\"\\\\\": {\"average\": 0.2500, \"maximum\": 0.2500, \"p50\": 0.2500, \"p95\": 0.2500, \"p99\": 0.2500},\n"
            "    \"\xc3\xa9\": {\"average\": 1.5000, \"maximum\": 1.5000, \"p50\": 1.5000, \"p95\": 1.5000, \"p99\": 1.5000}\n"
            "  }\n"
            "}\n");
}

TEST(BenchReport, SceneReportIsTheLastLineAndMember) {
    auto stats = sample_bench_stats();
    // The render scale is written with three decimals in the text and in its short form in JSON.
    stats->scene = SceneReport{.width = 224, .height = 140, .render_scale = 0.85f};
    const BenchSummaries summaries = summarize_bench(*stats);
    const std::string lines = bench_report_lines(summaries, sample_figures());
    EXPECT_TRUE(lines.ends_with("[bench] throughput: 2.500 ms a frame (400 frames a second, 2 frames in flight)\n"
                                "[bench] scene: 224x140 (render scale 0.850)\n"))
        << lines;
    const std::string json = bench_report_json(summaries, sample_figures());
    // In JSON the scene follows the passes object, which therefore gains a trailing comma.
    EXPECT_TRUE(json.ends_with("\"p99\": 1.5000}\n"
                               "  },\n"
                               "  \"scene\": {\"width\": 224, \"height\": 140, \"render_scale\": 0.85}\n"
                               "}\n"))
        << json;
}

// 1.5 ms for 3 frames is 0.5 ms a frame, 2000 frames a second; with no GPU records the text says
// so, while the JSON keeps a zero gpu summary and an empty passes object.
TEST(BenchReport, WithoutGpuTimes) {
    auto stats = create_statistics();
    stats->cpu_ms = {1.0};
    const BenchSummaries summaries = summarize_bench(*stats);
    const BenchFigures figures{.frames = 3, .warmup = 0, .width = 160, .height = 100, .scale = 1, .total_ms = 1.5};
    const std::string lines = bench_report_lines(summaries, figures);
    EXPECT_NE(lines.find("\n[bench] gpu: no timestamps (the adapter lacks TIMESTAMP_QUERY or no pass asked for one)\n"
                         "[bench] throughput: 0.500 ms a frame (2000 frames a second, 2 frames in flight)\n"),
              std::string::npos)
        << lines;
    const std::string json = bench_report_json(summaries, figures);
    EXPECT_NE(json.find("  \"gpu\": {\"average\": 0.0000, \"maximum\": 0.0000, \"p50\": 0.0000, \"p95\": 0.0000, "
                        "\"p99\": 0.0000},\n"),
              std::string::npos);
    EXPECT_TRUE(json.ends_with("  \"throughput\": 0.5000,\n  \"passes\": {\n  }\n}\n")) << json;
}

TEST(BenchReport, NothingMeasuredIsZerosNotInfinities) {
    // `--bench 0`: no samples, no frames, a little wall time. Every figure that has no frames to
    // average over is 0, like the empty summaries; the layout is the usual one.
    auto stats = create_statistics();
    const BenchSummaries summaries = summarize_bench(*stats);
    // Both a small and a zero wall time give zeros, because with no frames there is nothing to
    // divide the time by.
    for (double total_ms : {0.25, 0.0}) {
        SCOPED_TRACE(total_ms);
        const BenchFigures figures{.frames = 0, .warmup = 3, .width = 8, .height = 8, .scale = 1, .total_ms = total_ms};
        EXPECT_EQ(bench_report_lines(summaries, figures),
                  "[bench] 0 frames measured after 3 warm-up frames\n"
                  "[bench] cpu (update + encode + submit): avg 0.000 ms, p50 0.000, p95 0.000, p99 0.000, max 0.000\n"
                  "[bench] gpu: no timestamps (the adapter lacks TIMESTAMP_QUERY or no pass asked for one)\n"
                  "[bench] throughput: 0.000 ms a frame (0 frames a second, 2 frames in flight)\n");
        const std::string json = bench_report_json(summaries, figures);
        EXPECT_TRUE(json.starts_with("{\n  \"frames\": 0,\n  \"width\": 8,\n")) << json;
        EXPECT_TRUE(json.ends_with("  \"throughput\": 0.0000,\n  \"passes\": {\n  }\n}\n")) << json;
    }
    // Frames but no measurable time: no rate can be given either.
    const BenchFigures instant{.frames = 2, .warmup = 0, .width = 8, .height = 8, .scale = 1, .total_ms = 0};
    // Two frames in zero time would give an infinite rate; 0 is reported instead.
    EXPECT_TRUE(bench_report_lines(summaries, instant)
                    .ends_with("[bench] throughput: 0.000 ms a frame (0 frames a second, 2 frames in flight)\n"));
}

TEST(BenchReport, JsonNeverHoldsANonFiniteNumber) {
    // JSON has no infinity or NaN: whatever slips through to the writer becomes null, and the
    // layout stays put.
    auto stats = create_statistics();
    // The positive NaN sorts after 1.0, so the two-sample p50, rank 1, is 1.0, while p95, p99, the
    // maximum and the mean are NaN.
    stats->cpu_ms = {kNaN, 1.0};
    const PassTime broken[] = {{"a", -kInf}};
    // The busy time is infinite and the one pass is negative infinity, so every gpu and pass
    // figure is non-finite; the span of 2.0 stays an ordinary number.
    stats->gpu_results.append(broken, kInf, 2.0);
    const BenchFigures figures{
        .frames = 2, .warmup = 0, .width = float(kInf), .height = float(-kInf), .scale = float(kNaN), .total_ms = kNaN};
    const std::string json = bench_report_json(summarize_bench(*stats), figures);
    EXPECT_EQ(
        json,
        "{\n"
        "  \"frames\": 2,\n"
        "  \"width\": null,\n"
        "  \"height\": null,\n"
        "  \"scale\": null,\n"
        "  \"cpu\": {\"average\": null, \"maximum\": null, \"p50\": 1.0000, \"p95\": null, \"p99\": null},\n"
        "  \"gpu\": {\"average\": null, \"maximum\": null, \"p50\": null, \"p95\": null, \"p99\": null},\n"
        "  \"span\": {\"average\": 2.0000, \"maximum\": 2.0000, \"p50\": 2.0000, \"p95\": 2.0000, \"p99\": 2.0000},\n"
        "  \"allocations\": {\"average\": 0.0000, \"maximum\": 0.0000, \"p50\": 0.0000, \"p95\": 0.0000, \"p99\": 0.0000},\n"
        "  \"update_allocations\": {\"average\": 0.0000, \"maximum\": 0.0000, \"p50\": 0.0000, \"p95\": 0.0000, \"p99\": 0.0000},\n"
        "  \"render_allocations\": {\"average\": 0.0000, \"maximum\": 0.0000, \"p50\": 0.0000, \"p95\": 0.0000, \"p99\": 0.0000},\n"
        "  \"throughput\": null,\n"
        "  \"passes\": {\n"
        "    \"a\": {\"average\": null, \"maximum\": null, \"p50\": null, \"p95\": null, \"p99\": null}\n"
        "  }\n"
        "}\n");
}

TEST(WriteTextFile, TruncatesAndReportsFailures) {
    namespace fs = std::filesystem;
    // The process id in the folder name keeps runs in parallel processes apart.
    const fs::path dir = fs::temp_directory_path() / ("orvane-stats-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "r.json").string();
    ASSERT_TRUE(write_text_file(path, "a longer first text").ok());
    // The second, shorter text must replace the first entirely, not overwrite only its beginning.
    ASSERT_TRUE(write_text_file(path, "short").ok());
    std::stringstream read;
    read << std::ifstream(path).rdbuf();
    EXPECT_EQ(read.str(), "short");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // umask can only be read by setting it, so it is set to 0 and put straight back; the file must
    // have 0666 minus those bits.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

    // Missing folders are made; a folder that is really a file fails with the path in the message.
    EXPECT_TRUE(write_text_file((dir / "new/folder/r.json").string(), "x").ok());
    // A path leading through a regular file cannot be created, and the error has to name it.
    Status blocked = write_text_file((dir / "r.json/inner.json").string(), "x");
    ASSERT_FALSE(blocked.ok());
    EXPECT_NE(blocked.error().find("r.json"), std::string::npos) << blocked.error();
    // Cleanup only runs if the earlier assertions passed.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orvane
