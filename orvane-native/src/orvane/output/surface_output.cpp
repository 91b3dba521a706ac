// The surface output: the presenter made for the output's window size and capped to its viewport.
#include "orvane/output/surface_output.h"

namespace orvane {

SurfaceOutput::SurfaceOutput(GpuContext& gpu, const OutputShape& shape, const ViewportRule& rule,
                             const SurfaceSettings& settings)
    : Output(shape, rule), gpu_(&gpu), settings_(settings) {
    move_to(&gpu);
}

std::optional<FrameOutput> SurfaceOutput::acquire() {
    if (!presenter_) return std::nullopt;
    return presenter_->acquire();
}

void SurfaceOutput::finish(WGPUCommandEncoder encoder, const FrameOutput& output) {
    if (presenter_) presenter_->record_upscale(encoder, output);
}

WGPUTextureView SurfaceOutput::window_view() {
    return presenter_ && presenter_->capped() ? presenter_->surface_view() : nullptr;
}

void SurfaceOutput::present(gpu::Texture surface_texture) {
    if (presenter_) presenter_->present(std::move(surface_texture));
}

OutputDescription SurfaceOutput::describe() const {
    return {.presentation = "GPU surface",
            .format = gpu_ ? gpu_->surface_format : WGPUTextureFormat_Undefined,
            .present_mode = presenter_ ? presenter_->present_mode() : WGPUPresentMode_Undefined,
            .latency = presenter_ ? presenter_->max_frame_latency() : 0,
            .pixel_width = shape().pixel_width,
            .pixel_height = shape().pixel_height,
            .viewport = viewport()};
}

void SurfaceOutput::move_to(GpuContext* gpu) {
    presenter_.reset();
    gpu_ = gpu;
    if (!gpu) return;
    presenter_ = std::make_unique<Presenter>(*gpu, shape().pixel_width, shape().pixel_height,
                                             settings_.max_frame_latency, settings_.present_mode);
    presenter_->size_capped(viewport().width, viewport().height);
}

void SurfaceOutput::fit_targets() {
    if (!presenter_) return;
    presenter_->reconfigure(shape().pixel_width, shape().pixel_height);
    presenter_->size_capped(viewport().width, viewport().height);
}

}  // namespace orvane
