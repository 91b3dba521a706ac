// What every host (the window, the screen saver, the headless run) does the same way each frame:
// building the host state, the frame preparation, `update`, the render step with its chrome pass,
// and the statistics after submission.
#include "orvane/frame/host_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "orvane/core/easing.h"
#include "orvane/core/fatal.h"
#include "orvane/frame/reduced_motion.h"
#include "orvane/pass/target_pass.h"

namespace orvane {

// ---- intro veil -------------------------------------------------------------

std::optional<float> veil_opacity(const IntroVeil& veil, double time) {
    // `Waiting` holds the veil fully opaque; only `Running` fades.
    switch (veil.phase) {
        case IntroVeil::Phase::Absent: return std::nullopt;
        case IntroVeil::Phase::Waiting: return 1.0f;
        case IntroVeil::Phase::Running: {
            float p = 1.0f;
            // A duration of zero or less leaves `p` at 1, so the veil vanishes on its first
            // running frame.
            if (veil.duration > 0) {
                // The fade starts after `delay`. With start 2, delay 0.5, duration 1 and time 3,
                // progress is 0.5 and is clamped to 0..1 before easing.
                double progress = (time - veil.start - veil.delay) / veil.duration;
                p = cubic_bezier(kEase, static_cast<float>(std::clamp(progress, 0.0, 1.0)));
            }
            // None once the ease reaches 1 tells `prepare_frame` to move the veil to `Absent`.
            if (p >= 1.0f) return std::nullopt;
            return 1.0f - p;
        }
    }
    return std::nullopt;
}

// ---- building the state -----------------------------------------------------

void create_app(HostState& state, AppFactory create) {
    CreateContext context{
        .waker = state.waker,
        .audio = *state.audio,
        .gpu = *state.gpu,
        .args = state.args,
        .overlay = *state.overlay,
        .machine = state.machine,
        .descriptor = state.descriptor,
        .viewport = state.viewport,
    };
    state.app = create(context);
    // A null application is fatal. The resize that follows tells it the viewport before its first
    // `update`.
    if (!state.app) fatal("the application wasn't created");
    state.app->resize(*state.gpu, state.viewport);
}

void release_gpu(HostState& state) {
    // What lived on the old device goes before the device itself.
    state.app.reset();
    // The keyboard focus is the one piece of overlay state a rebuild keeps.
    if (state.overlay) state.focus_across_rebuild = state.overlay->focused();
    state.overlay.reset();
    state.timer.reset();
}

void replace_gpu(HostState& state, std::unique_ptr<GpuContext> gpu, AppFactory create) {
    // The app, overlay and timer all belong to the old device and must go before it is replaced.
    release_gpu(state);
    state.gpu = std::move(gpu);
    state.overlay = std::make_unique<Overlay>(*state.gpu);
    if (state.descriptor.brand_card) state.overlay->set_brand_card(*state.descriptor.brand_card);
    // Hands the saved focus to the new overlay and clears it, so it carries over only once.
    state.overlay->set_focused(std::exchange(state.focus_across_rebuild, std::nullopt));
    // The timer is only recreated when the arguments ask for it, exactly as at start-up.
    if (frame_timer_wanted(state.args))
        state.timer = GpuTimer::create(*state.gpu);
    create_app(state, create);
    // The intro played before the loss does not play again.
    if (state.intros_started) state.overlay->mark_intro_played(state.time);
}

std::unique_ptr<HostState> build_host_state(const AppDescriptor& descriptor, const Args& args,
                                                std::unique_ptr<GpuContext> gpu, const Viewport& viewport, Waker* waker,
                                                AppFactory create, bool headless) {
    // `descriptor` and `args` are set at construction; every other field is filled in below.
    auto state = std::unique_ptr<HostState>(new HostState{.descriptor = descriptor, .args = args});
    state->headless = headless;
    state->ambient = args.ambient;
    state->waker = waker;
    state->gpu = std::move(gpu);
    state->viewport = viewport;

    state->overlay = std::make_unique<Overlay>(*state->gpu);
    state->audio = std::make_unique<AudioFacility>(descriptor.audio, headless);
    state->machine = query_machine();
    if (frame_timer_wanted(args))
        state->timer = GpuTimer::create(*state->gpu);

    state->reduced_motion_option = args.reduced_motion;
    // Headless runs take it from the command line only, so a command renders the same frames on
    // every machine, whatever its desktop asks for.
    if (!args.reduced_motion && !headless) {
        // A desktop setting is read only when the command line asked for none. The watcher then
        // keeps the shared flag current.
        if (std::optional<bool> desktop = query_desktop_reduced_motion())
            state->desktop_reduced_motion->store(*desktop);
        watch_desktop_reduced_motion(state->desktop_reduced_motion, state->watchers);
    }

    if (descriptor.brand_card) state->overlay->set_brand_card(*descriptor.brand_card);
    create_app(*state, create);

    if (descriptor.veil) {
        // The veil waits opaque until the first frame has rendered; `prepare_frame` starts it.
        state->veil = IntroVeil{
            .phase = IntroVeil::Phase::Waiting, .start = 0, .delay = 0, .duration = descriptor.veil->duration};
    }
    if (statistics_enabled(args)) {
        // A bench keeps every measured frame; a window reports and empties its series each second.
        const auto* bench = std::get_if<BenchMode>(&args.mode);
        // A bench needs room for every measured frame, so its series hold `frames` entries; other
        // runs use the fixed capacity.
        state->stats = create_statistics(bench ? bench->frames : kSeriesCapacity);
    }
    return state;
}

// ---- per frame --------------------------------------------------------------

void prepare_frame(HostState& state) {
    // Device callbacks are handled before the timer collects results that depend on them.
    wgpuInstanceProcessEvents(state.gpu->instance.get());
    // Also opens the frame the timer times next.
    if (state.timer && state.stats) state.timer->collect(*state.gpu, state.stats->gpu_results);
    // The audio steps to this frame's time before its onsets are read below.
    state.audio->step(state.time);
    // Each onset as it is heard, on the statistics' stream.
    if (state.stats) {
        for (double onset : state.audio->frame().onsets) std::fprintf(stderr, "[audio] onset at %.3f s\n", onset);
    }

    bool reduced = state.reduced_motion();
    Overlay& overlay = *state.overlay;
    // A window's own viewport, when set, is what the overlay lays out in; otherwise it uses the
    // application's viewport.
    overlay.begin_frame(state.time, state.delta, state.window_viewport.value_or(state.viewport), reduced);
    overlay.handle_input(state.input, state.time);

    // Intros begin on the frame after the first one rendered or skipped. `frame_rendered` is set
    // by `render_step` and by `step_frame`'s skipped path.
    if (state.frame_rendered && !state.intros_started) {
        state.intros_started = true;
        overlay.start_intro(state.time, reduced);
        // Under `manual_reveal` the veil stays `Waiting` here.
        if (state.veil.phase == IntroVeil::Phase::Waiting && !state.descriptor.manual_reveal) {
            state.veil.phase = IntroVeil::Phase::Running;
            state.veil.start = state.time;
            // Reduced motion swaps in its own fade length when the veil starts, not later.
            if (reduced && state.descriptor.veil) state.veil.duration = state.descriptor.veil->reduced_motion_duration;
        }
    }
    // The veil's opacity is scaled by the background's own alpha.
    if (std::optional<float> opacity = veil_opacity(state.veil, state.time)) {
        overlay.veil(state.descriptor.background, *opacity * state.descriptor.background.a);
    } else if (state.veil.phase == IntroVeil::Phase::Running) {
        state.veil.phase = IntroVeil::Phase::Absent;
    }
}

void run_update(HostState& state) {
    UpdateContext context{.input = state.input,
                          .requests = state.requests,
                          .overlay = *state.overlay,
                          .viewport = state.viewport,
                          .headless = state.headless,
                          .render_skipped = state.render_skipped,
                          .ambient = state.ambient,
                          .person_input = state.person_input,
                          .interface_hidden = state.interface_hidden,
                          .pointer_passing = state.pointer_passing,
                          .audio = state.audio->frame(),
                          .frame_interval = state.frame_cap ? std::optional(static_cast<float>(1.0 / *state.frame_cap))
                                                            : std::nullopt,
                          .last_frame_busy = state.last_frame_busy,
                          .scene_report = std::nullopt};
    state.app->update(context, state.time, state.delta);
    // The flag lasts exactly one `update`, then resets until the host sets it again.
    state.person_input = false;
    state.ambient_playing = context.ambient_playing;
    if (state.stats && context.scene_report) state.stats->scene = context.scene_report;
    // Input is closed only after `update`, so this frame's events stay visible to it.
    end_frame(state.input);
}

bool frame_timer_wanted(const Args& args) {
    return gpu_timer_wanted(statistics_enabled(args), args.environment.gpu_timer_off);
}

RenderedFrame render_step(HostState& state, FrameSource& source, uint32_t output_index) {
    GpuContext& gpu = *state.gpu;
    Overlay& overlay = *state.overlay;
    overlay.prepare(gpu.queue.get());

    FrameTarget target(gpu, state.timer.get(), overlay, state.time, state.delta, state.viewport,
                       state.descriptor.background, source);
    // Further outputs show the picture alone: the application leaves the overlay out of its passes.
    const bool with_overlay = output_index == 0;
    // The overlay waits until after the upscale when a window viewport exists. Later outputs skip
    // it entirely, since only output 0 draws it.
    target.overlay_after_upscale = state.window_viewport.has_value() || !with_overlay;
    target.output_index = output_index;
    state.app->render(target);

    bool app_asked_for_output = target.output_requested();
    const FrameOutput* output = target.output();
    RenderedFrame frame;
    frame.acquire_wait_ms = target.acquire_wait_ms;
    // No output means nothing was produced; `step_frame` counts the frame as missed.
    if (!output) return frame;

    WGPUCommandEncoder encoder = target.encoder();
    const bool overlay_here = with_overlay && !target.overlay_after_upscale && overlay.has_draws();
    // The chrome pass runs if the overlay belongs here or the app drew nothing. In that second
    // case it clears to the background, even when the overlay goes elsewhere.
    if (!target.overlay_drawn && (overlay_here || !app_asked_for_output)) {
        // Drawn over the application's picture when it drew one, else over the background.
        const TargetPass chrome{
            .label = "chrome",
            .target = output->view,
            .clear = app_asked_for_output ? std::nullopt : std::optional(state.descriptor.background),
        };
        gpu::RenderPassEncoder pass = begin_target_pass(encoder, chrome, state.timer.get());
        if (!target.overlay_after_upscale) {
            overlay.record(pass.get());
            target.overlay_drawn = true;
        }
        wgpuRenderPassEncoderEnd(pass.get());
    }
    source.finish(encoder, *output);
    // Upscaled frames get the overlay on the window's view after `finish`; a source with no such
    // view leaves it undrawn.
    if (with_overlay && target.overlay_after_upscale && overlay.has_draws()) {
        if (WGPUTextureView window = source.window_view()) {
            gpu::RenderPassEncoder pass =
                begin_target_pass(encoder, {.label = "chrome", .target = window}, state.timer.get());
            overlay.record(pass.get());
            wgpuRenderPassEncoderEnd(pass.get());
            target.overlay_drawn = true;
        }
    }

    // The frame's commands and the timer's resolve go in one submission.
    gpu::CommandBuffer timer_commands;
    if (state.timer) {
        state.timer->end_frame();
        timer_commands = state.timer->resolve(gpu);
    }
    gpu::CommandEncoder frame_encoder = target.take_encoder();
    const WGPUCommandBufferDescriptor finished{.label = gpu::to_wgpu_string("orvane-frame")};
    gpu::CommandBuffer frame_commands(wgpuCommandEncoderFinish(frame_encoder.get(), &finished));
    const WGPUCommandBuffer commands[] = {frame_commands.get(), timer_commands.get()};
    // Without a timer the count is 1, so the null second entry is never read.
    wgpuQueueSubmit(gpu.queue.get(), timer_commands ? 2 : 1, commands);
    // Readbacks are requested only after the resolve commands are submitted.
    if (state.timer) state.timer->request_readbacks();

    state.frame_rendered = true;
    frame.produced = true;
    // The surface texture goes back to the caller, which presents it.
    frame.surface_texture = target.take_surface_texture();
    return frame;
}

}  // namespace orvane
