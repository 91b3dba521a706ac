// The windowed host: the window, its event loop, and the frame loop that drives the app.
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
#include "orvane/frame/host_state.h"
#include "orvane/gpu/context.h"
#include "orvane/stats/stats.h"
#include "orvane/timer/timer.h"
#include "orvane/window/cursors.h"
#include "orvane/window/presenter.h"
#include "orvane/window/readback_presenter.h"
#include "orvane/window/sdl_events.h"
#include "orvane/window/sdl_picture.h"
#include "orvane/window/window_surface.h"
#include "orvane/window/window_system.h"
#include "orvane/window/x11_scale.h"

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;

const char* c_string(const std::optional<std::string>& value) { return value ? value->c_str() : nullptr; }

// Debugging aid for driver work: SIGUSR1 makes the running window lose its GPU device, so the
// recovery path can be exercised on demand (`kill -USR1 <pid>`).
std::atomic<bool> g_force_device_loss{false};
void on_force_device_loss(int) { g_force_device_loss.store(true); }

class SdlWaker final : public Waker {
public:
    explicit SdlWaker(uint32_t event_type) : event_type_(event_type) {}
    void wake() override {
        SDL_Event event{};
        event.type = event_type_;
        SDL_PushEvent(&event);  // thread-safe
    }

private:
    uint32_t event_type_;
};

class Runner {
public:
    Runner(const AppDescriptor& descriptor, const Args& args, AppFactory create, uint32_t wake_event)
        : descriptor_(descriptor), args_(args), create_(create), start_(Clock::now()), waker_(wake_event),
          wake_event_(wake_event), fullscreen_shown_(args.fullscreen) {}

