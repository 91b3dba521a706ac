// The film: frames stream from a ring of readback buffers to the film writer, the one before the
// newest written while the GPU renders the newest. A slice renders a short run-in before its first
// frame and steps the scene without drawing before that.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "orvane/core/fatal.h"
#include "orvane/gpu/readback.h"
#include "orvane/headless/frame_sink.h"
#include "orvane/headless/headless.h"
#include "orvane/headless/record.h"

namespace orvane {

namespace {

// Frames a slice renders before its first one, so that the temporal history has settled by then:
// every marched pixel phase has come round four times and the history blend has converged. Measured
// against the whole run at 160x100, the slice's first frame differs by a mean of 2.5/255 with no
// run-in, 0.54 after 4 frames, 0.15 after 8 and 0.012 after 16.
constexpr uint64_t kSliceRunIn = 16;

// The first frame a record writes: frames before it are rendered (the run-in) or stepped only.
uint64_t first_written(const RecordMode& record) { return record.slice ? record.slice->first : 0; }

class FilmSink final : public FrameSink {
public:
    FilmSink(const RecordMode& record, Film film, HeadlessRun& run)
        : record_(record), film_(std::move(film)), run_(run), ring_("orvane-film", 2) {}

    void on_drawn(WGPUCommandEncoder encoder, uint64_t index) override {
        if (index < first_written(record_)) return;
        const Viewport& viewport = run_.state.viewport;
        ring_.record_copy(*run_.state.gpu, encoder, run_.target, viewport.width, viewport.height, index);
    }

    void on_submitted() override {
        ring_.start_map();
        while (ring_.pending() >= 2) write_oldest();
    }

    std::string on_interrupt() override {
        drain();
        if (film_.written() == 0) {
            film_.abort();
            return "; no frame was written";
        }
        // What was rendered is kept: the video is closed so that it plays.
        Status finished = film_.finish();
        return finished ? "; " + record_.path + " holds the " + std::to_string(film_.written()) + " frames written"
                        : "; the film didn't save: " + finished.error();
    }

    void finish(double) override {
        drain();
        if (Status finished = film_.finish(); !finished)
            exit_with_diagnostic("the film didn't save: " + finished.error());
        std::printf("[record] %s, %llu frames\n", record_.path.c_str(),
                    static_cast<unsigned long long>(film_.written()));
        std::fflush(stdout);
    }

private:
    void write_oldest() {
        std::optional<Result<ReadbackImage>> image = ring_.oldest(*run_.state.gpu, true);
        if (!image) {
            ring_.release_oldest();
            return;
        }
        Status written = image->ok() ? film_.write(image->value()) : Status(fail(image->error()));
        ring_.release_oldest();
        if (!written) {
            run_.progress.clear();
            film_.abort();
            exit_with_diagnostic("the film didn't save: " + written.error());
        }
    }
    void drain() {
        while (ring_.pending() > 0) write_oldest();
    }

    const RecordMode& record_;
    Film film_;
    HeadlessRun& run_;
    ReadbackRing ring_;
};

}  // namespace

FramePlan film_plan(const RecordMode& record, const Args& args) {
    const uint64_t frames = capture_frame_count(record.at, args.fps);
    FramePlan plan{.name = "record", .run_frames = frames, .end = frames};
    const uint64_t first = std::min(first_written(record), frames);
    if (record.slice) plan.end = std::min(record.slice->end, frames);
    plan.render_from = first > kSliceRunIn ? first - kSliceRunIn : 0;
    // A film that can't be written ends the run before any GPU work.
    if (first >= plan.end) {
        exit_with_diagnostic("the slice " + std::to_string(record.slice->first) + ":" +
                             std::to_string(record.slice->end) + " holds none of the run's " +
                             std::to_string(frames) + " frames");
    }
    if (Status writable = check_film_path(record.path); !writable) {
        exit_with_diagnostic("the film didn't save: " + writable.error());
    }
    return plan;
}

std::unique_ptr<FrameSink> film_sink(const RecordMode& record, const FramePlan&, HeadlessRun& run) {
    const Viewport& viewport = run.state.viewport;
    Result<Film> opened = Film::open(record.path, viewport.width, viewport.height, run.state.args.fps);
    if (!opened) exit_with_diagnostic("the film didn't save: " + opened.error());
    return std::make_unique<FilmSink>(record, std::move(opened).value(), run);
}

}  // namespace orvane
