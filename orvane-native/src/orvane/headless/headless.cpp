// The headless run: offscreen target, fixed frame clock, scripted pointer, readback and the
// capture, compare and bench reports, and films streamed from the frames as they come back.
#include "orvane/headless/headless.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "orvane/core/fatal.h"
#include "orvane/core/format.h"
#include "orvane/frame/host_state.h"
#include "orvane/gpu/context.h"
#include "orvane/gpu/readback.h"
#include "orvane/gpu/texture.h"
#include "orvane/headless/compare.h"
#include "orvane/headless/png_writer.h"
#include "orvane/headless/progress.h"
#include "orvane/headless/record.h"
#include "orvane/stats/stats.h"
#include "orvane/timer/timer.h"

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The offscreen texture every frame renders into; never presented.
class OffscreenTarget final : public FrameSource {
public:
    OffscreenTarget(const GpuContext& context, uint32_t target_width, uint32_t target_height)
        : gpu(context), width(target_width), height(target_height),
          target(create_texture(context, {
                                             .label = "orvane-offscreen",
                                             .usage = WGPUTextureUsage_CopySrc | WGPUTextureUsage_RenderAttachment,
                                             .format = gpu.surface_format,
                                             .width = width,
                                             .height = height,
                                         })) {}

    std::optional<FrameOutput> acquire() override { return FrameOutput{.view = target.view.get()}; }
    void finish(WGPUCommandEncoder encoder, const FrameOutput&) override {
        if (ring && copy_tag) {
            ring->record_copy(gpu, encoder, target.texture.get(), width, height, *copy_tag);
        }
    }

    const GpuContext& gpu;
    uint32_t width;
    uint32_t height;
    TextureWithView target;
    // A film's frame is copied into the ring after everything is drawn, tagged with its number.
    ReadbackRing* ring = nullptr;
    std::optional<uint64_t> copy_tag;
};

// Frames the GPU may still be working on while the CPU goes on: one future per submitted frame.
// A bench keeps up to two queued. A capture lets each frame finish before the next one starts, so
// whatever a frame reads back (the application's asynchronous maps) has settled by the next
// frame's device poll, and a run reads it back at the same frame every time.
class InFlight {
public:
    explicit InFlight(size_t ahead) : ahead_(std::min(ahead, kSlots - 1)) {}

    // Registers the frame just submitted, then waits for the oldest until at most `ahead` remain.
    void push(const GpuContext& gpu) {
        WGPUQueueWorkDoneCallbackInfo info{
            .mode = WGPUCallbackMode_WaitAnyOnly,
            .callback = [](WGPUQueueWorkDoneStatus, WGPUStringView, void*, void*) {},
        };
        futures_[(head_ + count_) % kSlots] = wgpuQueueOnSubmittedWorkDone(gpu.queue.get(), info);
        ++count_;
        while (count_ > ahead_) {
            wait_for(gpu, futures_[head_]);
            head_ = (head_ + 1) % kSlots;
            --count_;
        }
    }
    void clear() { head_ = count_ = 0; }

private:
    static constexpr size_t kSlots = 3;
    std::array<WGPUFuture, kSlots> futures_{};
    size_t ahead_;
    size_t head_ = 0;
    size_t count_ = 0;
};

void save_capture(RunnerState& state, OffscreenTarget& offscreen, const std::string& path) {
    const uint32_t width = state.viewport.width;
    const uint32_t height = state.viewport.height;
    Result<std::vector<uint8_t>> image = read_back_rgba(*state.gpu, offscreen.target.texture.get(), width, height);
    if (!image) exit_with_diagnostic("the capture didn't save: " + image.error());
    if (Status written = write_png(path, width, height, *image); !written) {
        exit_with_diagnostic("the capture didn't save: " + written.error());
    }
    std::printf("[capture] %s\n", path.c_str());
    std::fflush(stdout);
    if (state.args.compare) {
        run_compare(path, *state.args.compare, state.args.tolerance, width, height, *image);
    }
}

// Frames a slice renders before its first one, so that the temporal history has settled by then:
// every marched pixel phase has come round four times and the history blend has converged. Measured
// against the whole run at 160x100, the slice's first frame differs by a mean of 2.5/255 with no
// run-in, 0.54 after 4 frames, 0.15 after 8 and 0.012 after 16.
constexpr uint64_t kSliceRunIn = 16;

// The frames a record renders and writes.
struct FilmFrames {
    uint64_t first = 0;        // written from here
    uint64_t end = 0;          // up to here; the run stops here too
    uint64_t render_from = 0;  // rendered from here (frame 0 always renders: its pick decides a press)
};

FilmFrames film_frames(const RecordMode& record, uint64_t frame_count) {
    FilmFrames frames{.first = 0, .end = frame_count};
    if (record.slice) {
        frames.first = record.slice->first;
        frames.end = std::min(record.slice->end, frame_count);
    }
    frames.render_from = frames.first > kSliceRunIn ? frames.first - kSliceRunIn : 0;
    return frames;
}

