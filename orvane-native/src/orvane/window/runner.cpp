// The windowed host: a thin adapter that turns the window library's window, events and clock into
// the frame step's input, output and frame times, and shows the requests `update` makes.
#include "orvane/window/runner.h"

#include <SDL2/SDL.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "orvane/core/fatal.h"
#include "orvane/core/format.h"
#include "orvane/frame/frame_pacer.h"
#include "orvane/system/power.h"
#include "orvane/frame/frame_step.h"
#include "orvane/frame/host_state.h"
#include "orvane/gpu/context.h"
#include "orvane/output/readback_output.h"
#include "orvane/output/surface_output.h"
#include "orvane/window/cursors.h"
#include "orvane/window/desktop_scale_follower.h"
#include "orvane/window/monitor_placement.h"
#include "orvane/window/sdl_events.h"
#include "orvane/window/sdl_picture.h"
#include "orvane/window/window_geometry.h"
#include "orvane/window/window_library.h"
#include "orvane/window/window_requests_shown.h"
#include "orvane/window/window_surface.h"
#include "orvane/window/x11_visibility.h"

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;

// Debugging aid for driver work: SIGUSR1 makes the running window lose its GPU device, so the
// recovery path can be exercised on demand (`kill -USR1 <pid>`).
std::atomic<bool> g_force_device_loss{false};
void on_force_device_loss(int) { g_force_device_loss.store(true); }

class Runner {
public:
    Runner(const AppDescriptor& descriptor, const Args& args, AppFactory create, uint32_t wake_event)
        : descriptor_(descriptor), args_(args), create_(create), start_(Clock::now()), waker_(wake_event),
          wake_event_(wake_event), shown_{.fullscreen = args.fullscreen} {}

    ~Runner() {
        // The watcher reads the window's properties: it stops before the window goes.
        visibility_.reset();
        // The output refers to the GPU context the state owns: it goes first.
        output_.reset();
        state_.reset();
        picture_.reset();
        cursors_.reset();
        if (window_ != nullptr) SDL_DestroyWindow(window_);
    }

    void run();

private:
    void first_resume();
    void handle(const SDL_Event& event);
    void handle_window_event(const SDL_WindowEvent& event);
    void resize_to_window();
    void visibility_changed();
    // Nothing is drawn while nobody can see the window.
    bool paused() const {
        return minimised_ || occluded_ || unseen_ != Unseen::No || power_pauses(power_state_, power_policy_);
    }
    std::string pause_reason() const;
    // The machine's power saving: the pace, a pause, the statistics' note.
    void follow_power();
    void frame();
    bool rebuild();
    void about_to_wait();
    void apply_requests();
    void follow_scale_change();
    std::array<int, 2> window_units(std::array<float, 2> logical) const;
    void apply_minimum_size();
    float scale_factor(uint32_t physical_width) const;
    float units_per_logical() const { return x11_ ? scale_.chosen.scale : 1.0f; }
    // A person pressed, typed, touched or moved the pointer: ambient play gives way, and with
    // --exit-on-input the program ends.
    void person_acted();
    OutputShape shape_for(uint32_t physical_width, uint32_t physical_height) const;
    std::optional<float> query_refresh_rate() const;

    const AppDescriptor& descriptor_;
    const Args& args_;
    AppFactory create_;
    Clock::time_point start_;
    SdlWaker waker_;
    uint32_t wake_event_;

    SDL_Window* window_ = nullptr;
    // Where the window library counts in physical pixels (X11), the scale is the desktop's, read
    // here; elsewhere (Wayland) the window library applies the output's scale and this stays 1.
    bool x11_ = false;
    DesktopScaleFollower scale_;
    SurfaceSource surface_source_{};
    // One of the two outputs: the GPU surface, or the readback shown by the window library where
    // the GPU library can make no surface for the window.
    std::unique_ptr<Output> output_;
    std::unique_ptr<SdlPicture> picture_;
    bool readback_path_ = false;
    std::unique_ptr<HostState> state_;
    std::unique_ptr<Cursors> cursors_;

