// The host state and the frame step every host shares: everything a host keeps between frames,
// owned by one root (the window runner, the screen-saver host or the headless run) and passed down
// by reference, and the steps every frame takes in each of them: building the state, the frame
// preparation, `update`, and the render step.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "orvane/app/app.h"
#include "orvane/app/args.h"
#include "orvane/core/input.h"
#include "orvane/frame/reduced_motion.h"
#include "orvane/app/window_requests.h"
#include "orvane/audio/audio.h"
#include "orvane/gpu/context.h"
#include "orvane/overlay/overlay.h"
#include "orvane/stats/stats.h"
#include "orvane/timer/timer.h"

namespace orvane {

// The full-screen fade from the background colour at start-up.
struct IntroVeil {
    enum class Phase : uint8_t { Waiting, Running, Absent };
    Phase phase = Phase::Absent;
    double start = 0;
    float delay = 0;
    float duration = 0;
};

// Opacity multiplier of the veil at `time` (1 while waiting), or none once it is no longer drawn.
std::optional<float> veil_opacity(const IntroVeil& veil, double time);

struct HostState {
    const AppDescriptor& descriptor;
    const Args& args;
    bool headless = false;
    Waker* waker = nullptr;

    std::unique_ptr<GpuContext> gpu;
    std::unique_ptr<Overlay> overlay;
    std::unique_ptr<AudioFacility> audio;
    Machine machine;
    std::unique_ptr<GpuTimer> timer;    // absent without statistics or timestamp queries
    std::unique_ptr<Statistics> stats;  // absent when statistics are off

    bool reduced_motion_option = false;
    // Written by the watcher thread, read each frame.
    std::shared_ptr<std::atomic<uint8_t>> desktop_reduced_motion = std::make_shared<std::atomic<uint8_t>>(0);
    // Where the host puts its background threads to sleep while it draws nothing.
    std::shared_ptr<WatcherGate> watchers = std::make_shared<WatcherGate>();

    Viewport viewport;
    // Set by a windowed host whose output cap (not the display's scale) makes the render size
    // smaller than the window: the overlay's viewport at the window's resolution, where it is
    // drawn after the upscale so that its text stays sharp.
    std::optional<Viewport> window_viewport;
    double time = 0;
    float delta = 0;
    std::optional<float> refresh_rate;
    // The host's frame cap (frames a second), and the last frame's time from its start to its
    // presentation, which the application's budget judges under a cap.
    std::optional<double> frame_cap;
    float last_frame_busy = 0;

    IntroVeil veil;
    bool frame_rendered = false;  // a frame has been rendered; the next update starts the intros
    // This frame steps the CPU state only (a headless slice's frames before its run-in): `update`
    // settles what `render` would have settled, since `render` does not run.
    bool render_skipped = false;
    bool intros_started = false;
    // Ambient play asked (--ambient or the screen-saver host), and no interface over the picture.
    bool ambient = false;
    bool interface_hidden = false;
    // The wallpaper's: the pointer in `input` is the desktop's, read each frame (see UpdateContext).
    bool pointer_passing = false;
    // Set by the host when a person acted since the last update; cleared by it.
    bool person_input = false;
    // What the last update reported: nobody is using the program, it plays by itself.
    bool ambient_playing = false;

    Input input;
    WindowRequests requests;
    // The overlay's keyboard focus between the release of a lost device and its replacement.
    std::optional<uint32_t> focus_across_rebuild;

    std::unique_ptr<App> app;

    bool reduced_motion() const {
        return reduced_motion_option || desktop_reduced_motion->load(std::memory_order_relaxed) != 0;
    }
};

// Builds the host state in its fixed order, ending with the application's create and resize.
std::unique_ptr<HostState> build_host_state(const AppDescriptor& descriptor, const Args& args,
                                                std::unique_ptr<GpuContext> gpu, const Viewport& viewport, Waker* waker,
                                                AppFactory create, bool headless);

// The application's create with a context built from the state, then its resize.
void create_app(HostState& state, AppFactory create);

// After a device loss, before a new device is made: the application, the overlay and the timer go,
// with the work the overlay still does on a thread of its own through the lost context (whose
// instance, adapter and surface the new device takes over). Until `replace_gpu` there are none.
void release_gpu(HostState& state);

// Then: a new overlay, timer and application on the new device (the old ones released first if
// they are still there). The input, the options, the audio facility, the statistics and the
// overlay's keyboard focus stay.
void replace_gpu(HostState& state, std::unique_ptr<GpuContext> gpu, AppFactory create);

// Framework work before `update`: device poll, GPU timings collected, audio step, overlay frame
// start and input, intro veil.
void prepare_frame(HostState& state);

// The application's update, then the per-frame input is cleared.
void run_update(HostState& state);

// What the render step yields.
struct RenderedFrame {
    bool produced = false;         // an output was acquired and drawn
    gpu::Texture surface_texture;  // windowed: the texture to present
    double acquire_wait_ms = 0;
};

// Renders the application into `source`, output `output_index` of the host's: the first output
// carries the overlay, further ones the application's picture alone.
RenderedFrame render_step(HostState& state, FrameSource& source, uint32_t output_index = 0);

// The pass timer's switch: on with the statistics, unless the environment turns it off.
bool frame_timer_wanted(const Args& args);

}  // namespace orvane