[[noreturn]] void exit_interrupted(uint64_t done, uint64_t total, const std::string& film_note) {
    diagnostic("interrupted after " + std::to_string(done) + " of " + std::to_string(total) + " frames" + film_note);
    std::fflush(stdout);
    std::exit(130);
}

}  // namespace

uint64_t capture_frame_count(double at, double fps) {
    double frames = std::round(at * fps);
    if (!(frames >= 1.0)) return 1;  // also NaN
    if (frames >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(frames);
}

std::optional<std::array<float, 2>> scripted_pointer(const Args& args, uint64_t index, uint64_t frame_count,
                                                     double time, const Viewport& viewport) {
    if (args.move) {
        const auto& m = *args.move;
        float frac = static_cast<float>(index) / static_cast<float>(std::max<uint64_t>(frame_count, 2) - 1);
        return std::array<float, 2>{m[0] + (m[2] - m[0]) * frac, m[1] + (m[3] - m[1]) * frac};
    }
    if (args.orbit) {
        double theta = 0.8 * time;
        return std::array<float, 2>{static_cast<float>((std::cos(theta) * 0.25 + 0.5) * viewport.logical_width),
                                    static_cast<float>((std::sin(1.3 * theta) * 0.25 + 0.5) * viewport.logical_height)};
    }
    if (args.pointer) return *args.pointer;
    return std::nullopt;
}

void run_headless(const AppDescriptor& descriptor, const Args& args, AppFactory create) {
    const auto* capture = std::get_if<CaptureMode>(&args.mode);
    const auto* bench = std::get_if<BenchMode>(&args.mode);
    const auto* record = std::get_if<RecordMode>(&args.mode);
    catch_interrupt();

    // A film that can't be written ends the run before any GPU work.
    const uint64_t record_count = record ? capture_frame_count(record->at, args.fps) : 0;
    const FilmFrames film_span = record ? film_frames(*record, record_count) : FilmFrames{};
    if (record) {
        if (film_span.first >= film_span.end) {
            exit_with_diagnostic("the slice " + std::to_string(record->slice->first) + ":" +
                                 std::to_string(record->slice->end) + " holds none of the run's " +
                                 std::to_string(record_count) + " frames");
        }
        if (Status writable = check_film_path(record->path); !writable) {
            exit_with_diagnostic("the film didn't save: " + writable.error());
        }
    }

    Result<std::unique_ptr<GpuContext>> created =
        create_gpu(descriptor.gpu, nullptr,
                   {.exact_timestamps = gpu_timer_wanted(statistics_enabled(args), args.environment.gpu_timer_off)});
    if (!created) exit_with_diagnostic("no GPU: " + created.error());
    std::unique_ptr<GpuContext> gpu = std::move(created).value();

    Viewport viewport = compute_viewport(args.size[0], args.size[1], args.scale, descriptor);
    WGPULimits limits{};
    wgpuDeviceGetLimits(gpu->device.get(), &limits);
    if (viewport.width > limits.maxTextureDimension2D || viewport.height > limits.maxTextureDimension2D) {
        exit_with_diagnostic("the render size " + std::to_string(viewport.width) + "x" +
                             std::to_string(viewport.height) + " is larger than this GPU draws (" +
                             std::to_string(limits.maxTextureDimension2D) + " pixels a side at most)");
    }
    OffscreenTarget offscreen(*gpu, viewport.width, viewport.height);
    const uint64_t frame_count = capture  ? capture_frame_count(capture->at, args.fps)
                                 : record ? record_count
                                          : uint64_t{args.warmup} + bench->frames;
    const std::string adapter = gpu->adapter_name;
    const std::string backend(backend_name(gpu->backend));
    const std::string format(format_name(gpu->surface_format));

    std::unique_ptr<RunnerState> state =
        build_runner_state(descriptor, args, std::move(gpu), viewport, nullptr, create, /*headless=*/true);

    diagnostic(std::string(capture  ? "capture "
                           : record ? "record "
                                    : "bench ") +
               format_shortest(args.size[0]) + "x" + format_shortest(args.size[1]) + " at " +
               format_shortest(viewport.scale) + "x (" + std::to_string(viewport.width) + "x" +
               std::to_string(viewport.height) + "), " + std::to_string(frame_count) + " frames at " +
               format_shortest(args.fps) + " fps on " + adapter + " (" + backend + "), " + format);

    const bool press = args.press;
    InFlight in_flight(bench ? 2 : 0);

    // A film: frames stream from the ring to the writer, the one before the newest written while the
    // GPU renders the newest.
    std::optional<Film> film;
    std::optional<ReadbackRing> ring;
    if (record) {
        Result<Film> opened = Film::open(record->path, viewport.width, viewport.height, args.fps);
        if (!opened) exit_with_diagnostic("the film didn't save: " + opened.error());
        film.emplace(std::move(opened).value());
        ring.emplace("orvane-film", 2);
        offscreen.ring = &*ring;
    }
    const uint64_t last_frame = record ? film_span.end : frame_count;
    const uint64_t to_render =
        record ? (film_span.render_from > 0 ? 1 : 0) + film_span.end - film_span.render_from : frame_count;
    uint64_t rendered = 0;
    ProgressLine progress(capture ? "capture" : record ? "record" : "bench", to_render, stderr_is_terminal());
    progress.update(0);
    auto write_oldest = [&] {
        std::optional<Result<ReadbackImage>> image = ring->oldest(*state->gpu, true);
        if (!image) {
            ring->release_oldest();
            return;
        }
        Status written = image->ok() ? film->write(image->value()) : Status(fail(image->error()));
        ring->release_oldest();
        if (!written) {
            progress.clear();
            film->abort();
            exit_with_diagnostic("the film didn't save: " + written.error());
        }
    };
    auto measure_start = Clock::now();
    // The end of the warm-up: from here on frames are measured.
    auto start_measuring = [&] {
        wait_idle(*state->gpu);
        in_flight.clear();
        if (state->stats) {
            // Warm-up frames still waiting in the timer's slots would land among the measured ones.
            if (state->timer) {
                state->timer->wait_for_readbacks(*state->gpu);
                state->timer->collect(*state->gpu, state->stats->gpu_results);
            }
            clear_series(*state->stats);
        }
        measure_start = Clock::now();
    };
    uint64_t stopped_at = last_frame;
    for (uint64_t i = 0; i < last_frame; ++i) {
        if (interrupted()) {
            stopped_at = i;
            break;
        }
        if (bench && i == args.warmup) start_measuring();
        const auto frame_start = Clock::now();
        const double t = static_cast<double>(i) / args.fps;
        state->time = t;
        state->delta = i == 0 ? 0.0f : static_cast<float>(1.0 / args.fps);

        if (auto position = scripted_pointer(args, i, frame_count, t, state->viewport)) {
            pointer_move(state->input, (*position)[0], (*position)[1], t);
        }
        if (i == 0 && press) button(state->input, PointerButton::Left, true, t);

        const bool renders = !record || i == 0 || i >= film_span.render_from;
        prepare_frame(*state);
        state->render_skipped = !renders;
        run_update(*state);
        if (!renders) {
            // The overlay's uploads and the intro's start go on as if the frame had been drawn.
            state->overlay->prepare(state->gpu->queue.get());
            state->frame_rendered = true;
            continue;
        }
        offscreen.copy_tag = record && i >= film_span.first ? std::optional(i) : std::nullopt;
        RenderedFrame frame = render_step(*state, offscreen);
        if (frame.produced) {
            if (state->stats && (!bench || i >= args.warmup)) {
                record_frame(*state->stats, ms_since(frame_start), 0.0, Clock::now());
            }
            if (ring) {
                ring->start_map();
                while (ring->pending() >= 2) write_oldest();
            }
            in_flight.push(*state->gpu);
        }
        progress.update(++rendered);
    }
    if (ring) {
        while (ring->pending() > 0) write_oldest();
    }
    progress.clear();
    if (stopped_at < last_frame) {
        std::string note;
        if (film && film->written() == 0) {
            film->abort();
            note = "; no frame was written";
        } else if (film) {
            // What was rendered is kept: the video is closed so that it plays.
            Status finished = film->finish();
            note = finished ? "; " + record->path + " holds the " + std::to_string(film->written()) + " frames written"
                            : "; the film didn't save: " + finished.error();
        }
        exit_interrupted(stopped_at, last_frame, note);
    }
    // With no frame to measure the warm-up never ended inside the loop; its GPU times are not
    // measured ones.
    if (bench && bench->frames == 0) start_measuring();
    wait_idle(*state->gpu);
    const double total_ms = ms_since(measure_start);

    // The last timed frames are still in the timer's slots.
    if (state->timer && state->stats) {
        GpuTimer& timer = *state->timer;
        timer.end_frame();
        if (gpu::CommandBuffer resolve = timer.resolve(*state->gpu)) {
            WGPUCommandBuffer raw = resolve.get();
            wgpuQueueSubmit(state->gpu->queue.get(), 1, &raw);
        }
        timer.request_readbacks();
        wait_idle(*state->gpu);
        timer.wait_for_readbacks(*state->gpu);
        timer.collect(*state->gpu, state->stats->gpu_results);
    }

    if (capture) save_capture(*state, offscreen, capture->path);
    if (film) {
        if (Status finished = film->finish(); !finished)
            exit_with_diagnostic("the film didn't save: " + finished.error());
        std::printf("[record] %s, %llu frames\n", record->path.c_str(),
                    static_cast<unsigned long long>(film->written()));
        std::fflush(stdout);
    }
    if (bench && state->stats) {
        const BenchFigures figures{
            .frames = bench->frames,
            .warmup = args.warmup,
            .width = state->viewport.logical_width,
            .height = state->viewport.logical_height,
            .scale = state->viewport.scale,
            .total_ms = total_ms,
        };
        bench_report(*state->stats, figures, args.json);
    }
    state.reset();
}

}  // namespace orvane
