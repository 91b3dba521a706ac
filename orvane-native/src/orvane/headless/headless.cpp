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
#include "orvane/film/audio_track.h"
#include "orvane/frame/frame_step.h"
#include "orvane/frame/host_state.h"
#include "orvane/gpu/context.h"
#include "orvane/headless/frame_sink.h"
#include "orvane/output/offscreen_output.h"
#include "orvane/headless/progress.h"
#include "orvane/stats/stats.h"
#include "orvane/timer/timer.h"

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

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

    // The sound a capture or film follows, decoded whole before any GPU work; its length is the
    // run's unless --at says otherwise.
    std::optional<AudioTrack> track;
    CaptureMode capture_to_track;
    RecordMode record_to_track;
    if (args.audio_file && (capture || record)) {
        Result<AudioTrack> decoded = decode_track(*args.audio_file);
        if (!decoded) exit_with_diagnostic("the sound file " + *args.audio_file + " " + decoded.error());
        track = std::move(decoded).value();
        if (!args.at_given && capture) {
            capture_to_track = *capture;
            capture_to_track.at = track->duration();
            capture = &capture_to_track;
        }
        if (!args.at_given && record) {
            record_to_track = *record;
            record_to_track.at = track->duration();
            record = &record_to_track;
        }
    }

    const FramePlan plan = capture  ? capture_plan(*capture, args)
                           : record ? film_plan(*record, args, descriptor.build_version,
                                                track ? std::string_view(track->identity) : std::string_view())
                                    : bench_plan(*bench, args);

    Result<std::unique_ptr<GpuContext>> created = create_gpu(descriptor.gpu, nullptr, frame_gpu_options(args));
    if (!created) exit_with_diagnostic("no GPU: " + created.error());
    std::unique_ptr<GpuContext> gpu = std::move(created).value();

    // The size asked for in logical units at the scale asked for; no adapter lowers the cap.
    const OutputShape shape{.logical_width = args.size[0], .logical_height = args.size[1], .scale = args.scale};
    Result<std::unique_ptr<OffscreenOutput>> made =
        OffscreenOutput::create(*gpu, shape, viewport_rule(descriptor, WGPUAdapterType_Unknown));
    if (!made) exit_with_diagnostic(made.error());
    std::unique_ptr<OffscreenOutput> offscreen = std::move(made).value();
    Output* const outputs[] = {offscreen.get()};

    std::unique_ptr<HostState> state =
        build_host_state(descriptor, args, std::move(gpu), offscreen->viewport(), nullptr, create, /*headless=*/true);
    if (track) state->audio->set_track(mono_mix(*track), kTrackRate);
    print_start_line(*state->gpu, offscreen->describe(),
                     {.host = StartFacts::Host::Headless,
                      .run_name = plan.name,
                      .size = args.size,
                      .frames = plan.run_frames,
                      .fps = args.fps});

    ProgressLine progress(plan.name, plan.rendered(), stderr_is_terminal());
    HeadlessRun run{
        .state = *state, .target = offscreen->texture(), .progress = progress, .track = track ? &*track : nullptr};
    std::unique_ptr<FrameSink> sink = capture  ? capture_sink(*capture, run)
                                      : record ? film_sink(*record, plan, run)
                                               : bench_sink(*bench, run);
    offscreen->set_sink(sink.get());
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
        const double t = static_cast<double>(i) / args.fps;
        if (auto position = scripted_pointer(args, i, plan.run_frames, t, state->viewport)) {
            pointer_move(state->input, (*position)[0], (*position)[1], t);
        }
        if (i == 0 && args.press) button(state->input, PointerButton::Left, true, t);

        offscreen->set_frame_index(i);
        const FrameClock clock{.time = t,
                               .delta = i == 0 ? 0.0f : static_cast<float>(1.0 / args.fps),
                               .started = Clock::now(),
                               .render = i == 0 || i >= plan.render_from,
                               .measured = measuring};
        const FrameOutcome frame = step_frame(*state, outputs, clock, StatsCadence::AtTheEnd);
        if (!frame.rendered) continue;
        if (frame.produced) in_flight.push(*state->gpu);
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
    offscreen->set_sink(nullptr);
    state.reset();
}

}  // namespace orvane
