// The surface output: the presenter made for the output's window size and capped to its viewport.
#include "orvane/output/surface_output.h"

#include <algorithm>
#include <string>
#include <vector>

namespace orvane {

// This constructor leaves own_surface_ empty.
SurfaceOutput::SurfaceOutput(GpuContext& gpu, const OutputShape& shape, const ViewportRule& rule,
                             const SurfaceSettings& settings)
    : Output(shape, rule), gpu_(&gpu), settings_(settings) {
    // The presenter is made here, since the base constructor can't reach the derived targets.
    move_to(&gpu);
}

SurfaceOutput::SurfaceOutput(GpuContext& gpu, gpu::Surface surface, const OutputShape& shape, const ViewportRule& rule,
                             const SurfaceSettings& settings)
    : Output(shape, rule), gpu_(&gpu), own_surface_(std::move(surface)), settings_(settings) {
    move_to(&gpu);
}

// Makes an Xlib surface for the window and refuses it when creation fails or when the surface
// doesn't list the device's surface format, since the pipelines target only that format.
Result<std::unique_ptr<SurfaceOutput>> SurfaceOutput::for_window(GpuContext& gpu, const SurfaceSource& window,
                                                                 const OutputShape& shape, const ViewportRule& rule,
                                                                 const SurfaceSettings& settings) {
    WGPUSurfaceSourceXlibWindow xlib{.display = window.display, .window = window.window};
    const WGPUSurfaceDescriptor descriptor{.nextInChain = &xlib.chain, .label = gpu::to_wgpu_string("orvane-surface")};
    gpu::Surface surface(wgpuInstanceCreateSurface(gpu.instance.get(), &descriptor));
    if (!surface) return fail("the surface of the window " + std::to_string(window.window) + " wasn't created");
    // The device's pipelines are made for one format: the window must show it.
    WGPUSurfaceCapabilities capabilities{};
    wgpuSurfaceGetCapabilities(surface.get(), gpu.adapter.get(), &capabilities);
    // The formats are copied before the capabilities' arrays are freed.
    const std::vector<WGPUTextureFormat> formats(capabilities.formats, capabilities.formats + capabilities.formatCount);
    wgpuSurfaceCapabilitiesFreeMembers(capabilities);
    if (std::find(formats.begin(), formats.end(), gpu.surface_format) == formats.end()) {
        return fail("the window " + std::to_string(window.window) + " can't show " +
                    std::string(format_name(gpu.surface_format)));
    }
    return std::unique_ptr<SurfaceOutput>(new SurfaceOutput(gpu, std::move(surface), shape, rule, settings));
}

std::optional<FrameOutput> SurfaceOutput::acquire() {
    if (!presenter_) return std::nullopt;
    return presenter_->acquire();
}

void SurfaceOutput::finish(WGPUCommandEncoder encoder, const FrameOutput& output) {
    if (presenter_) presenter_->record_upscale(encoder, output);
}

// A view is returned only when capped: only then is the surface texture separate from the texture
// the frame was drawn into.
WGPUTextureView SurfaceOutput::window_view() {
    return presenter_ && presenter_->capped() ? presenter_->surface_view() : nullptr;
}

void SurfaceOutput::present(gpu::Texture surface_texture) {
    if (presenter_) presenter_->present(std::move(surface_texture));
}

// Without a presenter (between devices), the present mode reads Undefined and the latency 0.
OutputDescription SurfaceOutput::describe() const {
    return {.presentation = "GPU surface",
            .format = gpu_ ? gpu_->surface_format : WGPUTextureFormat_Undefined,
            .present_mode = presenter_ ? presenter_->present_mode() : WGPUPresentMode_Undefined,
            .latency = presenter_ ? presenter_->max_frame_latency() : 0,
            .pixel_width = shape().pixel_width,
            .pixel_height = shape().pixel_height,
            .viewport = viewport()};
}

// The old presenter goes first, so it unconfigures the surface before a new one configures it. A
// null gpu leaves no presenter, and acquire then returns nothing.
void SurfaceOutput::move_to(GpuContext* gpu) {
    presenter_.reset();
    gpu_ = gpu;
    if (!gpu) return;
    presenter_ = std::make_unique<Presenter>(*gpu, surface(), shape().pixel_width, shape().pixel_height,
                                             settings_.max_frame_latency, settings_.present_mode);
    // The surface is configured to the window's pixels, so a viewport of that same size needs no
    // capped target.
    presenter_->size_capped(viewport().width, viewport().height);
}

void SurfaceOutput::fit_targets() {
    if (!presenter_) return;
    // reconfigure comes before size_capped because size_capped compares the render size with the
    // surface configuration.
    presenter_->reconfigure(shape().pixel_width, shape().pixel_height);
    presenter_->size_capped(viewport().width, viewport().height);
}

}  // namespace orvane
