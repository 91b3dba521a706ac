// The application contract: the descriptor the start function fills, the viewport rule, the
// frame target and source, the four hooks and what they receive. Everything here is owned by the
// runner state and handed to the application by reference for the duration of one call.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvane/app/options.h"
#include "orvane/app/window_requests.h"
#include "orvane/audio/audio.h"
#include "orvane/core/input.h"
#include "orvane/core/values.h"
#include "orvane/core/viewport.h"
#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"
#include "orvane/overlay/brand_card.h"
#include "orvane/stats/stats.h"

namespace orvane {

struct Args;
class GpuTimer;
class Overlay;
class Waker;

struct VeilTiming {
    float duration;
    float reduced_motion_duration;
};

struct AppDescriptor {
    GpuSettings gpu;
    std::optional<BrandCard> brand_card;
    std::string title;
    std::optional<ResponsiveRem> responsive_rem;
    std::optional<float> max_scale = 2.0f;
    // The cap in windowed runs on a CPU adapter (a software rasteriser), where every output pixel
    // costs CPU time in the last passes; the lower of the two caps holds. Absent: max_scale alone.
    std::optional<float> cpu_max_scale;
    AudioSettings audio;
    Color background{0, 0, 0, 1};
    std::array<float, 2> window_size{1440, 900};
    std::optional<VeilTiming> veil = VeilTiming{1.2f, 0.4f};
    std::optional<std::array<float, 2>> min_window_size;
    uint32_t max_frame_latency = 2;
    bool manual_reveal = false;
    uint8_t present_mode = 0;  // 0 vsync (Fifo), 1 Immediate, 2 Mailbox
    // Written into every film, so that parts rendered by different builds don't join.
    std::string build_version;
    // The application's options whose frames depend on the GPU's pick of earlier frames: a film
    // with one of them can't be split into slices or parts.
    std::vector<std::string> pick_options;
    // The application's own option table; --help and the manual list it after the framework's rows.
    std::span<const Option> options;
};

// Every option of the program: the framework's rows, then the application's.
inline std::vector<Option> program_options(const AppDescriptor& descriptor) {
    return program_options(descriptor.options);
}

// The scale cap on `adapter`: max_scale, lowered to cpu_max_scale on a CPU adapter. A NaN cap caps
// nothing.
inline std::optional<float> scale_cap(const AppDescriptor& descriptor, WGPUAdapterType adapter) {
    auto usable = [](std::optional<float> cap) { return cap && !std::isnan(*cap); };
    if (adapter != WGPUAdapterType_CPU || !usable(descriptor.cpu_max_scale)) return descriptor.max_scale;
    if (!usable(descriptor.max_scale)) return descriptor.cpu_max_scale;
    return std::min(*descriptor.max_scale, *descriptor.cpu_max_scale);
}

// The viewport rule with the descriptor's scale cap (for `adapter`; windowed runs name theirs) and
// rem rule.
inline Viewport compute_viewport(float logical_width, float logical_height, float scale_factor,
                                 const AppDescriptor& descriptor, WGPUAdapterType adapter = WGPUAdapterType_Unknown) {
    return compute_viewport(logical_width, logical_height, scale_factor, scale_cap(descriptor, adapter),
                            descriptor.responsive_rem);
}

// Hardware facts, computed once at start.
struct Machine {
    uint32_t threads = 1;  // available parallelism: affinity mask and cgroup CPU quota honoured
    double memory_gib = 0;
    // What this process may use: the installed memory, or the cgroup's memory limit when lower.
    double usable_memory_gib = 0;
};
Machine query_machine();

// What `create` receives.
struct CreateContext {
    Waker* waker;  // absent in headless mode
    AudioFacility& audio;
    GpuContext& gpu;
    const Args& args;
    Overlay& overlay;
    const Machine& machine;
    const AppDescriptor& descriptor;
    const Viewport& viewport;
};

// What `update` receives, built by the frame step from the host state for one call: this frame's
// input, the window requests it may make, the overlay to draw into and the host's facts.
struct UpdateContext {
    const Input& input;
    WindowRequests& requests;
    Overlay& overlay;
    const Viewport& viewport;
    bool headless;        // a fixed-clock offscreen run: no window, no adaptation by wall time
    bool render_skipped;  // this frame steps the CPU state only; `render` does not run after it
    bool ambient;           // the host asks the application to play by itself
    bool person_input;      // a person pressed, typed or moved the pointer since the last update
    bool interface_hidden;  // draw no interface over the picture (a screen saver shows the picture alone)
    // The pointer moves over the desktop, not over the picture (a wallpaper): the picture may lean
    // toward it, but it is nobody's input and ambient play goes on.
    bool pointer_passing = false;
    const AudioFrame& audio;  // the sound's analysis at this frame's time; all zero without sound
    // The host's frame cap: the least time between frames (none: uncapped), and how long the last
    // frame took from its start to its presentation, which a capped frame delta no longer shows.
    std::optional<float> frame_interval = std::nullopt;
    float last_frame_busy = 0;
    // Set by `update`: the scene's target size and render scale, for the statistics line.
    std::optional<SceneReport> scene_report;
    // Set by `update`: the application is playing by itself this frame, nobody is using it.
    bool ambient_playing = false;
};

// The view the frame's final image goes into; windowed it also owns the texture to present, until
// the render step hands it on to be presented.
struct FrameOutput {
    gpu::Texture surface_texture;    // the surface's current texture; absent headless
    WGPUTextureView view = nullptr;  // borrowed for this frame
};

class FrameTarget;

// What the frame target borrows from the output it draws (orvane/output: a window's surface, a
// readback, an offscreen texture): its acquisition and the passes that finish its frame.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual std::optional<FrameOutput> acquire() = 0;
    virtual void finish(WGPUCommandEncoder encoder, const FrameOutput& output) = 0;
    // After `finish`: a view of the window's own texture when the output was a smaller target
    // stretched onto it, else null.
    virtual WGPUTextureView window_view() { return nullptr; }
};

