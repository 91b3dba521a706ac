// The application interface: the descriptor the start function fills, the viewport, the four
// hooks and what they receive. Everything here is owned by the runner state and handed to the
// application by reference for the duration of one call.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gpu/handles.h"

namespace orvane {

struct Args;
struct GpuContext;
struct RunnerState;
class AudioFacility;
class GpuTimer;
class Overlay;
class Waker;

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};

struct CubicBezier {
    float x1, y1, x2, y2;
};

// What the overlay draws on top of every frame: logo, contact link, intro fade.
struct BrandCard {
    struct Transition {
        CubicBezier easing{0.25f, 0.1f, 0.25f, 1.0f};
        float delay = 0.6f;
        float duration = 1.2f;
        float start_opacity = 0.01f;
    };
    struct Link {
        std::string label;
        std::string url;
    };
    Transition intro;
    std::vector<Link> links;
    std::string logo_url;
    std::span<const std::byte> logo_svg;
    Color logo_tint{1, 1, 1, 1};
    float logo_alpha = 1.0f;
    std::span<const std::byte> font;
    uint16_t font_weight = 400;
    float link_underline_duration = 0.6f;
    float link_underline_reduced_duration = 0.01f;
    Color text_color{0.949f, 0.949f, 0.949f, 1.0f};
    float link_line_height = 22;
    float focus_ring_gap = 6;
    float letter_spacing = -0.2f;
    float reduced_motion_intro_duration = 1.2f;
};

struct ResponsiveRem {
    float breakpoint;
    float wide_divisor;
    float narrow_divisor;
};

struct VeilTiming {
    float duration;
    float reduced_motion_duration;
};

struct AudioSettings {
    uint64_t fft_size = 2048;
    std::array<float, 2> spectrum_range{-30.0f, -100.0f};
    float volume = 0.8f;
    bool enabled = true;
    bool pause_when_hidden = true;
};

// GPU feature names (the API's numbering); a set of at most a few entries.
using FeatureSet = std::vector<uint32_t>;

struct AppDescriptor {
    std::optional<WGPULimits> gpu_limits;
    std::optional<BrandCard> brand_card;
    std::string title;
    std::optional<ResponsiveRem> responsive_rem;
    std::optional<float> max_scale = 2.0f;
    AudioSettings audio;
    Color background{0, 0, 0, 1};
    FeatureSet optional_features;
    FeatureSet required_features;
    std::array<float, 2> window_size{1440, 900};
    std::optional<VeilTiming> veil = VeilTiming{1.2f, 0.4f};
    std::optional<std::array<float, 2>> min_window_size;
    uint32_t max_frame_latency = 2;
    bool unorm_surface = true;
    bool unchecked_shaders = false;
    bool manual_reveal = false;
    uint8_t present_mode = 0;  // 0 vsync (Fifo), 1 Immediate, 2 Mailbox
};

struct Viewport {
    float logical_width = 0;
    float logical_height = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    float scale = 1;
    float rem = 16;

    bool operator==(const Viewport&) const = default;
};

// Logical size and the window's (or --scale's) factor -> render size, capped scale and rem.
Viewport compute_viewport(float logical_width, float logical_height, float scale_factor,
                          const AppDescriptor& descriptor);

// Hardware facts, computed once at start.
struct Machine {
    uint32_t threads = 1;  // available parallelism: affinity mask and cgroup CPU quota honoured
    double memory_gib = 0;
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

// The view the frame's final image goes into; windowed it also carries the texture to present.
struct FrameOutput {
    WGPUTexture surface_texture = nullptr;  // owned by the surface; absent headless
    WGPUTextureView view = nullptr;         // borrowed for this frame
};

class FrameTarget;

// The mode's provider of the output: the presenter (windowed) or the offscreen target.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual std::optional<FrameOutput> acquire() = 0;
    virtual void finish(WGPUCommandEncoder encoder, const FrameOutput& output) = 0;
};

// One frame's access to the GPU, built fresh by the render step and handed to `render`.
class FrameTarget {
public:
    FrameTarget(GpuContext& gpu, GpuTimer* timer, Overlay& overlay, double time, float delta,
                const Viewport& viewport, Color background, FrameSource& source);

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

    // The frame's encoder, created on first use ("orvane-frame").
    WGPUCommandEncoder encoder();
    // Finishes and submits the pending encoder, if any; the next `encoder` call starts a new one.
    void submit();
    // Acquires the output on first call (submitting pending work first); none when acquisition failed.
    std::optional<FrameOutput> output();

    bool output_requested() const { return output_requested_; }
    // Hands the pending encoder (created when there is none) to the caller, who submits it.
    gpu::CommandEncoder take_encoder();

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
    virtual void update(RunnerState& state, double time, float delta) = 0;
    virtual void render(FrameTarget& target) = 0;
};

using AppFactory = std::unique_ptr<App> (*)(CreateContext& context);

// The framework's entry: parses the command line, then runs windowed or headless. Ends the
// process on failure; returns when the window closes or the headless run completes.
int run(AppDescriptor descriptor, AppFactory create, int argc, char** argv);

}  // namespace orvane
