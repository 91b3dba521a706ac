// The screen-saver host's loop: the foreign window's news and the clock, handed to the frame step. Stop
// signals are taken by a thread of their own, which ends the process at once: a screen saver has
// nothing to save, and a daemon gives it a second to go, less than a slow frame and an orderly
// teardown of the device can take on a CPU device.
#include "orvane/saver/saver_host.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "orvane/app/options.h"
#include "orvane/core/fatal.h"
#include "orvane/frame/frame_pacer.h"
#include "orvane/frame/frame_step.h"
#include "orvane/frame/host_state.h"
#include "orvane/frame/power_pacing.h"
#include "orvane/gpu/context.h"
#include "orvane/output/surface_output.h"
#include "orvane/output/window_id.h"
#include "orvane/output/x11_window.h"
#include "orvane/system/stop_signals.h"

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void exit_unparsable(const std::string& message) {
    diagnostic(message);
    std::exit(2);
}

std::unique_ptr<ForeignWindow> open_window(const Args& args) {
    Result<std::unique_ptr<ForeignWindow>> opened = fail("");
    // --window-id wins over --root.
    const std::string option(options::kWindowId.name);
    if (option_given(args.raw, options::kWindowId)) {
        if (!args.window_id) exit_unparsable(option + " needs a window id (0x... or decimal)");
        const std::optional<uint64_t> id = parse_window_id(*args.window_id);
        if (!id) exit_unparsable(option + ": not a window id (0x... or decimal): " + *args.window_id);
        opened = ForeignWindow::open(*id);
    } else {
        bool unparsable = false;
        opened = ForeignWindow::open_root(
            args.environment.saver_window ? args.environment.saver_window->c_str() : nullptr, unparsable);
        if (unparsable) exit_unparsable(opened.error());
    }
    if (!opened) exit_with_diagnostic(opened.error());
    return std::move(opened).value();
}

}  // namespace

[[noreturn]] void run_saver(const AppDescriptor& app_descriptor, const Args& args, AppFactory create) {
    end_on_stop_signals();
    std::unique_ptr<ForeignWindow> window = open_window(args);

    // The picture alone: no card over it and no sound from a screen saver.
    AppDescriptor descriptor = app_descriptor;
    descriptor.brand_card.reset();
    descriptor.audio.enabled = false;

    const SurfaceSource source = window->surface_source();
    Result<std::unique_ptr<GpuContext>> created = create_gpu(descriptor.gpu, &source, frame_gpu_options(args));
    if (!created) exit_with_diagnostic("this needs a GPU with WebGPU support: " + created.error());
    std::unique_ptr<GpuContext> gpu = std::move(created).value();
    if (!gpu->surface) exit_with_diagnostic("no GPU surface for the window " + std::to_string(window->id()));

    // X11 reports no scale factor for a window it did not make: one pixel per unit.
    auto shape_of = [](std::array<uint32_t, 2> size) {
        return OutputShape{.pixel_width = size[0],
                           .pixel_height = size[1],
                           .logical_width = static_cast<float>(size[0]),
                           .logical_height = static_cast<float>(size[1]),
                           .scale = 1.0f};
    };
    SurfaceOutput output(*gpu, shape_of(window->size()), viewport_rule(descriptor, gpu->adapter_type),
                         {.max_frame_latency = descriptor.max_frame_latency, .present_mode = descriptor.present_mode});
    if (args.stats) {
        print_start_line(*gpu, output.describe(), {.host = StartFacts::Host::ForeignWindow, .window_id = window->id()});
    }
    Output* const outputs[] = {&output};

    std::unique_ptr<HostState> state =
        build_host_state(descriptor, args, std::move(gpu), output.viewport(), nullptr, create, false);
    state->ambient = true;
    state->interface_hidden = true;
    PowerPacing pacing = start_power_pacing(args, frame_cap_from(args.raw));
    state->frame_cap = pacer_rate(pacing.pacer);
    bool paused_frames = false;

    const auto start = Clock::now();
    std::optional<Clock::time_point> last_frame;
    for (;;) {
        sleep_until_due(pacing.pacer);
        const WindowNews news = window->poll();
        if (news.gone) break;
        if (news.new_size) output.resize(shape_of(*news.new_size));
        if (follow_power(pacing, args.stats)) {
            state->frame_cap = pacer_rate(pacing.pacer);
            if (state->stats) state->stats->state = power_stats_note(pacing);
        }
        if (power_paused(pacing)) {
            // Nothing drawn; the window's news and the power state are looked at twice a second.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            paused_frames = true;
            continue;
        }

        const auto now = Clock::now();
        const FrameClock clock{
            .time = std::chrono::duration<double>(now - start).count(),
            // The first frame after a pause steps nothing, as a window's does.
            .delta = last_frame && !paused_frames ? std::chrono::duration<float>(now - *last_frame).count() : 0.0f,
            .started = now,
        };
        last_frame = now;
        paused_frames = false;
        frame_started(pacing.pacer, now);
        // A lost device is not rebuilt here: the daemon starts the next screen saver soon enough.
        if (state->gpu->is_lost()) exit_with_diagnostic("the GPU device was lost");

        // There is no window of ours to ask anything of.
        const FrameOutcome frame =
            step_frame(*state, outputs, clock, StatsCadence::EverySecond, [&] { state->requests = WindowRequests{}; });
        if (!frame.produced) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The window is gone: as after a stop signal, nothing is left to save or write.
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace orvane
