// The overlay: the immediate-mode layer drawn above the finished scene each frame (brand card,
// text, images, links, the intro veil). Draw calls collect this frame's instances; `prepare`
// uploads them and `record` draws them into a pass whose colour attachment is the final target.
// Rectangles go through the chrome renderer; the overlay draws no text or images.
#pragma once

#include <optional>

#include "core/input.h"
#include "core/values.h"
#include "core/viewport.h"
#include "gpu/handles.h"
#include "overlay/brand_card.h"
#include "overlay/chrome.h"

namespace orvane {

struct GpuContext;

class Overlay {
public:
    explicit Overlay(GpuContext& gpu);

    // Frame start: stores the frame information and empties this frame's draw lists.
    void begin_frame(double time, float delta, const Viewport& viewport, bool reduced_motion);
    // Link hover, press and keyboard focus for this frame.
    void handle_input(const Input& input, double now);
    // Uploads this frame's overlay data; once per frame after `update`.
    void prepare(WGPUQueue queue);
    // Records this frame's draws into a pass on the final target.
    void record(WGPURenderPassEncoder pass);
    // Whether the pointer is over one of the overlay's links (the host shows the pointing hand).
    bool pointer_over_link() const { return false; }
    // Whether this frame has anything to draw.
    bool has_draws() const { return !chrome_.instances().empty(); }

    // An axis-aligned rectangle in logical units; a border above 0 draws only its outline.
    void rect(float x, float y, float width, float height, Color color, float border = 0) {
        chrome_.rect(x, y, width, height, color, border);
    }
    // The texture difference draws read (a copy of the target below the overlay).
    void set_backdrop(WGPUTextureView view) { chrome_.set_backdrop(view); }
    const ChromeRenderer& chrome() const { return chrome_; }

    // A full-screen rectangle over everything (the intro veil).
    void veil(Color color, float opacity);

    void set_brand_card(const BrandCard& card) { brand_card_ = card; }
    const std::optional<BrandCard>& brand_card() const { return brand_card_; }
    // Starts the brand card's intro (after the first rendered frame).
    void start_intro(double now, bool reduced_motion);
    // After a device rebuild: the intro counts as played long ago.
    void mark_intro_played(double now) { intro_start_ = now - 10.0; }
    std::optional<double> intro_start() const { return intro_start_; }

    // Plain state; callers save and restore them around a group of draws.
    void set_opacity(float opacity) { chrome_.set_opacity(opacity); }
    float opacity() const { return chrome_.opacity(); }
    void set_blend(Blend blend) { chrome_.set_blend(blend); }
    Blend blend() const { return chrome_.blend(); }

private:
    GpuContext& gpu_;
    std::optional<BrandCard> brand_card_;
    std::optional<double> intro_start_;
    float intro_duration_ = 0;
    double time_ = 0;
    float delta_ = 0;
    Viewport viewport_;
    bool reduced_motion_ = false;
    ChromeRenderer chrome_;
};

}  // namespace orvane