    ~Runner() {
        // The presenters refer to the GPU context the state owns: they go first.
        presenter_.reset();
        readback_.reset();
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
    void frame();
    bool rebuild();
    void about_to_wait();
    void apply_requests();
    void choose_scale();
    void follow_desktop_scale();
    std::array<int, 2> window_units(std::array<float, 2> logical) const;
    void apply_minimum_size();
    float scale_factor(uint32_t physical_width) const;
    float units_per_logical() const { return x11_ ? desktop_scale_.scale : 1.0f; }
    // A person pressed, typed, touched or moved the pointer: ambient play gives way, and with
    // --exit-on-input the program ends.
    void person_acted();
    // Whether the pointer moved on the screen since its place was last known: the motion the window
    // library reports when the window appears (or moves) under a resting pointer moved nothing.
    bool pointer_travelled(int x, int y);
    // The desktop's screen saver and lock wait only while the window is fullscreen and in use.
    void hold_screen_saver();
    Viewport viewport_for(uint32_t physical_width, uint32_t physical_height, WGPUAdapterType adapter) const;
    std::optional<Viewport> overlay_viewport_for(const Viewport& viewport, uint32_t physical_width,
                                                 uint32_t physical_height) const;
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
    ScaleSources scale_sources_;
    DesktopScale desktop_scale_;
    std::unique_ptr<X11ScaleWatch> scale_watch_;
    SurfaceSource surface_source_{};
    // One of the two presentation paths: the GPU surface, or the readback shown by the window
    // library where the GPU library can make no surface for the window.
    std::unique_ptr<Presenter> presenter_;
    std::unique_ptr<SdlPicture> picture_;
    std::unique_ptr<ReadbackPresenter> readback_;
    bool readback_path_ = false;
    std::unique_ptr<HostState> state_;
    std::unique_ptr<Cursors> cursors_;

    std::optional<Clock::time_point> last_frame_;
    std::optional<Clock::time_point> deadline_;
    bool redraw_requested_ = false;
    bool exit_ = false;
    bool minimised_ = false;
    bool occluded_ = false;
    bool fullscreen_shown_ = false;
    std::optional<Cursor> cursor_icon_shown_;
    std::optional<bool> cursor_hidden_;
    std::optional<std::array<int, 2>> pointer_seen_;
    bool screen_saver_held_ = false;
};

// ---- start-up ---------------------------------------------------------------

void Runner::first_resume() {
    choose_scale();
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (args_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const std::array<int, 2> size = window_units(descriptor_.window_size);
    window_ = SDL_CreateWindow(descriptor_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size[0],
                               size[1], flags);
    if (window_ == nullptr) fatal(std::string("no window: ") + SDL_GetError());
    apply_minimum_size();

    // The GPU library makes surfaces for X11 windows only; any other window (native Wayland) is
    // shown through the readback path.
    std::optional<SurfaceSource> source = surface_source_of(window_);
    readback_path_ = !source;
    if (!readback_path_) surface_source_ = *source;

    Result<std::unique_ptr<GpuContext>> created =
        create_gpu(descriptor_.gpu, readback_path_ ? nullptr : &surface_source_,
                   {.exact_timestamps = gpu_timer_wanted(statistics_enabled(args_), args_.environment.gpu_timer_off)});
    if (!created) exit_with_diagnostic("this needs a GPU with WebGPU support: " + created.error());
    std::unique_ptr<GpuContext> gpu = std::move(created).value();
    if (!readback_path_ && !gpu->surface) fatal("the window has no surface");

    int pixel_width = 0, pixel_height = 0;
    SDL_GetWindowSizeInPixels(window_, &pixel_width, &pixel_height);
    Viewport viewport =
        viewport_for(static_cast<uint32_t>(pixel_width), static_cast<uint32_t>(pixel_height), gpu->adapter_type);
    std::string presentation;
    if (readback_path_) {
        Result<std::unique_ptr<SdlPicture>> picture = SdlPicture::create(window_, descriptor_.present_mode == 0);
        if (!picture) {
            diagnostic(picture.error());
            fatal("the window has no surface");
        }
        picture_ = std::move(picture).value();
        readback_ = std::make_unique<ReadbackPresenter>(*gpu, *picture_, viewport.width, viewport.height);
        presentation = "readback to SDL " + picture_->renderer_name();
    } else {
        presenter_ = std::make_unique<Presenter>(*gpu, static_cast<uint32_t>(pixel_width),
                                                 static_cast<uint32_t>(pixel_height), descriptor_.max_frame_latency,
                                                 descriptor_.present_mode);
        presenter_->size_capped(viewport.width, viewport.height);
        presentation = "GPU surface";
    }
    const char* video_driver = SDL_GetCurrentVideoDriver();
    presentation += std::string(" on ") + (video_driver ? video_driver : "an unknown window system");
    std::optional<float> refresh = query_refresh_rate();
    const std::optional<Viewport> window_viewport = overlay_viewport_for(
        viewport, static_cast<uint32_t>(pixel_width), static_cast<uint32_t>(pixel_height));

    if (args_.stats) {
        std::string refresh_text = refresh ? format_shortest(*refresh) + " Hz" : "refresh rate unknown";
        // The readback path paces like Fifo when its renderer waits for the display, else like
        // Immediate, and keeps as many frames in flight as its ring holds.
        const WGPUPresentMode mode = presenter_ ? presenter_->present_mode()
                                     : picture_->vsync() ? WGPUPresentMode_Fifo
                                                         : WGPUPresentMode_Immediate;
        const uint32_t latency = presenter_ ? presenter_->max_frame_latency()
                                            : static_cast<uint32_t>(ReadbackPresenter::kFramesInFlight);
        // Under X11 the scale is ours to find: the line says where it came from.
        const std::string scale_text =
            x11_ ? format_shortest(desktop_scale_.scale) + " from " + std::string(scale_source_name(desktop_scale_.source))
                 : format_shortest(scale_factor(static_cast<uint32_t>(pixel_width))) + " from the compositor";
        std::fprintf(stderr,
                     "[stats] %s (%s) | %s %s latency %u | %ux%u at %sx | srgb-tagged %s | %s | %s | desktop scale %s\n",
                     gpu->adapter_name.c_str(), std::string(backend_name(gpu->backend)).c_str(),
                     std::string(format_name(gpu->surface_format)).c_str(),
                     std::string(present_mode_name(mode)).c_str(), latency, viewport.width, viewport.height,
                     format_shortest(viewport.scale).c_str(), is_srgb(gpu->surface_format) ? "true" : "false",
                     refresh_text.c_str(), presentation.c_str(), scale_text.c_str());
        std::fflush(stderr);
    }

    state_ = build_host_state(descriptor_, args_, std::move(gpu), viewport, &waker_, create_, false);
    state_->refresh_rate = refresh;
    state_->window_viewport = window_viewport;
    cursors_ = std::make_unique<Cursors>(args_.environment.cursor_theme, args_.environment.cursor_size);
    if (scale_watch_) scale_watch_->start([this] { waker_.wake(); });

    SDL_ShowWindow(window_);
    redraw_requested_ = true;
}

void Runner::choose_scale() {
    const char* driver = SDL_GetCurrentVideoDriver();
    x11_ = driver != nullptr && std::string_view(driver) == "x11";
    if (!x11_) return;
    if (args_.scale_given) scale_sources_.command_line = args_.scale;
    if (args_.environment.gdk_scale) scale_sources_.gdk_scale = *args_.environment.gdk_scale;
    scale_watch_ = X11ScaleWatch::connect();
    if (scale_watch_) {
        const ScaleSources found = scale_watch_->sources();
        scale_sources_.resources = found.resources;
        scale_sources_.xsettings = found.xsettings;
    }
    const ScaleChoice choice = choose_desktop_scale(scale_sources_);
    if (!choice.problem.empty()) diagnostic(choice.problem);
    desktop_scale_ = choice.chosen;
    // Only the X server's settings change while running, and only they need watching.
    if (desktop_scale_.source == ScaleSource::CommandLine || desktop_scale_.source == ScaleSource::GdkScale) {
        scale_watch_.reset();
    }
}

void Runner::follow_desktop_scale() {
    if (!scale_watch_) return;
    const ScaleSources found = scale_watch_->sources();
    scale_sources_.resources = found.resources;
    scale_sources_.xsettings = found.xsettings;
    const ScaleChoice choice = choose_desktop_scale(scale_sources_);
    if (choice.chosen.scale == desktop_scale_.scale) {
        desktop_scale_ = choice.chosen;
        return;
    }
    if (!choice.problem.empty()) diagnostic(choice.problem);
    // The window keeps its logical size: its pixels follow the scale, unless it fills the screen.
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    const std::array<float, 2> logical{static_cast<float>(width) / desktop_scale_.scale,
                                       static_cast<float>(height) / desktop_scale_.scale};
    desktop_scale_ = choice.chosen;
    if (args_.stats) {
        std::fprintf(stderr, "[stats] desktop scale %s from %s\n", format_shortest(desktop_scale_.scale).c_str(),
                     std::string(scale_source_name(desktop_scale_.source)).c_str());
        std::fflush(stderr);
    }
    apply_minimum_size();
    if (!fullscreen_shown_) {
        const std::array<int, 2> size = window_units(logical);
        SDL_SetWindowSize(window_, size[0], size[1]);
    }
    resize_to_window();
}

std::array<int, 2> Runner::window_units(std::array<float, 2> logical) const {
    int width = static_cast<int>(std::lround(logical[0] * units_per_logical()));
    int height = static_cast<int>(std::lround(logical[1] * units_per_logical()));
    // A scaled window larger than the screen (150 % on a 1920 x 1080 laptop) takes the screen.
    SDL_Rect usable;
    const int display = window_ != nullptr ? std::max(SDL_GetWindowDisplayIndex(window_), 0) : 0;
    if (x11_ && SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        width = std::min(width, usable.w);
        height = std::min(height, usable.h);
    }
    return {std::max(width, 1), std::max(height, 1)};
}

void Runner::apply_minimum_size() {
    if (!descriptor_.min_window_size) return;
    const std::array<int, 2> size = window_units(*descriptor_.min_window_size);
    SDL_SetWindowMinimumSize(window_, size[0], size[1]);
}

float Runner::scale_factor(uint32_t physical_width) const {
    int window_width = 0, window_height = 0;
    SDL_GetWindowSize(window_, &window_width, &window_height);
    // Pixels per window unit (above 1 on a scaled Wayland output), times the desktop's scale where
    // window units are pixels.
    float factor = window_width > 0 ? static_cast<float>(physical_width) / static_cast<float>(window_width) : 1.0f;
    if (!(factor > 0)) factor = 1.0f;
    return x11_ ? factor * desktop_scale_.scale : factor;
}

Viewport Runner::viewport_for(uint32_t physical_width, uint32_t physical_height, WGPUAdapterType adapter) const {
    const float factor = scale_factor(physical_width);
    return compute_viewport(static_cast<float>(physical_width) / factor, static_cast<float>(physical_height) / factor,
                            factor, descriptor_, adapter);
}

std::optional<Viewport> Runner::overlay_viewport_for(const Viewport& viewport, uint32_t physical_width,
                                                     uint32_t physical_height) const {
    // Only the CPU output cap moves the overlay: under the display cap it draws into the capped
    // target, and the readback path's stretch is the window library's.
    if (!presenter_) return std::nullopt;
    const float factor = scale_factor(physical_width);
    const Viewport window =
        compute_viewport(viewport.logical_width, viewport.logical_height, factor, descriptor_.max_scale,
                         descriptor_.responsive_rem);
    if (window.width != physical_width || window.height != physical_height || window == viewport) return std::nullopt;
    return window;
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
    if (minimised_ || occluded_) {
        deadline_.reset();
        return;
    }
    auto now = Clock::now();
    if (presenter_ && presenter_->take_retry_soon()) deadline_ = now + std::chrono::milliseconds(50);
    if (deadline_ && now < *deadline_) return;
    deadline_.reset();
    redraw_requested_ = true;
}

// ---- events -------------------------------------------------------------------

void Runner::handle(const SDL_Event& event) {
    if (event.type == wake_event_) {
        if (!state_) return;
        follow_desktop_scale();
        redraw_requested_ = true;
        return;
    }
    if (!state_ && event.type != SDL_QUIT) return;
    const double now = std::chrono::duration<double>(Clock::now() - start_).count();
    switch (event.type) {
        case SDL_QUIT: exit_ = true; break;
        case SDL_WINDOWEVENT: handle_window_event(event.window); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool pressed = event.type == SDL_KEYDOWN;
            const SDL_Keymod mods = SDL_GetModState();
            Key key = key_from_sdl(event.key.keysym.sym, (mods & KMOD_SHIFT) != 0);
            // The text a key press produces arrives as the next event; give it to the key event.
            std::string text;
            SDL_Event next;
            if (pressed && SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1) {
                SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
                text = next.text.text;
            }
            orvane::key(state_->input, key, text, pressed, event.key.repeat != 0);
            modifiers(state_->input, (mods & KMOD_ALT) != 0, (mods & KMOD_CTRL) != 0, (mods & KMOD_SHIFT) != 0,
                      (mods & KMOD_GUI) != 0);
            if (pressed && event.key.keysym.sym == SDLK_ESCAPE && fullscreen_shown_) {
                state_->requests.fullscreen = FullscreenRequest::Off;
                apply_requests();
            }
            break;
        }
        case SDL_TEXTINPUT: text_input(state_->input, event.text.text); break;
        // SDL reports pointer positions in window units: logical pixels on Wayland, pixels on X11.
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) break;  // touches arrive as touches
            pointer_move(state_->input, static_cast<float>(event.motion.x) / units_per_logical(),
                         static_cast<float>(event.motion.y) / units_per_logical(), now);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID) break;
            if (auto b = button_from_sdl(event.button.button)) {
                button(state_->input, *b, event.type == SDL_MOUSEBUTTONDOWN, now);
            }
            break;
        case SDL_MOUSEWHEEL: wheel_from_sdl(state_->input, event.wheel); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            TouchPhase phase = event.type == SDL_FINGERDOWN ? TouchPhase::Started
                               : event.type == SDL_FINGERUP ? TouchPhase::Ended
                                                            : TouchPhase::Moved;
            touch(state_->input, static_cast<uint64_t>(event.tfinger.fingerId), phase,
                  event.tfinger.x * static_cast<float>(w) / units_per_logical(),
                  event.tfinger.y * static_cast<float>(h) / units_per_logical(), now);
            break;
        }
        case SDL_DROPBEGIN: hover_file(state_->input, true); break;
        case SDL_DROPFILE:
            if (event.drop.file != nullptr) {
                drop_file(state_->input, event.drop.file);
                SDL_free(event.drop.file);
            }
            break;
        case SDL_DROPCOMPLETE: hover_file(state_->input, false); break;
        default: break;
    }
    const bool acted =
        event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEWHEEL ||
        event.type == SDL_FINGERDOWN || event.type == SDL_FINGERMOTION ||
        (event.type == SDL_MOUSEMOTION && event.motion.which != SDL_TOUCH_MOUSEID &&
         pointer_travelled(event.motion.x, event.motion.y));
    if (acted) person_acted();
}

