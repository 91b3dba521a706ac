// The viewport every output derives from its shape and rule, and the render target the readback
// and offscreen outputs share.
#include "orvane/output/output.h"

#include <algorithm>

namespace orvane {

// Copies the scale cap for this descriptor and adapter, the descriptor's responsive rem and its
// max_scale as the display cap; the overlay flag is passed through unchanged.
ViewportRule viewport_rule(const AppDescriptor& descriptor, WGPUAdapterType adapter,
                           bool overlay_at_window_resolution) {
    return {.cap = scale_cap(descriptor, adapter),
            .rem = descriptor.responsive_rem,
            .overlay_at_window_resolution = overlay_at_window_resolution,
            .display_cap = descriptor.max_scale};
}

// Only computes the viewports here: fit_targets is pure virtual and the derived part isn't built
// yet, so each derived constructor sizes its targets itself through move_to.
Output::Output(const OutputShape& shape, const ViewportRule& rule) : shape_(shape), rule_(rule) { compute(); }

void Output::resize(const OutputShape& shape) {
    // The negated comparisons also reject negative and NaN sizes; the old shape and viewports then
    // stay as they were.
    if (!(shape.logical_width > 0) || !(shape.logical_height > 0)) return;
    shape_ = shape;
    compute();
    // compute runs first so the targets are fitted to the new viewport, not the previous one.
    fit_targets();
}

void Output::compute() {
    OutputViewports viewports = output_viewports(shape_, rule_);
    viewport_ = viewports.render;
    overlay_viewport_ = viewports.overlay;
}

OutputViewports output_viewports(const OutputShape& shape, const ViewportRule& rule) {
    OutputViewports viewports{
        .render = compute_viewport(shape.logical_width, shape.logical_height, shape.scale, rule.cap, rule.rem)};
    // Only the CPU cap moves the overlay: under the display cap it draws into the capped target.
    if (!rule.overlay_at_window_resolution) return viewports;
    // The window viewport starts from the render viewport's logical size and applies the display
    // cap instead of the CPU cap.
    const Viewport window = compute_viewport(viewports.render.logical_width, viewports.render.logical_height,
                                             shape.scale, rule.display_cap, rule.rem);
    // The overlay viewport is kept only when the window viewport covers exactly the window's
    // pixels and differs from the render viewport; otherwise the overlay draws into the render
    // target.
    if (window.width != shape.pixel_width || window.height != shape.pixel_height || window == viewports.render) {
        return viewports;
    }
    viewports.overlay = window;
    return viewports;
}

// Clamping each side to at least 1 keeps a zero size from asking for an empty texture; CopySrc
// lets frames be copied out after rendering.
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
