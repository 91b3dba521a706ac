// One frame for every host: the outputs drawn in turn, the presents, the statistics, the rebuild
// after a device loss and the start-up line of each kind of host.
#include "orvane/frame/frame_step.h"

#include <malloc.h>

#include <cstdio>
#include <utility>

#include "orvane/core/fatal.h"
#include "orvane/core/format.h"
#include "orvane/output/presenter.h"
#include "orvane/stats/stats.h"
#include "orvane/timer/timer.h"

namespace orvane {

namespace {

double ms_between(FrameClockPoint from, FrameClockPoint to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

GpuOptions frame_gpu_options(const Args& args) {
    return {.exact_timestamps = frame_timer_wanted(args)};
}

void use_output(HostState& state, const Output& output) {
    state.window_viewport = output.overlay_viewport();
    if (output.viewport() == state.viewport) return;
    state.viewport = output.viewport();
    // Between a device loss and a rebuild that succeeds there is no app: the next one is made at
    // this size.
    if (state.app) state.app->resize(*state.gpu, state.viewport);
}

FrameOutcome step_frame(HostState& state, std::span<Output* const> outputs, const FrameClock& clock,
                        StatsCadence cadence, const std::function<void()>& after_update) {
    state.time = clock.time;
    state.delta = clock.delta;
    if (!outputs.empty()) use_output(state, *outputs.front());
    prepare_frame(state);
    state.render_skipped = !clock.render;
    run_update(state);
    if (after_update) after_update();

    FrameOutcome outcome;
    if (!clock.render) {
        // The overlay's uploads and the intro's start go on as if the frame had been drawn.
        state.overlay->prepare(state.gpu->queue.get());
        state.frame_rendered = true;
        return outcome;
    }
    outcome.rendered = true;

    double acquire_wait_ms = 0;
    double present_ms = 0;
    bool missed = false;
    bool reported_apart = false;
    for (size_t index = 0; index < outputs.size(); ++index) {
        Output& output = *outputs[index];
        if (!output.due) continue;
        const FrameClockPoint began = std::chrono::steady_clock::now();
        use_output(state, output);
        RenderedFrame rendered = render_step(state, output, static_cast<uint32_t>(index));
        acquire_wait_ms += rendered.acquire_wait_ms;
        if (!rendered.produced) {
            missed = true;
            continue;
        }
        const FrameClockPoint presenting = std::chrono::steady_clock::now();
        output.present(std::move(rendered.surface_texture));
        if (cadence == StatsCadence::AtTheEnd) present_ms += ms_between(presenting, std::chrono::steady_clock::now());
        outcome.produced = true;
        if (output.stats && clock.measured) {
            const FrameClockPoint presented = std::chrono::steady_clock::now();
            // The application reports the scene of the first output, the one `update` sees.
            if (state.stats && index == 0) output.stats->scene = state.stats->scene;
            record_frame(*output.stats, ms_between(began, presented) - rendered.acquire_wait_ms,
                         rendered.acquire_wait_ms, presented);
            window_report(*output.stats, presented);
            reported_apart = true;
        }
    }
    if (missed) outcome.produced = false;
    const FrameClockPoint now = std::chrono::steady_clock::now();
    state.last_frame_busy = std::chrono::duration<float>(now - clock.started).count();
    if (!outcome.produced || !state.stats || !clock.measured) return outcome;

    if (cadence == StatsCadence::EverySecond) {
        record_frame(*state.stats, ms_between(clock.started, now) - acquire_wait_ms, acquire_wait_ms, now);
        // Each output has said its own line: the whole frame's series are only emptied.
        if (reported_apart) {
            (void)window_report_line(*state.stats, now);
        } else {
            window_report(*state.stats, now);
        }
    } else {
        // A headless run's sinks keep their frames when presenting: that is not the frame's time.
        record_frame(*state.stats, ms_between(clock.started, now) - present_ms, 0.0, now);
    }
    return outcome;
}

bool rebuild_after_loss(HostState& state, std::span<Output* const> outputs, const SurfaceSource* surface,
                        AppFactory create) {
    diagnostic("rebuilding the GPU device, the surface and the app");
    // What lived on the old device goes before its instance, adapter and surface pass to the new
    // one: the overlay may still be compiling through the lost context on a thread of its own.
    release_gpu(state);
    for (Output* output : outputs) output->move_to(nullptr);
    Result<std::unique_ptr<GpuContext>> created =
        recreate_gpu(*state.gpu, state.descriptor.gpu, surface, frame_gpu_options(state.args));
    if (!created || (surface != nullptr && !created.value()->surface)) return false;
    std::unique_ptr<GpuContext> gpu = std::move(created).value();
    for (Output* output : outputs) output->move_to(gpu.get());

    replace_gpu(state, std::move(gpu), create);
    // The old device's memory was freed in the middle of the heap, where the allocator keeps it;
    // without handing it back the resident size grows with every rebuild.
    wgpuInstanceProcessEvents(state.gpu->instance.get());
    malloc_trim(0);
    return true;
}

// ---- the start-up line --------------------------------------------------------

std::string start_line(const GpuContext& gpu, const OutputDescription& output, const StartFacts& facts) {
    const std::string adapter = gpu.adapter_name + " (" + std::string(backend_name(gpu.backend)) + ")";
    const std::string format(format_name(output.format));
    const Viewport& viewport = output.viewport;
    const std::string render = std::to_string(viewport.width) + "x" + std::to_string(viewport.height);
    switch (facts.host) {
        case StartFacts::Host::Window: {
            const std::string refresh =
                facts.refresh_rate ? format_shortest(*facts.refresh_rate) + " Hz" : "refresh rate unknown";
            return "[stats] " + adapter + " | " + format + " " + std::string(present_mode_name(output.present_mode)) +
                   " latency " + std::to_string(output.latency) + " | " + render + " at " +
                   format_shortest(viewport.scale) + "x | srgb-tagged " + (is_srgb(output.format) ? "true" : "false") +
                   " | " + refresh + " | " + output.presentation + " on " + facts.window_system + " | desktop scale " +
                   facts.desktop_scale;
        }
        case StartFacts::Host::ForeignWindow: {
            char id[32];
            std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(facts.window_id));
            return "[stats] " + adapter + " | " + format + " " + std::string(present_mode_name(output.present_mode)) +
                   " | window " + id + " " + std::to_string(output.pixel_width) + "x" +
                   std::to_string(output.pixel_height) + " | render " + render;
        }
        case StartFacts::Host::Headless:
            return "[orvane-native] " + facts.run_name + " " + format_shortest(facts.size[0]) + "x" +
                   format_shortest(facts.size[1]) + " at " + format_shortest(viewport.scale) + "x (" + render + "), " +
                   std::to_string(facts.frames) + " frames at " + format_shortest(facts.fps) + " fps on " + adapter +
                   ", " + format;
    }
    return {};
}

void print_start_line(const GpuContext& gpu, const OutputDescription& output, const StartFacts& facts) {
    const std::string line = start_line(gpu, output, facts) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace orvane