bool Runner::pointer_travelled(int x, int y) {
    // On the screen, not in the window: a window moved under a resting pointer reports the pointer
    // at a new place in the window. (The window library's global pointer state is not kept current
    // for every kind of input, so the place is worked out from the window's.)
    int left = 0, top = 0;
    SDL_GetWindowPosition(window_, &left, &top);
    const std::array<int, 2> at{left + x, top + y};
    const bool travelled = pointer_seen_ && *pointer_seen_ != at;
    pointer_seen_ = at;
    return travelled;
}

void Runner::person_acted() {
    state_->person_input = true;
    if (args_.exit_on_input) exit_ = true;
}

void Runner::handle_window_event(const SDL_WindowEvent& event) {
    const double now = std::chrono::duration<double>(Clock::now() - start_).count();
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
        case SDL_WINDOWEVENT_FOCUS_GAINED: focus(state_->input, true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: focus(state_->input, false); break;
        case SDL_WINDOWEVENT_LEAVE: pointer_leave(state_->input, now); break;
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

    Viewport viewport = viewport_for(w, h, state_->gpu->adapter_type);
    if (presenter_) {
        presenter_->reconfigure(w, h);
        presenter_->size_capped(viewport.width, viewport.height);
    }
    if (readback_) readback_->size_render_target(viewport.width, viewport.height);
    state_->window_viewport = overlay_viewport_for(viewport, w, h);
    if (viewport != state_->viewport) {
        state_->viewport = viewport;
        // Between a device loss and a rebuild that succeeds there is no app: the next one is made
        // at this size.
        if (state_->app) state_->app->resize(*state_->gpu, viewport);
    }
    state_->refresh_rate = query_refresh_rate();
    redraw_requested_ = true;
}

void Runner::visibility_changed() {
    if (!state_) return;
    const bool pause = descriptor_.audio.pause_when_hidden;
    if (minimised_) {
        if (pause) state_->audio->set_paused(true);
        return;
    }
    if (pause) state_->audio->set_paused(occluded_);
    if (!occluded_) {
        last_frame_.reset();  // the next frame's delta is 0
        redraw_requested_ = true;
    }
}

// ---- one frame ----------------------------------------------------------------

void Runner::frame() {
    const auto now = Clock::now();
    const double time = std::chrono::duration<double>(now - start_).count();
    const float delta = last_frame_ ? std::chrono::duration<float>(now - *last_frame_).count() : 0.0f;
    if (minimised_ || occluded_) return;
    last_frame_ = now;
    if (!state_) return;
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

    prepare_frame(*state_);
    run_update(*state_);
    apply_requests();
    RenderedFrame rendered;
    if (presenter_) {
        PresenterSource source(*presenter_);
        rendered = render_step(*state_, source);
        if (rendered.produced) presenter_->present(std::move(rendered.surface_texture));
    } else if (readback_) {
        rendered = render_step(*state_, *readback_);
        if (rendered.produced) readback_->present();
    } else {
        return;
    }
    if (!rendered.produced) {
        deadline_ = now + std::chrono::milliseconds(50);
        return;
    }
    if (state_->stats) {
        const auto presented = Clock::now();
        const double cpu_ms =
            std::chrono::duration<double, std::milli>(presented - now).count() - rendered.acquire_wait_ms;
        record_frame(*state_->stats, cpu_ms, rendered.acquire_wait_ms, presented);
        window_report(*state_->stats, presented);
    }
}

bool Runner::rebuild() {
    diagnostic("rebuilding the GPU device, the surface and the app");
    presenter_.reset();
    readback_.reset();
    // Everything made on the lost device goes before its instance, adapter and surface pass to the
    // new one: the overlay may still be compiling through the lost context on a thread of its own.
    release_gpu(*state_);
    Result<std::unique_ptr<GpuContext>> created = recreate_gpu(
        *state_->gpu, descriptor_.gpu, readback_path_ ? nullptr : &surface_source_,
        {.exact_timestamps = gpu_timer_wanted(statistics_enabled(args_), args_.environment.gpu_timer_off)});
    if (!created || (!readback_path_ && !created.value()->surface)) return false;
    std::unique_ptr<GpuContext> gpu = std::move(created).value();

    if (readback_path_) {
        readback_ = std::make_unique<ReadbackPresenter>(*gpu, *picture_, state_->viewport.width,
                                                        state_->viewport.height);
    } else {
        int pixel_width = 0, pixel_height = 0;
        SDL_GetWindowSizeInPixels(window_, &pixel_width, &pixel_height);
        presenter_ = std::make_unique<Presenter>(*gpu, static_cast<uint32_t>(pixel_width),
                                                 static_cast<uint32_t>(pixel_height), descriptor_.max_frame_latency,
                                                 descriptor_.present_mode);
        presenter_->size_capped(state_->viewport.width, state_->viewport.height);
    }

    replace_gpu(*state_, std::move(gpu), create_);
    // The old device's memory was freed in the middle of the heap, where the allocator keeps it;
    // without handing it back the resident size grows with every rebuild.
    wgpuInstanceProcessEvents(state_->gpu->instance.get());
    malloc_trim(0);
    return true;
}

void Runner::apply_requests() {
    WindowRequests& requests = state_->requests;
    if (requests.fullscreen != FullscreenRequest::None) {
        const bool on = requests.fullscreen == FullscreenRequest::On;
        if (on != fullscreen_shown_) {
            SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            fullscreen_shown_ = on;
            // The window library may already count the new size as current and send no resize.
            resize_to_window();
        }
        requests.fullscreen = FullscreenRequest::None;
    }
    if (requests.title) {
        SDL_SetWindowTitle(window_, requests.title->c_str());
        requests.title.reset();
    }
    const Cursor icon = shown_cursor(requests.cursor, state_->overlay && state_->overlay->pointer_over_link());
    const bool hidden = icon == Cursor::None;
    if (!hidden && cursor_icon_shown_ != icon) {
        if (SDL_Cursor* cursor = cursors_->get(icon)) SDL_SetCursor(cursor);
        cursor_icon_shown_ = icon;
    }
    if (cursor_hidden_ != hidden) {
        SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
        cursor_hidden_ = hidden;
    }
    hold_screen_saver();
}

void Runner::hold_screen_saver() {
    // Like a video player: a fullscreen picture someone is using holds the screen saver off; a
    // window, or ambient play that nobody is using, lets the desktop blank and lock.
    const bool hold = fullscreen_shown_ && !state_->ambient_playing;
    if (hold == screen_saver_held_) return;
    if (hold) {
        SDL_DisableScreenSaver();
    } else {
        SDL_EnableScreenSaver();
    }
    screen_saver_held_ = hold;
}

}  // namespace

