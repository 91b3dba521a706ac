// The output onto a window's GPU surface: a window the program made, or one it was given (the
// screen saver's, later a wallpaper's). Configuration, acquisition and presentation are the
// presenter's; the capped render target and its upscale follow the output's viewport. Several
// surface outputs share one device: the first uses the context's surface, each further one makes
// its own on the device's instance, which outlives a device's replacement. An output goes before
// the context it was made on.
#pragma once

#include <cstdint>
#include <memory>

#include "orvane/core/result.h"
#include "orvane/output/output.h"
#include "orvane/output/presenter.h"

namespace orvane {

struct SurfaceSettings {
    uint32_t max_frame_latency = 2;
    uint8_t present_mode = 0;  // 0 vsync (Fifo), 1 Immediate, 2 Mailbox
};

class SurfaceOutput final : public Output {
public:
    // `gpu` has a surface for the window; the output configures it.
    SurfaceOutput(GpuContext& gpu, const OutputShape& shape, const ViewportRule& rule, const SurfaceSettings& settings);
    // An output for another X11 window on the device's X server, with a surface of its own. Fails,
    // saying so, when no surface is made or it can't show the device's surface format.
    static Result<std::unique_ptr<SurfaceOutput>> for_window(GpuContext& gpu, const SurfaceSource& window,
                                                             const OutputShape& shape, const ViewportRule& rule,
                                                             const SurfaceSettings& settings);

    std::optional<FrameOutput> acquire() override;
    void finish(WGPUCommandEncoder encoder, const FrameOutput& output) override;
    WGPUTextureView window_view() override;
    void present(gpu::Texture surface_texture) override;
    OutputDescription describe() const override;
    void move_to(GpuContext* gpu) override;
    bool take_retry_soon() override { return presenter_ && presenter_->take_retry_soon(); }

private:
    SurfaceOutput(GpuContext& gpu, gpu::Surface surface, const OutputShape& shape, const ViewportRule& rule,
                  const SurfaceSettings& settings);
    void fit_targets() override;
    WGPUSurface surface() const { return own_surface_ ? own_surface_.get() : gpu_->surface.get(); }

    GpuContext* gpu_;
    gpu::Surface own_surface_;  // absent on the context's own surface
    SurfaceSettings settings_;
    std::unique_ptr<Presenter> presenter_;  // absent between a device's loss and its replacement
};

}  // namespace orvane
