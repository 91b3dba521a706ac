// The offscreen output: its texture at the render size and the hand-over to its sink.
#include "orvane/output/offscreen_output.h"

#include <string>

namespace orvane {

// Checks the render size against the device's largest 2D texture before anything is built. The
// constructor itself makes the texture without that check.
Result<std::unique_ptr<OffscreenOutput>> OffscreenOutput::create(GpuContext& gpu, const OutputShape& shape,
                                                                 const ViewportRule& rule) {
    const Viewport viewport = compute_viewport(shape.logical_width, shape.logical_height, shape.scale, rule.cap, rule.rem);
    WGPULimits limits{};
    wgpuDeviceGetLimits(gpu.device.get(), &limits);
    if (viewport.width > limits.maxTextureDimension2D || viewport.height > limits.maxTextureDimension2D) {
        return fail("the render size " + std::to_string(viewport.width) + "x" + std::to_string(viewport.height) +
                    " is larger than this GPU draws (" + std::to_string(limits.maxTextureDimension2D) +
                    " pixels a side at most)");
    }
    return std::make_unique<OffscreenOutput>(gpu, shape, rule);
}

// Makes the texture at once through move_to, at the viewport size.
OffscreenOutput::OffscreenOutput(GpuContext& gpu, const OutputShape& shape, const ViewportRule& rule)
    : Output(shape, rule), gpu_(&gpu) {
    move_to(&gpu);
}

// Passes on the index set beforehand. Without a sink the frame is drawn and nobody keeps it.
void OffscreenOutput::finish(WGPUCommandEncoder encoder, const FrameOutput&) {
    if (sink_) sink_->on_drawn(encoder, index_);
}

// There is no surface to present; the sink is only told the frame was submitted.
void OffscreenOutput::present(gpu::Texture) {
    if (sink_) sink_->on_submitted();
}

OutputDescription OffscreenOutput::describe() const {
    return {.presentation = "offscreen",
            .format = gpu_ ? gpu_->surface_format : WGPUTextureFormat_Undefined,
            .pixel_width = viewport().width,
            .pixel_height = viewport().height,
            .viewport = viewport()};
}

// The old texture is released before the new one is made. A null device leaves the output with no
// texture.
void OffscreenOutput::move_to(GpuContext* gpu) {
    target_ = {};
    gpu_ = gpu;
    if (gpu) target_ = create_render_target(*gpu, "orvane-offscreen", viewport().width, viewport().height);
}

// Remakes the texture on the current device only when its size differs from the viewport's.
void OffscreenOutput::fit_targets() {
    if (gpu_ && (target_.width != viewport().width || target_.height != viewport().height)) move_to(gpu_);
}

}  // namespace orvane