// One frame's access to the GPU, built fresh by the render step and handed to `render`.
class FrameTarget {
public:
    FrameTarget(GpuContext& gpu, GpuTimer* timer, Overlay& overlay, double time, float delta, const Viewport& viewport,
                Color background, FrameSource& source);

    GpuContext& gpu;
    GpuTimer* timer;
    Overlay& overlay;
    double time;
    float delta;
    Viewport viewport;
    Color background;
    double acquire_wait_ms = 0;
    bool acquire_failed = false;
    bool overlay_drawn = false;
    // The host draws the overlay after the upscale, at the window's resolution: the application
    // leaves it out of its passes on the output.
    bool overlay_after_upscale = false;
    // Which of the host's outputs this frame draws (0, the first, unless the host holds several),
    // so that the application can choose that output's scene, pointer or slice.
    uint32_t output_index = 0;

    // The frame's encoder, created on first use ("orvane-frame").
    WGPUCommandEncoder encoder();
    // Finishes and submits the pending encoder, if any; the next `encoder` call starts a new one.
    void submit();
    // Acquires the output on first call (submitting pending work first); null when acquisition failed.
    // Valid for the rest of the frame.
    const FrameOutput* output();

    bool output_requested() const { return output_requested_; }
    // Hands the pending encoder (created when there is none) to the caller, who submits it.
    gpu::CommandEncoder take_encoder();
    // Hands the acquired surface texture to the caller, who presents it; empty headless or unacquired.
    gpu::Texture take_surface_texture();

private:
    FrameSource& source_;
    gpu::CommandEncoder encoder_;
    std::optional<FrameOutput> output_;
    bool output_requested_ = false;
};

// The four hooks. `create` is the factory handed to `run`; the other three are virtual.
class App {
public:
    virtual ~App() = default;
    virtual void resize(GpuContext& gpu, const Viewport& viewport) = 0;
    virtual void update(UpdateContext& context, double time, float delta) = 0;
    virtual void render(FrameTarget& target) = 0;
};

using AppFactory = std::unique_ptr<App> (*)(CreateContext& context);

}  // namespace orvane
