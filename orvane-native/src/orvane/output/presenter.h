// The window surface's configuration, frame acquisition and presentation, and the capped render
// target with its upscale pass for scale factors above the cap. One per surface; the surface (the
// context's, or one an output made for another window) belongs to the caller and outlives it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orvane/app/app.h"
#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"
#include "orvane/gpu/texture.h"

namespace orvane {

// The texture rendered into when the render size is capped, and the upscale's bind group reading it.
struct CappedTarget {
    TextureWithView target;
    gpu::BindGroup bind_group;
};

class Presenter {
public:
    Presenter(GpuContext& gpu, WGPUSurface surface, uint32_t width, uint32_t height, uint32_t max_frame_latency,
              uint8_t present_mode);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // On resize: only for a non-zero size that differs from the configuration's.
    void reconfigure(uint32_t width, uint32_t height);
    // Renders through an intermediate texture when the render size differs from the surface's.
    void size_capped(uint32_t render_width, uint32_t render_height);
    // The surface texture and the view to draw into, or none (and retry soon) after two attempts.
    std::optional<FrameOutput> acquire();
    // Draws the capped target over the surface texture; nothing when rendering uncapped.
    void record_upscale(WGPUCommandEncoder encoder, const FrameOutput& output);
    // This frame's view of the surface texture, whether or not the frame was drawn into it.
    WGPUTextureView surface_view() const { return frame_view_.get(); }
    // Presents the surface texture the render step handed back; it is released here.
    void present(gpu::Texture surface_texture);

    bool take_retry_soon() { return std::exchange(retry_soon_, false); }
    const WGPUSurfaceConfiguration& configuration() const { return configuration_; }
    WGPUPresentMode present_mode() const { return configuration_.presentMode; }
    uint32_t max_frame_latency() const { return max_frame_latency_; }
    const std::optional<CappedTarget>& capped() const { return capped_; }

private:
    void configure();

    GpuContext& gpu_;
    WGPUSurface surface_;
    WGPUSurfaceConfiguration configuration_{};
    uint32_t max_frame_latency_ = 2;
    std::optional<CappedTarget> capped_;
    gpu::BindGroupLayout upscale_layout_;
    gpu::RenderPipeline upscale_pipeline_;
    gpu::TextureView frame_view_;  // this frame's view of the surface texture
    bool retry_soon_ = false;
};

std::string_view present_mode_name(WGPUPresentMode mode);

// The descriptor's present mode (0 vsync, 1 Immediate, 2 Mailbox) when the surface lists it, else Fifo.
WGPUPresentMode choose_present_mode(std::span<const WGPUPresentMode> available, uint8_t wanted);

// The windowed frame source: acquisition and the upscale pass of a Presenter.
class PresenterSource final : public FrameSource {
public:
    explicit PresenterSource(Presenter& presenter) : presenter_(presenter) {}
    std::optional<FrameOutput> acquire() override { return presenter_.acquire(); }
    void finish(WGPUCommandEncoder encoder, const FrameOutput& output) override {
        presenter_.record_upscale(encoder, output);
    }
    WGPUTextureView window_view() override { return presenter_.capped() ? presenter_.surface_view() : nullptr; }

private:
    Presenter& presenter_;
};

}  // namespace orvane
