// The one interface every output a frame goes to stands behind: a window's GPU surface, a readback
// handed to something that shows it, an offscreen texture handed to a sink. An output owns its
// render viewport (size, scale, the scale cap and the upscale it brings) and describes itself for
// the start-up line; the frame step drives outputs through this interface alone, a host makes them
// and tells them its window's size. Outputs live on the device they were made or moved on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "orvane/app/app.h"
#include "orvane/core/viewport.h"
#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"
#include "orvane/gpu/texture.h"
#include "orvane/stats/stats.h"

namespace orvane {

// The size an output shows its frames at, as its host knows it.
struct OutputShape {
    // The window's pixels; 0 for an offscreen output, whose pixels are its render size.
    uint32_t pixel_width = 0;
    uint32_t pixel_height = 0;
    float logical_width = 0;
    float logical_height = 0;
    float scale = 1;  // pixels per logical unit, before the cap

    bool operator==(const OutputShape&) const = default;
};

// How an output's render viewport follows its shape.
struct ViewportRule {
    std::optional<float> cap;  // the render scale's cap on this device
    std::optional<ResponsiveRem> rem;
    // A window's output under the CPU cap: the overlay goes after the upscale, at the window's
    // resolution (under `display_cap`), so that its text stays sharp.
    bool overlay_at_window_resolution = false;
    std::optional<float> display_cap;
};

// The rule of `descriptor` on an adapter of type `adapter` (Unknown: the display cap alone).
ViewportRule viewport_rule(const AppDescriptor& descriptor, WGPUAdapterType adapter,
                           bool overlay_at_window_resolution = false);

// The render viewport of `shape` under `rule`, and the overlay's viewport at the window's
// resolution where the rule draws it there and the render size falls short of the window's.
struct OutputViewports {
    Viewport render;
    std::optional<Viewport> overlay;
};
OutputViewports output_viewports(const OutputShape& shape, const ViewportRule& rule);

// What an output says about itself on the start-up line.
struct OutputDescription {
    std::string presentation;  // "GPU surface", "readback to SDL software", "offscreen"
    WGPUTextureFormat format = WGPUTextureFormat_Undefined;
    WGPUPresentMode present_mode = WGPUPresentMode_Undefined;  // how it paces, where it does
    uint32_t latency = 0;                                      // frames it keeps in flight
    uint32_t pixel_width = 0;  // the window's pixels (the render size offscreen)
    uint32_t pixel_height = 0;
    Viewport viewport;
};

class Output : public FrameSource {
public:
    Output(const OutputShape& shape, const ViewportRule& rule);
    ~Output() override = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    const Viewport& viewport() const { return viewport_; }
    // Set under the CPU cap of a window: the overlay's viewport at the window's resolution.
    const std::optional<Viewport>& overlay_viewport() const { return overlay_viewport_; }
    const OutputShape& shape() const { return shape_; }

    // Follows the window's new size; a zero size (a minimised window) changes nothing.
    void resize(const OutputShape& shape);
    // Shows the frame just submitted; `surface_texture` is the one the render step handed back.
    virtual void present(gpu::Texture surface_texture) = 0;
    virtual OutputDescription describe() const = 0;
    // Drops every GPU object (null, before the device goes) or makes them anew on `gpu`.
    virtual void move_to(GpuContext* gpu) = 0;
    // The last acquisition failed and the host should try again soon.
    virtual bool take_retry_soon() { return false; }

    // The host draws into this output this frame (a hidden or unpaced one waits).
    bool due = true;
    // A host that reports each output apart (the wallpaper, one line per monitor) gives it a record:
    // the frame step then records this output's own render and present in it.
    std::unique_ptr<Statistics> stats;

protected:
    // The viewport (and shape) changed: the output fits its targets to them.
    virtual void fit_targets() = 0;

private:
    void compute();

    OutputShape shape_;
    ViewportRule rule_;
    Viewport viewport_;
    std::optional<Viewport> overlay_viewport_;
};

// A texture of the device's surface format that frames render into and are copied out of.
TextureWithView create_render_target(const GpuContext& gpu, const char* label, uint32_t width, uint32_t height);

}  // namespace orvane
