// The screen-saver host's loop: the foreign window's news, one frame, presentation, statistics. Stop
// signals are taken by a thread of their own, which ends the process at once: a screen saver has
// nothing to save, and a daemon gives it a second to go, less than a slow frame and an orderly
// teardown of the device can take on a CPU device.
#include "orvane/saver/saver_host.h"

#include <pthread.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "orvane/app/options.h"
#include "orvane/core/fatal.h"
#include "orvane/core/format.h"
#include "orvane/frame/host_state.h"
#include "orvane/gpu/context.h"
#include "orvane/saver/window_id.h"
#include "orvane/saver/x11_window.h"
#include "orvane/stats/stats.h"
#include "orvane/timer/timer.h"
#include "orvane/window/presenter.h"

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void exit_unparsable(const std::string& message) {
    diagnostic(message);
    std::exit(2);
}

// SIGTERM, SIGINT and SIGHUP, blocked in every thread the host starts and waited for in one.
void take_stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    // Whoever started us may have left them ignored (a shell's background job ignores SIGINT), and
    // an ignored signal never reaches sigwait.
    for (int stop : {SIGTERM, SIGINT, SIGHUP}) std::signal(stop, SIG_DFL);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int signal = 0;
        sigwait(&set, &signal);
        std::_Exit(0);
    }).detach();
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
    take_stop_signals();
    std::unique_ptr<ForeignWindow> window = open_window(args);

    // The picture alone: no card over it and no sound from a screen saver.
    AppDescriptor descriptor = app_descriptor;
    descriptor.brand_card.reset();
    descriptor.audio.enabled = false;

    const SurfaceSource source = window->surface_source();
    Result<std::unique_ptr<GpuContext>> created =
        create_gpu(descriptor.gpu, &source, {.exact_timestamps = gpu_timer_wanted(statistics_enabled(args), args.environment.gpu_timer_off)});
    if (!created) exit_with_diagnostic("this needs a GPU with WebGPU support: " + created.error());
    std::unique_ptr<GpuContext> gpu = std::move(created).value();
    if (!gpu->surface) exit_with_diagnostic("no GPU surface for the window " + std::to_string(window->id()));

    // X11 reports no scale factor for a window it did not make: one pixel per unit.
    auto viewport_for = [&](std::array<uint32_t, 2> size, WGPUAdapterType adapter) {
        return compute_viewport(static_cast<float>(size[0]), static_cast<float>(size[1]), 1.0f, descriptor, adapter);
    };
    std::array<uint32_t, 2> size = window->size();
    const Viewport viewport = viewport_for(size, gpu->adapter_type);
    auto presenter = std::make_unique<Presenter>(*gpu, size[0], size[1], descriptor.max_frame_latency,
                                                 descriptor.present_mode);
    presenter->size_capped(viewport.width, viewport.height);
    if (args.stats) {
        std::fprintf(stderr, "[stats] %s (%s) | %s %s | window 0x%lx %ux%u | render %ux%u\n",
                     gpu->adapter_name.c_str(), std::string(backend_name(gpu->backend)).c_str(),
                     std::string(format_name(gpu->surface_format)).c_str(),
                     std::string(present_mode_name(presenter->present_mode())).c_str(),
                     static_cast<unsigned long>(window->id()), size[0], size[1], viewport.width, viewport.height);
        std::fflush(stderr);
    }

    std::unique_ptr<HostState> state =
        build_host_state(descriptor, args, std::move(gpu), viewport, nullptr, create, false);
    state->ambient = true;
    state->interface_hidden = true;

    const auto start = Clock::now();
    std::optional<Clock::time_point> last_frame;
    for (;;) {
        const WindowNews news = window->poll();
        if (news.gone) break;
        if (news.new_size) {
            size = *news.new_size;
            const Viewport resized = viewport_for(size, state->gpu->adapter_type);
            presenter->reconfigure(size[0], size[1]);
            presenter->size_capped(resized.width, resized.height);
            if (resized != state->viewport) {
                state->viewport = resized;
                state->app->resize(*state->gpu, resized);
            }
        }

        const auto now = Clock::now();
        state->time = std::chrono::duration<double>(now - start).count();
        state->delta = last_frame ? std::chrono::duration<float>(now - *last_frame).count() : 0.0f;
        last_frame = now;
        // A lost device is not rebuilt here: the daemon starts the next screen saver soon enough.
        if (state->gpu->is_lost()) exit_with_diagnostic("the GPU device was lost");

        prepare_frame(*state);
        run_update(*state);
        state->requests = WindowRequests{};  // there is no window of ours to ask anything of
        PresenterSource frame_source(*presenter);
        RenderedFrame rendered = render_step(*state, frame_source);
        if (!rendered.produced) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        presenter->present(std::move(rendered.surface_texture));
        if (state->stats) {
            const auto presented = Clock::now();
            const double cpu_ms =
                std::chrono::duration<double, std::milli>(presented - now).count() - rendered.acquire_wait_ms;
            record_frame(*state->stats, cpu_ms, rendered.acquire_wait_ms, presented);
            window_report(*state->stats, presented);
        }
    }
    // The window is gone: as after a stop signal, nothing is left to save or write.
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace orvane