    std::optional<Clock::time_point> last_frame_;
    std::optional<Clock::time_point> deadline_;
    FramePacer pacer_;
    std::optional<double> cap_;
    std::unique_ptr<PowerWatch> power_;
    PowerState power_state_;
    PowerPolicy power_policy_ = PowerPolicy::Slow;
    bool redraw_requested_ = false;
    bool exit_ = false;
    bool minimised_ = false;
    bool occluded_ = false;
    // X11: covered by other windows or hidden by the window manager, which the window library
    // doesn't report; watched on a connection of its own.
    std::unique_ptr<X11Visibility> visibility_;
    Unseen unseen_ = Unseen::No;
    std::optional<Clock::time_point> paused_since_;
    // What the window shows of the requests; the desktop's screen saver and lock wait only while
    // the window is fullscreen and in use.
    ShownRequests shown_;
    PointerSeen pointer_seen_;
};

// ---- start-up ---------------------------------------------------------------

void Runner::first_resume() {
    const char* driver = SDL_GetCurrentVideoDriver();
    x11_ = driver != nullptr && std::string_view(driver) == "x11";
    if (x11_) scale_ = follow_desktop_scale(args_);
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (args_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    std::array<int, 2> size = window_units(descriptor_.window_size);
    std::array<int, 2> place{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED)};
    // Fullscreen on a monitor chosen by name: the window starts on it, at its size, and fills it.
    if (args_.fullscreen && args_.monitor) {
        const MonitorPlacement placement = place_on_monitor(*args_.monitor, x11_);
        place = {placement.x, placement.y};
        size = placement.size;
    }
    window_ = SDL_CreateWindow(descriptor_.title.c_str(), place[0], place[1], size[0], size[1], flags);
    if (window_ == nullptr) fatal(std::string("no window: ") + SDL_GetError());
    apply_minimum_size();

    // The GPU library makes surfaces for X11 windows only; any other window (native Wayland) is
    // shown through the readback path.
    std::optional<SurfaceSource> source = surface_source_of(window_);
    readback_path_ = !source;
    if (!readback_path_) surface_source_ = *source;

    Result<std::unique_ptr<GpuContext>> created =
        create_gpu(descriptor_.gpu, readback_path_ ? nullptr : &surface_source_, frame_gpu_options(args_));
    if (!created) exit_with_diagnostic("this needs a GPU with WebGPU support: " + created.error());
    std::unique_ptr<GpuContext> gpu = std::move(created).value();
    if (!readback_path_ && !gpu->surface) fatal("the window has no surface");

    int pixel_width = 0, pixel_height = 0;
    SDL_GetWindowSizeInPixels(window_, &pixel_width, &pixel_height);
    const OutputShape shape = shape_for(static_cast<uint32_t>(pixel_width), static_cast<uint32_t>(pixel_height));
    if (readback_path_) {
        Result<std::unique_ptr<SdlPicture>> picture = SdlPicture::create(window_, descriptor_.present_mode == 0);
        if (!picture) {
            diagnostic(picture.error());
            fatal("the window has no surface");
        }
        picture_ = std::move(picture).value();
        output_ = std::make_unique<ReadbackOutput>(*gpu, *picture_, shape, viewport_rule(descriptor_, gpu->adapter_type));
    } else {
        output_ = std::make_unique<SurfaceOutput>(
            *gpu, shape, viewport_rule(descriptor_, gpu->adapter_type, true),
            SurfaceSettings{.max_frame_latency = descriptor_.max_frame_latency, .present_mode = descriptor_.present_mode});
    }
    std::optional<float> refresh = query_refresh_rate();

    if (args_.stats) {
        const char* video_driver = SDL_GetCurrentVideoDriver();
        // Under X11 the scale is ours to find: the line says where it came from.
        print_start_line(*gpu, output_->describe(),
                         {.host = StartFacts::Host::Window,
                          .window_system = video_driver ? video_driver : "an unknown window system",
                          .refresh_rate = refresh,
                          .desktop_scale = x11_ ? format_shortest(scale_.chosen.scale) + " from " +
                                                      std::string(scale_source_name(scale_.chosen.source))
                                                : format_shortest(shape.scale) + " from the compositor"});
    }

    state_ = build_host_state(descriptor_, args_, std::move(gpu), output_->viewport(), &waker_, create_, false);
    state_->refresh_rate = refresh;
    cap_ = frame_cap_from(args_.raw);
    pacer_ = frame_pacer(cap_);
    state_->frame_cap = pacer_rate(pacer_);
    power_policy_ = power_policy_from(args_.raw);
    if (power_policy_ != PowerPolicy::Run) {
        power_ = std::make_unique<PowerWatch>(args_.environment.power_supply_dir.value_or("/sys/class/power_supply"),
                                              [this] { waker_.wake(); });
    }
    state_->window_viewport = output_->overlay_viewport();
    cursors_ = std::make_unique<Cursors>(args_.environment.cursor_theme, args_.environment.cursor_size);
    if (scale_.watch) scale_.watch->start([this] { waker_.wake(); });

    SDL_ShowWindow(window_);
    if (x11_ && !readback_path_) visibility_ = X11Visibility::watch(surface_source_.window, [this] { waker_.wake(); });
    redraw_requested_ = true;
}

