// The bench: a warm-up, then measured frames kept two ahead on the GPU, and the report of their
// times.
#include "orvane/headless/frame_sink.h"
#include "orvane/stats/stats.h"

namespace orvane {

namespace {

class BenchSink final : public FrameSink {
public:
    BenchSink(const BenchMode& bench, HeadlessRun& run) : bench_(bench), run_(run) {}

    // The measured time arrives from the caller and is reported as the total, together with the
    // bench's own frame count and the logical viewport size.
    void finish(double measured_ms) override {
        HostState& state = run_.state;
        // Without a stats collector there is nothing to report, so the bench ends silently.
        if (!state.stats) return;
        const BenchFigures figures{
            .frames = bench_.frames,
            .warmup = state.args.warmup,
            .width = state.viewport.logical_width,
            .height = state.viewport.logical_height,
            .scale = state.viewport.scale,
            .total_ms = measured_ms,
        };
        bench_report(*state.stats, figures, state.args.json);
    }

private:
    const BenchMode& bench_;
    HeadlessRun& run_;
};

}  // namespace

FramePlan bench_plan(const BenchMode& bench, const Args& args) {
    // Warm-up is widened to 64 bits before adding, so the sum cannot wrap in a narrower type; with
    // warmup 10 and 100 bench frames the run covers 110 frames and measurement starts at frame 10.
    const uint64_t frames = uint64_t{args.warmup} + bench.frames;
    // The ahead value of 2 is what keeps up to two frames queued on the GPU while the bench runs.
    return {.name = "bench", .run_frames = frames, .end = frames, .measure_from = args.warmup, .ahead = 2};
}

std::unique_ptr<FrameSink> bench_sink(const BenchMode& bench, HeadlessRun& run) {
    return std::make_unique<BenchSink>(bench, run);
}

}  // namespace orvane
