// The viewport every output derives from its shape and rule, and the render target the readback
// and offscreen outputs share.
#include "orvane/output/output.h"

#include <algorithm>

namespace orvane {

ViewportRule viewport_rule(const AppDescriptor& descriptor, WGPUAdapterType adapter,
                           bool overlay_at_window_resolution) {
    return {.cap = scale_cap(descriptor, adapter),
            .rem = descriptor.responsive_rem,
            .overlay_at_window_resolution = overlay_at_window_resolution,
            .display_cap = descriptor.max_scale};
}

Output::Output(const OutputShape& shape, const ViewportRule& rule) : shape_(shape), rule_(rule) { compute(); }

void Output::resize(const OutputShape& shape) {
    if (!(shape.logical_width > 0) || !(shape.logical_height > 0)) return;
    shape_ = shape;
    compute();
    fit_targets();
}

void Output::compute() {
    viewport_ = compute_viewport(shape_.logical_width, shape_.logical_height, shape_.scale, rule_.cap, rule_.rem);
    overlay_viewport_.reset();
    // Only the CPU cap moves the overlay: under the display cap it draws into the capped target.
    if (!rule_.overlay_at_window_resolution) return;
    const Viewport window = compute_viewport(viewport_.logical_width, viewport_.logical_height, shape_.scale,
                                             rule_.display_cap, rule_.rem);
    if (window.width != shape_.pixel_width || window.height != shape_.pixel_height || window == viewport_) return;
    overlay_viewport_ = window;
}

TextureWithView create_render_target(const GpuContext& gpu, const char* label, uint32_t width, uint32_t height) {
    return create_texture(gpu, {
                                   .label = label,
                                   .usage = WGPUTextureUsage_CopySrc | WGPUTextureUsage_RenderAttachment,
                                   .format = gpu.surface_format,
                                   .width = std::max(width, 1u),
                                   .height = std::max(height, 1u),
                               });
}

}  // namespace orvane