void Runner::follow_scale_change() {
    // The window keeps its logical size: its pixels follow the scale, unless it fills the screen.
    const float before = scale_.chosen.scale;
    if (!desktop_scale_changed(scale_)) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    const std::array<float, 2> logical{static_cast<float>(width) / before, static_cast<float>(height) / before};
    if (args_.stats) {
        std::fprintf(stderr, "[stats] desktop scale %s from %s\n", format_shortest(scale_.chosen.scale).c_str(),
                     std::string(scale_source_name(scale_.chosen.source)).c_str());
        std::fflush(stderr);
    }
    apply_minimum_size();
    if (!shown_.fullscreen) {
        const std::array<int, 2> size = window_units(logical);
        SDL_SetWindowSize(window_, size[0], size[1]);
    }
    resize_to_window();
}

std::array<int, 2> Runner::window_units(std::array<float, 2> logical) const {
    std::optional<std::array<int, 2>> usable;
    SDL_Rect bounds;
    const int display = window_ != nullptr ? std::max(SDL_GetWindowDisplayIndex(window_), 0) : 0;
    if (x11_ && SDL_GetDisplayUsableBounds(display, &bounds) == 0) usable = std::array<int, 2>{bounds.w, bounds.h};
    return window_units_for(logical, units_per_logical(), usable);
}

void Runner::apply_minimum_size() {
    if (!descriptor_.min_window_size) return;
    const std::array<int, 2> size = window_units(*descriptor_.min_window_size);
    SDL_SetWindowMinimumSize(window_, size[0], size[1]);
}

float Runner::scale_factor(uint32_t physical_width) const {
    int window_width = 0, window_height = 0;
    SDL_GetWindowSize(window_, &window_width, &window_height);
    return pixels_per_logical(physical_width, window_width, x11_, scale_.chosen.scale);
}

OutputShape Runner::shape_for(uint32_t physical_width, uint32_t physical_height) const {
    return window_shape(physical_width, physical_height, scale_factor(physical_width));
}

std::optional<float> Runner::query_refresh_rate() const {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) return std::nullopt;
    return static_cast<float>(mode.refresh_rate);
}

// ---- the loop -----------------------------------------------------------------

void Runner::run() {
    first_resume();
    while (!exit_) {
        SDL_Event event;
        int have = 0;
        if (redraw_requested_) {
            have = SDL_PollEvent(&event);
        } else if (deadline_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now()).count();
            have = left <= 0 ? SDL_PollEvent(&event) : SDL_WaitEventTimeout(&event, static_cast<int>(left) + 1);
        } else {
            have = SDL_WaitEvent(&event);
            if (!have) {
                diagnostic(std::string("the event loop stopped: ") + SDL_GetError());
                return;
            }
        }
        if (have) {
            handle(event);
            while (!exit_ && SDL_PollEvent(&event)) handle(event);
        }
        if (exit_) break;
        if (redraw_requested_) {
            redraw_requested_ = false;
            frame();
        }
        about_to_wait();
    }
}

