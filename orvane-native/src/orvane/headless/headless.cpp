// The headless run: offscreen target, fixed frame clock, scripted pointer, and the one frame loop
// that hands every drawn frame to the run's sink (capture, film or bench).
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
#include "orvane/gpu/texture.h"
#include "orvane/headless/frame_sink.h"
#include "orvane/headless/progress.h"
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
    OffscreenTarget(const GpuContext& gpu, uint32_t width, uint32_t height)
        : target(create_texture(gpu, {
                                         .label = "orvane-offscreen",
                                         .usage = WGPUTextureUsage_CopySrc | WGPUTextureUsage_RenderAttachment,
                                         .format = gpu.surface_format,
                                         .width = width,
                                         .height = height,
                                     })) {}

    std::optional<FrameOutput> acquire() override { return FrameOutput{.view = target.view.get()}; }
    void finish(WGPUCommandEncoder encoder, const FrameOutput&) override {
        if (sink) sink->on_drawn(encoder, index);
    }

    TextureWithView target;
    // The sink sees each frame after everything is drawn, with the frame's number.
    FrameSink* sink = nullptr;
    uint64_t index = 0;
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

[[noreturn]] void exit_interrupted(uint64_t done, uint64_t total, const std::string& film_note) {
    diagnostic("interrupted after " + std::to_string(done) + " of " + std::to_string(total) + " frames" + film_note);
    std::fflush(stdout);
    std::exit(130);
}

}  // namespace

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

    const FramePlan plan = capture  ? capture_plan(*capture, args)
                           : record ? film_plan(*record, args, descriptor.build_version)
                                    : bench_plan(*bench, args);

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
    const std::string adapter = gpu->adapter_name;
    const std::string backend(backend_name(gpu->backend));
    const std::string format(format_name(gpu->surface_format));

    std::unique_ptr<HostState> state =
        build_host_state(descriptor, args, std::move(gpu), viewport, nullptr, create, /*headless=*/true);

    diagnostic(plan.name + " " + format_shortest(args.size[0]) + "x" + format_shortest(args.size[1]) + " at " +
               format_shortest(viewport.scale) + "x (" + std::to_string(viewport.width) + "x" +
               std::to_string(viewport.height) + "), " + std::to_string(plan.run_frames) + " frames at " +
               format_shortest(args.fps) + " fps on " + adapter + " (" + backend + "), " + format);

    ProgressLine progress(plan.name, plan.rendered(), stderr_is_terminal());
    HeadlessRun run{.state = *state, .target = offscreen.target.texture.get(), .progress = progress};
    std::unique_ptr<FrameSink> sink = capture  ? capture_sink(*capture, run)
                                      : record ? film_sink(*record, plan, run)
                                               : bench_sink(*bench, run);
    offscreen.sink = sink.get();
    InFlight in_flight(plan.ahead);
    uint64_t rendered = 0;
    progress.update(0);

    auto measure_start = Clock::now();
    bool measuring = !plan.measure_from;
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
        measuring = true;
    };
    uint64_t stopped_at = plan.end;
    for (uint64_t i = 0; i < plan.end; ++i) {
        if (interrupted()) {
            stopped_at = i;
            break;
        }
        if (plan.measure_from && i == *plan.measure_from) start_measuring();
        const auto frame_start = Clock::now();
        const double t = static_cast<double>(i) / args.fps;
        state->time = t;
        state->delta = i == 0 ? 0.0f : static_cast<float>(1.0 / args.fps);

        if (auto position = scripted_pointer(args, i, plan.run_frames, t, state->viewport)) {
            pointer_move(state->input, (*position)[0], (*position)[1], t);
        }
        if (i == 0 && args.press) button(state->input, PointerButton::Left, true, t);

        const bool renders = i == 0 || i >= plan.render_from;
        prepare_frame(*state);
        state->render_skipped = !renders;
        run_update(*state);
        if (!renders) {
            // The overlay's uploads and the intro's start go on as if the frame had been drawn.
            state->overlay->prepare(state->gpu->queue.get());
            state->frame_rendered = true;
            continue;
        }
        offscreen.index = i;
        RenderedFrame frame = render_step(*state, offscreen);
        if (frame.produced) {
            if (state->stats && measuring) record_frame(*state->stats, ms_since(frame_start), 0.0, Clock::now());
            sink->on_submitted();
            in_flight.push(*state->gpu);
        }
        progress.update(++rendered);
    }
    if (stopped_at < plan.end) {
        const std::string note = sink->on_interrupt();
        progress.clear();
        exit_interrupted(stopped_at, plan.end, note);
    }
    progress.clear();
    // With no frame to measure the warm-up never ended inside the loop; its GPU times are not
    // measured ones.
    if (!measuring) start_measuring();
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

    sink->finish(total_ms);
    offscreen.sink = nullptr;
    state.reset();
}

}  // namespace orvane