void run_windowed(const AppDescriptor& descriptor, const Args& args, AppFactory create) {
    // glibc raises its mmap threshold to the size of each large block freed, so after the first
    // device is torn down the next one's multi-megabyte buffers land in the heap, fragment it, and
    // the resident size grows with every rebuild. A fixed threshold sends them to mmap and back.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    SDL_SetHint(SDL_HINT_APP_NAME, descriptor.title.c_str());
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The window library holds the desktop's screen saver off for as long as a program runs unless
    // told otherwise; the runner holds it off itself, only while that is wanted.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    const WindowSystemChoice choice =
        choose_window_system(c_string(args.environment.video_driver), c_string(args.environment.display),
                             c_string(args.environment.wayland_display));
    if (!choice.problem.empty()) exit_with_diagnostic(choice.problem);
    if (SDL_Init(SDL_INIT_EVENTS) != 0) fatal(std::string("no event loop: ") + SDL_GetError());
    bool video = choice.drivers.empty() && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    std::string refusals = choice.drivers.empty() ? SDL_GetError() : "";
    for (const std::string& driver : choice.drivers) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
        video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (video) break;
        refusals += (refusals.empty() ? "" : "; ") + driver + ": " + SDL_GetError();
    }
    // A display that is named but doesn't answer is the machine's state, not a broken program.
    if (!video) exit_with_diagnostic("no window system answered (" + refusals + ")");
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    const uint32_t wake_event = SDL_RegisterEvents(1);
    if (wake_event == static_cast<uint32_t>(-1)) fatal(std::string("no event loop: ") + SDL_GetError());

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