void Runner::about_to_wait() {
    if (!state_) return;
    if (paused()) {
        deadline_.reset();
        return;
    }
    auto now = Clock::now();
    if (output_ && output_->take_retry_soon()) deadline_ = now + std::chrono::milliseconds(50);
    if (deadline_ && now < *deadline_) return;
    deadline_.reset();
    // Under a cap the loop sleeps in its event wait until the next frame is due.
    if (const Clock::duration left = time_until_due(pacer_, now); left > Clock::duration::zero()) {
        deadline_ = now + left;
        return;
    }
    redraw_requested_ = true;
}

// ---- events -------------------------------------------------------------------

void Runner::handle(const SDL_Event& event) {
    if (event.type == wake_event_) {
        if (!state_) return;
        if (visibility_ && visibility_->unseen() != unseen_) {
            unseen_ = visibility_->unseen();
            visibility_changed();
        }
        if (power_ && power_->state() != power_state_) follow_power();
        follow_scale_change();
        redraw_requested_ = true;
        return;
    }
    if (!state_ && event.type != SDL_QUIT) return;
    switch (event.type) {
        case SDL_QUIT: exit_ = true; return;
        case SDL_WINDOWEVENT: handle_window_event(event.window); break;
        default: break;
    }
    EventWindow at{.units_per_logical = units_per_logical(),
                   .now = std::chrono::duration<double>(Clock::now() - start_).count()};
    SDL_GetWindowSize(window_, &at.size[0], &at.size[1]);
    SDL_GetWindowPosition(window_, &at.position[0], &at.position[1]);
    at.modifiers = static_cast<uint16_t>(SDL_GetModState());
    // The text a key press produces arrives as the next event; it goes with the key event.
    SDL_Event next;
    if (event.type == SDL_KEYDOWN && SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1) {
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
        at.key_text = next.text.text;
    }
    const bool acted = translate_event(event, at, state_->input, pointer_seen_);
    if (event.type == SDL_DROPFILE && event.drop.file != nullptr) SDL_free(event.drop.file);
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE && shown_.fullscreen) {
        state_->requests.fullscreen = FullscreenRequest::Off;
        apply_requests();
    }
    if (acted) person_acted();
}

void Runner::person_acted() {
    state_->person_input = true;
    if (args_.exit_on_input) exit_ = true;
}

void Runner::handle_window_event(const SDL_WindowEvent& event) {
    // Focus and the pointer's leaving are input: translate_event takes them.
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: exit_ = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: resize_to_window(); break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!minimised_) {
                minimised_ = true;
                visibility_changed();
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (minimised_) {
                minimised_ = false;
                visibility_changed();
            }
            resize_to_window();
            break;
        case SDL_WINDOWEVENT_HIDDEN:
            if (!occluded_) {
                occluded_ = true;
                visibility_changed();
            }
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
            if (occluded_) {
                occluded_ = false;
                visibility_changed();
            }
            break;
        default: break;
    }
}

void Runner::resize_to_window() {
    int pixel_width = 0, pixel_height = 0;
    SDL_GetWindowSizeInPixels(window_, &pixel_width, &pixel_height);
    const uint32_t w = static_cast<uint32_t>(std::max(pixel_width, 0));
    const uint32_t h = static_cast<uint32_t>(std::max(pixel_height, 0));
    const bool was_minimised = minimised_;
    minimised_ = w == 0 || h == 0;
    if (minimised_ != was_minimised) visibility_changed();
    if (minimised_ || !state_) return;

    output_->resize(shape_for(w, h));
    // The application follows at once: a request made in `update` resizes it before the render.
    use_output(*state_, *output_);
    state_->refresh_rate = query_refresh_rate();
    redraw_requested_ = true;
}

std::string Runner::pause_reason() const {
    if (minimised_) return "minimised";
    if (occluded_) return "hidden";
    if (unseen_ != Unseen::No) return unseen_reason(unseen_);
    // "paused: on battery" less its first word.
    const std::string note = power_note(power_state_, power_policy_);
    return note.substr(note.find(' ') + 1);
}

