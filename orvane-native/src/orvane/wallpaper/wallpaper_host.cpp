// The wallpaper host's loop: RandR's news and the pointer each frame, the outputs kept in step with
// the chosen monitors, the clock, handed to the frame step. The device draws through a hidden window's
// surface of its own, so any monitor's window may go without taking the device's surface with it.
#include "orvane/wallpaper/wallpaper_host.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orvane/app/options.h"
#include "orvane/core/fatal.h"
#include "orvane/frame/frame_pacer.h"
#include "orvane/frame/frame_step.h"
#include "orvane/frame/host_state.h"
#include "orvane/frame/power_pacing.h"
#include "orvane/gpu/context.h"
#include "orvane/monitors/monitor_list.h"
#include "orvane/output/surface_output.h"
#include "orvane/stats/stats.h"
#include "orvane/system/stop_signals.h"
#include "orvane/wallpaper/desktop_windows.h"

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;

// One chosen monitor, its window and the output drawing into it.
struct MonitorOutput {
    Monitor monitor;
    uint64_t window = 0;
    std::unique_ptr<SurfaceOutput> output;
};

// X11 reports no scale factor per monitor: one pixel per unit.
OutputShape shape_of(const Monitor& monitor) {
    return OutputShape{.pixel_width = std::max(monitor.width, 1u),
                       .pixel_height = std::max(monitor.height, 1u),
                       .logical_width = static_cast<float>(std::max(monitor.width, 1u)),
                       .logical_height = static_cast<float>(std::max(monitor.height, 1u)),
                       .scale = 1.0f};
}

