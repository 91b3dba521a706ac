// The film: frames stream from a ring of readback buffers to the film writer, the one before the
// newest written while the GPU renders the newest. A slice or part renders a short run-in before its
// first frame and steps the scene without drawing before that; a video records which run and frames
// it holds, and a part already recorded whole is not rendered again.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "orvane/core/fatal.h"
#include "orvane/film/film_run.h"
#include "orvane/film/join.h"
#include "orvane/film/record.h"
#include "orvane/gpu/readback.h"
#include "orvane/headless/frame_sink.h"

namespace orvane {

namespace {

// Frames a slice renders before its first one, so that the temporal history has settled by then:
// every marched pixel phase has come round four times and the history blend has converged. Measured
// against the whole run at 160x100, the slice's first frame differs by a mean of 2.5/255 with no
// run-in, 0.54 after 4 frames, 0.15 after 8 and 0.012 after 16.
constexpr uint64_t kSliceRunIn = 16;

// The frames a record writes: its part, its slice (cut at the run's end) or the whole run.
FrameSlice film_range(const RecordMode& record, uint64_t frames) {
    if (record.part) return part_frames(*record.part, frames);
    if (record.slice) return {.first = record.slice->first, .end = std::min(record.slice->end, frames)};
    return {.first = 0, .end = frames};
}

// Whether the video at `path` holds exactly `part`: its tags say so and it has every frame.
bool holds_whole(const std::string& path, const FilmPart& part) {
    std::error_code error;
    Result<FilmPlan> plan = plan_film(path, std::filesystem::is_directory(path, error));
    if (!plan || !std::holds_alternative<VideoPlan>(*plan) || !std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    Result<PartFile> file = read_film_part(path, true);
    return file && file->part == part && file->frames == part.end - part.first;
}

class FilmSink final : public FrameSink {
public:
    FilmSink(const RecordMode& record, uint64_t first, Film film, HeadlessRun& run)
        : record_(record), first_(first), film_(std::move(film)), run_(run), ring_("orvane-film", 2) {}

    void on_drawn(WGPUCommandEncoder encoder, uint64_t index) override {
        if (index < first_) return;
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
        // A video part or slice with frames missing would only be refused by the join, its tags
        // naming frames it doesn't hold: nothing is saved, and the next run renders it whole.
        if (film_.is_video() && (record_.part || record_.slice)) {
            film_.abort();
            return "; a part is kept only whole, so nothing was saved";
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
    uint64_t first_;  // frames before it are the run-in, or stepped only
    Film film_;
    HeadlessRun& run_;
    ReadbackRing ring_;
};

}  // namespace

FramePlan film_plan(const RecordMode& record, const Args& args, std::string_view build, std::string_view sound) {
    const uint64_t frames = capture_frame_count(record.at, args.fps);
    const FrameSlice range = film_range(record, frames);
    // A part, unlike a slice, is asked for by index: a farm of more parts than frames is no mistake.
    if (record.part && range.first >= range.end) {
        std::printf("[record] part %u/%u holds none of the run's %llu frames: nothing to write\n", record.part->index,
                    record.part->count, static_cast<unsigned long long>(frames));
        std::fflush(stdout);
        std::exit(0);
    }
    // A film that can't be written ends the run before any GPU work.
    if (range.first >= range.end) {
        exit_with_diagnostic("the slice " + std::to_string(record.slice->first) + ":" +
                             std::to_string(record.slice->end) + " holds none of the run's " +
                             std::to_string(frames) + " frames");
    }
    // A retried or re-run part renders only when its film isn't already there whole.
    if (record.part &&
        holds_whole(record.path, {.run = film_run(args, frames, build, sound), .first = range.first, .end = range.end})) {
        std::printf("[record] %s, %llu frames, already there\n", record.path.c_str(),
                    static_cast<unsigned long long>(range.end - range.first));
        std::fflush(stdout);
        std::exit(0);
    }
    if (Status writable = check_film_path(record.path); !writable) {
        exit_with_diagnostic("the film didn't save: " + writable.error());
    }
    return {
        .name = "record",
        .run_frames = frames,
        .end = range.end,
        .render_from = range.first > kSliceRunIn ? range.first - kSliceRunIn : 0,
    };
}

std::unique_ptr<FrameSink> film_sink(const RecordMode& record, const FramePlan& plan, HeadlessRun& run) {
    const HostState& state = run.state;
    const FrameSlice range = film_range(record, plan.run_frames);
    const FilmPart part{
        .run = film_run(state.args, plan.run_frames, state.descriptor.build_version,
                        run.track ? std::string_view(run.track->identity) : std::string_view()),
        .first = range.first,
        .end = range.end,
    };
    // The run's samples at each frame's time: the same rounding in every part, so parts meet exactly.
    auto sample_at = [&](uint64_t frame) {
        return static_cast<uint64_t>(std::llround(static_cast<double>(frame) * kTrackRate / state.args.fps));
    };
    std::optional<FilmSound> sound;
    if (run.track) {
        sound = FilmSound{.samples = run.track->samples,
                          .first = sample_at(range.first),
                          .end = sample_at(range.end),
                          .run_end = sample_at(plan.run_frames)};
    }
    Result<Film> opened = Film::open(record.path, state.viewport.width, state.viewport.height, state.args.fps,
                                     film_tags(part), sound ? &*sound : nullptr);
    if (!opened) exit_with_diagnostic("the film didn't save: " + opened.error());
    return std::make_unique<FilmSink>(record, range.first, std::move(opened).value(), run);
}

}  // namespace orvane