void Runner::follow_power() {
    power_state_ = power_->state();
    change_rate(pacer_, paced_rate(cap_, state_->refresh_rate, power_state_, power_policy_));
    state_->frame_cap = pacer_rate(pacer_);
    if (state_->stats) {
        state_->stats->state = power_pauses(power_state_, power_policy_) ? "" : power_note(power_state_, power_policy_);
    }
    visibility_changed();
}

void Runner::visibility_changed() {
    if (!state_) return;
    // One line as a pause starts and one as it ends; nothing in between, and no thread awake.
    const bool now_paused = paused();
    if (now_paused != paused_since_.has_value()) {
        const auto now = Clock::now();
        if (args_.stats) {
            if (now_paused) {
                std::fprintf(stderr, "[stats] paused: %s\n", pause_reason().c_str());
            } else {
                std::fprintf(stderr, "[stats] running again after %.1f s paused\n",
                             std::chrono::duration<double>(now - *paused_since_).count());
            }
            std::fflush(stderr);
        }
        paused_since_ = now_paused ? std::optional(now) : std::nullopt;
        set_watchers_asleep(*state_->watchers, now_paused);
    }
    if (descriptor_.audio.pause_when_hidden) state_->audio->set_paused(now_paused);
    if (!now_paused) {
        last_frame_.reset();  // the next frame's delta is 0
        redraw_requested_ = true;
    }
}

// ---- one frame ----------------------------------------------------------------

void Runner::frame() {
    const auto now = Clock::now();
    const double time = std::chrono::duration<double>(now - start_).count();
    const float delta = last_frame_ ? std::chrono::duration<float>(now - *last_frame_).count() : 0.0f;
    if (paused()) return;
    last_frame_ = now;
    if (!state_) return;
    // A rebuild below marks the intro played at this frame's time.
    state_->time = time;
    state_->delta = delta;

    if (g_force_device_loss.exchange(false) && !state_->gpu->is_lost()) {
        // The GPU library's loss waits for the device's pending tasks without a guard against one
        // being added meanwhile, as the overlay's compiling thread may: that work goes first.
        release_gpu(*state_);
        wgpuDeviceForceLoss(state_->gpu->device.get(), WGPUDeviceLostReason_Unknown,
                            gpu::to_wgpu_string("forced by SIGUSR1 (a debugging aid)"));
        wgpuInstanceProcessEvents(state_->gpu->instance.get());
    }
    if ((state_->gpu->is_lost() || !state_->app) && !rebuild()) {
        deadline_ = now + std::chrono::seconds(1);
        return;
    }

    Output* const outputs[] = {output_.get()};
    frame_started(pacer_, now);
    const FrameClock clock{.time = time, .delta = delta, .started = now};
    const FrameOutcome rendered =
        step_frame(*state_, outputs, clock, StatsCadence::EverySecond, [this] { apply_requests(); });
    if (!rendered.produced) deadline_ = now + std::chrono::milliseconds(50);
}

bool Runner::rebuild() {
    Output* const outputs[] = {output_.get()};
    return rebuild_after_loss(*state_, outputs, readback_path_ ? nullptr : &surface_source_, create_);
}

void Runner::apply_requests() {
    const bool fullscreen_changed = show_requests(window_, state_->requests, shown_, *cursors_,
                                                  state_->overlay->pointer_over_link(), state_->ambient_playing);
    // The window library may already count the new size as current and send no resize.
    if (fullscreen_changed) resize_to_window();
}

}  // namespace

void run_windowed(const AppDescriptor& descriptor, const Args& args, AppFactory create) {
    // glibc raises its mmap threshold to the size of each large block freed, so after the first
    // device is torn down the next one's multi-megabyte buffers land in the heap, fragment it, and
    // the resident size grows with every rebuild. A fixed threshold sends them to mmap and back.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    const uint32_t wake_event = start_window_library(descriptor, args);

    struct sigaction action {};
    action.sa_handler = on_force_device_loss;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);

    {
        Runner runner(descriptor, args, create, wake_event);
        runner.run();
    }
    SDL_Quit();
}

}  // namespace orvane
