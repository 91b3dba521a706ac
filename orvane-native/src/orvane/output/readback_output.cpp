// The readback output: the readback presenter at the output's render size.
#include "orvane/output/readback_output.h"

namespace orvane {

ReadbackOutput::ReadbackOutput(GpuContext& gpu, PictureSink& picture, const OutputShape& shape,
                               const ViewportRule& rule)
    : Output(shape, rule), gpu_(&gpu), picture_(picture) {
    move_to(&gpu);
}

std::optional<FrameOutput> ReadbackOutput::acquire() {
    if (!presenter_) return std::nullopt;
    return presenter_->acquire();
}

void ReadbackOutput::finish(WGPUCommandEncoder encoder, const FrameOutput& output) {
    if (presenter_) presenter_->finish(encoder, output);
}

void ReadbackOutput::present(gpu::Texture) {
    if (presenter_) presenter_->present();
}

OutputDescription ReadbackOutput::describe() const {
    // It paces like Fifo when the picture waits for the display, else like Immediate, and keeps as
    // many frames in flight as its ring holds.
    return {.presentation = "readback to " + picture_.name(),
            .format = gpu_ ? gpu_->surface_format : WGPUTextureFormat_Undefined,
            .present_mode = picture_.vsync() ? WGPUPresentMode_Fifo : WGPUPresentMode_Immediate,
            .latency = static_cast<uint32_t>(ReadbackPresenter::kFramesInFlight),
            .pixel_width = shape().pixel_width,
            .pixel_height = shape().pixel_height,
            .viewport = viewport()};
}

void ReadbackOutput::move_to(GpuContext* gpu) {
    presenter_.reset();
    gpu_ = gpu;
    if (gpu) presenter_ = std::make_unique<ReadbackPresenter>(*gpu, picture_, viewport().width, viewport().height);
}

void ReadbackOutput::fit_targets() {
    if (presenter_) presenter_->size_render_target(viewport().width, viewport().height);
}

}  // namespace orvane