// The monitors a --monitor list names among those there are now; every monitor without a list. At
// start a name that matches nothing ends the run; later a monitor unplugged simply has no window.
std::vector<Monitor> chosen_now(const std::vector<Monitor>& monitors, const std::optional<std::string>& names) {
    if (!names) return monitors;
    std::vector<Monitor> chosen;
    std::string_view rest = *names;
    while (true) {
        const size_t comma = rest.find(',');
        const Result<std::vector<Monitor>> one = choose_monitors(monitors, rest.substr(0, comma));
        if (one && rest.substr(0, comma).find_first_not_of(" \t") != std::string_view::npos) {
            for (const Monitor& monitor : one.value()) {
                if (std::find(chosen.begin(), chosen.end(), monitor) == chosen.end()) chosen.push_back(monitor);
            }
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return chosen;
}

class WallpaperHost {
public:
    WallpaperHost(const AppDescriptor& descriptor, const Args& args, AppFactory create)
        : descriptor_(descriptor), args_(args), create_(create) {}

    [[noreturn]] void run();

private:
    std::vector<Monitor> list_monitors();
    // Windows and outputs in step with `chosen`: new monitors get both, gone ones lose them, moved
    // or resized ones follow. Keeps the order of the monitors already there, so that each keeps its
    // output index (and the application its targets).
    void follow(const std::vector<Monitor>& chosen);
    void add(const Monitor& monitor);
    // The pointer, in the logical units of the first output, when it is on a chosen monitor.
    void feed_pointer(double time);

    const AppDescriptor& descriptor_;
    const Args& args_;
    AppFactory create_;
    std::unique_ptr<DesktopWindows> desktop_;
    std::unique_ptr<HostState> state_;
    GpuContext* gpu_ = nullptr;
    std::vector<MonitorOutput> monitors_;
    std::vector<Output*> outputs_;  // the frame step's view of `monitors_`, rebuilt when it changes
    std::optional<std::array<int32_t, 2>> last_pointer_;
};

std::vector<Monitor> WallpaperHost::list_monitors() {
    Result<std::vector<Monitor>> monitors = desktop_->monitors();
    if (!monitors) exit_with_diagnostic(monitors.error());
    return std::move(monitors).value();
}

void WallpaperHost::add(const Monitor& monitor) {
    const WindowNaming naming{.title = descriptor_.title + " wallpaper on " + monitor.name,
                              .class_name = descriptor_.title};
    const uint64_t window = desktop_->create(monitor, naming);
    Result<std::unique_ptr<SurfaceOutput>> output =
        SurfaceOutput::for_window(*gpu_, desktop_->surface_source(window), shape_of(monitor),
                                  viewport_rule(descriptor_, gpu_->adapter_type),
                                  {.max_frame_latency = descriptor_.max_frame_latency,
                                   .present_mode = descriptor_.present_mode});
    if (!output) {
        diagnostic("no picture on the monitor " + monitor.name + ": " + output.error());
        desktop_->destroy(window);
        return;
    }
    if (args_.stats) {
        output.value()->stats = create_statistics();
        output.value()->stats->label = "monitor " + monitor.name;
        print_start_line(*gpu_, output.value()->describe(),
                         {.host = StartFacts::Host::ForeignWindow, .window_id = window});
    }
    monitors_.push_back({.monitor = monitor, .window = window, .output = std::move(output).value()});
}

void WallpaperHost::follow(const std::vector<Monitor>& chosen) {
    auto named = [](const std::string& name) { return [&name](const auto& m) { return m.name == name; }; };
    for (auto it = monitors_.begin(); it != monitors_.end();) {
        const auto now = std::find_if(chosen.begin(), chosen.end(), named(it->monitor.name));
        if (now == chosen.end()) {
            it->output.reset();  // the surface goes before its window
            desktop_->destroy(it->window);
            it = monitors_.erase(it);
            continue;
        }
        if (!(*now == it->monitor)) {
            it->monitor = *now;
            desktop_->place(it->window, *now);
            it->output->resize(shape_of(*now));
        }
        ++it;
    }
    for (const Monitor& monitor : chosen) {
        if (std::find_if(monitors_.begin(), monitors_.end(),
                         [&monitor](const MonitorOutput& m) { return m.monitor.name == monitor.name; }) ==
            monitors_.end()) {
            add(monitor);
        }
    }
    outputs_.clear();
    for (MonitorOutput& monitor : monitors_) outputs_.push_back(monitor.output.get());
}

void WallpaperHost::feed_pointer(double time) {
    const std::optional<std::array<int32_t, 2>> pointer = desktop_->pointer();
    if (pointer == last_pointer_ || monitors_.empty()) return;
    last_pointer_ = pointer;
    for (const MonitorOutput& held : monitors_) {
        const Monitor& m = held.monitor;
        if (!pointer || (*pointer)[0] < m.x || (*pointer)[1] < m.y || (*pointer)[0] >= m.x + static_cast<int32_t>(m.width) ||
            (*pointer)[1] >= m.y + static_cast<int32_t>(m.height)) {
            continue;
        }
        // The update sees the first output's viewport: the place is carried over as a share of the monitor.
        const Viewport& first = monitors_.front().output->viewport();
        const float x = static_cast<float>((*pointer)[0] - m.x) / static_cast<float>(std::max(m.width, 1u));
        const float y = static_cast<float>((*pointer)[1] - m.y) / static_cast<float>(std::max(m.height, 1u));
        pointer_move(state_->input, x * first.logical_width, y * first.logical_height, time);
        return;
    }
    pointer_leave(state_->input, time);
}

void WallpaperHost::run() {
    // A Wayland desktop's windows stay above anything XWayland shows: the background there needs
    // the compositor's own layer.
    if (args_.environment.wayland_display) {
        exit_with_diagnostic(std::string(options::kWallpaper.name) +
                             " needs the Wayland background layer in a Wayland session, and that is not built yet; "
                             "it draws behind X11 desktops only");
    }
    end_on_stop_signals();
    Result<std::unique_ptr<DesktopWindows>> connected = DesktopWindows::connect();
    if (!connected) exit_with_diagnostic(connected.error());
    desktop_ = std::move(connected).value();

    const std::vector<Monitor> monitors = list_monitors();
    Result<std::vector<Monitor>> chosen = choose_monitors(monitors, args_.monitor.value_or(""));
    if (!chosen) exit_with_diagnostic(chosen.error());
    if (chosen.value().empty()) exit_with_diagnostic("the X server reports no monitors");

    // The picture alone: no card, no sound and no fade-in from the background on a desktop.
    AppDescriptor descriptor = descriptor_;
    descriptor.brand_card.reset();
    descriptor.audio.enabled = false;
    descriptor.veil.reset();

    const SurfaceSource device_surface = desktop_->surface_source(desktop_->create_hidden());
    Result<std::unique_ptr<GpuContext>> created =
        create_gpu(descriptor.gpu, &device_surface, frame_gpu_options(args_));
    if (!created) exit_with_diagnostic("this needs a GPU with WebGPU support: " + created.error());
    std::unique_ptr<GpuContext> gpu = std::move(created).value();
    if (!gpu->surface) exit_with_diagnostic("no GPU surface for the wallpaper's windows");
    gpu_ = gpu.get();
    follow(chosen.value());
    if (monitors_.empty()) exit_with_diagnostic("no monitor's window can show the GPU's pictures");

    state_ = build_host_state(descriptor, args_, std::move(gpu), monitors_.front().output->viewport(), nullptr,
                              create_, false);
    state_->ambient = true;
    state_->interface_hidden = true;
    state_->pointer_passing = true;
    // A wallpaper is looked at least of all: 30 frames a second on a GPU, 10 on a CPU device,
    // unless asked otherwise, and half that while the machine saves power.
    const std::optional<double> cap =
        option_given(args_.raw, options::kMaxFps)
            ? frame_cap_from(args_.raw)
            : std::optional<double>(state_->gpu->adapter_type == WGPUAdapterType_CPU ? 10.0 : 30.0);
    PowerPacing pacing = start_power_pacing(args_, cap);
    state_->frame_cap = pacer_rate(pacing.pacer);
    bool paused_frames = false;

    const auto start = Clock::now();
    std::optional<Clock::time_point> last_frame;
    std::vector<Monitor> known = monitors;
    Clock::time_point last_look = start;
    for (;;) {
        sleep_until_due(pacing.pacer);
        const DesktopNews news = desktop_->poll();
        if (news.window_gone) {
            // Someone destroyed one of our windows: every monitor gets its window anew.
            for (MonitorOutput& monitor : monitors_) {
                monitor.output.reset();
                desktop_->destroy(monitor.window);
            }
            monitors_.clear();
        }
        const auto now = Clock::now();
        // RandR says when outputs change, but not when a monitor is set or deleted by name
        // (xrandr --setmonitor): the list is read again every second too.
        const bool look_again = now - last_look >= std::chrono::seconds(1);
        if (news.monitors_changed || news.window_gone || look_again) {
            last_look = now;
            std::vector<Monitor> now_there = list_monitors();
            if (news.monitors_changed || news.window_gone || now_there != known) {
                follow(chosen_now(now_there, args_.monitor));
                known = std::move(now_there);
            }
        }

        if (follow_power(pacing, args_.stats)) {
            state_->frame_cap = pacer_rate(pacing.pacer);
            for (MonitorOutput& monitor : monitors_) {
                if (monitor.output && monitor.output->stats) monitor.output->stats->state = power_stats_note(pacing);
            }
        }
        if (power_paused(pacing)) {
            // Nothing drawn; the desktop's news and the power state are looked at twice a second.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            paused_frames = true;
            continue;
        }

        const double time = std::chrono::duration<double>(now - start).count();
        feed_pointer(time);
        const FrameClock clock{
            .time = time,
            // The first frame after a pause steps nothing, as a window's does.
            .delta = last_frame && !paused_frames ? std::chrono::duration<float>(now - *last_frame).count() : 0.0f,
            .started = now,
        };
        last_frame = now;
        paused_frames = false;
        frame_started(pacing.pacer, now);
        // A lost device is not rebuilt: the session's service manager starts the wallpaper again.
        if (state_->gpu->is_lost()) exit_with_diagnostic("the GPU device was lost");
        if (outputs_.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        const FrameOutcome frame =
            step_frame(*state_, outputs_, clock, StatsCadence::EverySecond, [&] { state_->requests = WindowRequests{}; });
        if (!frame.produced) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

[[noreturn]] void run_wallpaper(const AppDescriptor& descriptor, const Args& args, AppFactory create) {
    WallpaperHost(descriptor, args, create).run();
}

}  // namespace orvane
