// The overlay: the immediate-mode layer drawn above the finished scene each frame (brand card,
// text, images, links, the intro veil). Draw calls collect this frame's instances; `prepare`
// uploads them and `record` draws them into a pass whose colour attachment is the final target.
// Rectangles, text, SVG images and the intro veil all become quads of the chrome renderer.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orvane/core/input.h"
#include "orvane/core/values.h"
#include "orvane/core/viewport.h"
#include "orvane/gpu/handles.h"
#include "orvane/overlay/brand_card.h"
#include "orvane/overlay/chrome.h"
#include "orvane/overlay/fonts.h"
#include "orvane/overlay/glyphs.h"
#include "orvane/overlay/interaction.h"
#include "orvane/overlay/svg.h"
#include "orvane/overlay/text.h"

namespace orvane {

struct GpuContext;

class Overlay {
public:
    explicit Overlay(GpuContext& gpu);

    // Frame start: stores the frame information and empties this frame's draw lists.
    void begin_frame(double time, float delta, const Viewport& viewport, bool reduced_motion);
    // Link hover, press and keyboard focus for this frame, tested against last frame's regions;
    // runs after `begin_frame` and before anything is drawn. A key that activates the focused link
    // is used up: it is taken out of `input`, so the application never acts on it as well.
    void handle_input(Input& input, double now);
    // Uploads this frame's overlay data; once per frame after `update`.
    void prepare(WGPUQueue queue);
    // Records this frame's draws into a pass on the final target.
    void record(WGPURenderPassEncoder pass);
    // Whether the pointer is over one of the overlay's links (the host shows the pointing hand).
    bool pointer_over_link() const { return interaction_.hovered.has_value(); }
    // The enabled link whose region (as tested this frame) holds a logical point: a press there is
    // the link's, whatever the pointer is (touch never hovers).
    std::optional<uint32_t> link_at(float x, float y) const { return hit_test(interaction_.previous, x, y); }

    // ---- links ----
    // The numeric-id link activated this frame (URL links open instead).
    std::optional<uint32_t> activated() const { return interaction_.activated; }
    // The link under a mouse pointer this frame.
    std::optional<uint32_t> hovered() const { return interaction_.hovered; }
    // The link with the keyboard focus, kept across frames.
    std::optional<uint32_t> focused() const { return interaction_.focused; }
    // Hands the focus over (a rebuilt overlay keeps the old one's).
    void set_focused(std::optional<uint32_t> id) { interaction_.focused = id; }
    // Records a clickable area for this frame; input tests it from the next frame on.
    void add_hit_region(uint32_t id, float x, float y, float width, float height);
    // This frame's region of an id, the first recorded.
    std::optional<HitRegion> hit_region(uint32_t id) const;
    // The state of a link id, created on first use; valid for the overlay's lifetime.
    WidgetState& widget_state(uint32_t id) { return orvane::widget_state(interaction_, id); }
    // How links show hover and focus. Set before the first link is drawn: states keep the easing
    // they were created with.
    void set_link_style(const LinkStyle& style) { interaction_.link_style = style; }
    // Tab, Shift+Tab, Escape, Enter and Space move and use the focus (on with a brand card).
    void set_focus_keys(bool enabled) { interaction_.focus_keys = enabled; }
    // What activating a URL link calls; `open_url` unless replaced (tests, scripted runs).
    void set_url_opener(UrlOpener opener) { open_url_ = std::move(opener); }
    const Interaction& interaction() const { return interaction_; }

    // ---- this frame ----
    double time() const { return time_; }
    float delta() const { return delta_; }
    bool reduced_motion() const { return reduced_motion_; }
    const Viewport& viewport() const { return viewport_; }
    // Whether this frame has anything to draw.
    bool has_draws() const { return !chrome_.instances().empty(); }

    // An axis-aligned rectangle in logical units; a border above 0 draws only its outline.
    void rect(float x, float y, float width, float height, Color color, float border = 0) {
        chrome_.rect(x, y, width, height, color, border);
    }
    // The texture difference draws read (a copy of the target below the overlay).
    void set_backdrop(WGPUTextureView view) { chrome_.set_backdrop(view); }
    const ChromeRenderer& chrome() const { return chrome_; }

    // Loads a font for text drawing and returns its index; a font that does not parse stops the
    // program (fonts are built in).
    uint32_t load_font(std::span<const std::byte> bytes, std::optional<float> weight);
    // Lays out styled text, or finds the identical request laid out before; the index is valid for
    // the overlay's lifetime, but callers ask again every frame.
    uint32_t layout_text(std::span<const TextSpan> spans, const TextOptions& options,
                         std::optional<float> max_width = std::nullopt);
    const TextLayout& layout(uint32_t index) const { return layouts_.layouts[index]; }
    // Draws a laid-out text with its top-left at (x, y) in logical units; its links become this
    // frame's hit regions and show their hover decoration.
    void draw_text(uint32_t layout, Color color, float x, float y);

    // Takes an SVG document (bytes that outlive the overlay) and returns its image index; one that
    // does not parse stops the program (images are built in).
    uint32_t load_svg(std::span<const std::byte> source) { return orvane::load_svg(images_, source); }
    // Draws an image contained and centred in a logical box, as `tint` masked by its alpha.
    void draw_svg(uint32_t image, float x, float y, float width, float height, Color tint, float alpha = 1);
    // The brand card's logo and font, once the card is set.
    std::optional<uint32_t> brand_logo() const { return brand_logo_; }
    std::optional<uint32_t> brand_font() const { return brand_font_; }

    // A full-screen rectangle over everything (the intro veil).
    void veil(Color color, float opacity);

    // The card and the resources it draws with (its font is loaded here, so a rebuilt overlay has it
    // again).
    void set_brand_card(const BrandCard& card);
    const std::optional<BrandCard>& brand_card() const { return brand_card_; }
    // Starts the brand card's intro (after the first rendered frame).
    void start_intro(double now, bool reduced_motion);
    // After a device rebuild: the intro counts as played long ago.
    void mark_intro_played(double now) { intro_start_ = now - 10.0; }
    std::optional<double> intro_start() const { return intro_start_; }
    // The intro's length as chosen when it started (reduced motion has its own).
    float intro_duration() const { return intro_duration_; }

    // Plain state; callers save and restore them around a group of draws.
    void set_opacity(float opacity) { chrome_.set_opacity(opacity); }
    float opacity() const { return chrome_.opacity(); }
    void set_blend(Blend blend) { chrome_.set_blend(blend); }
    Blend blend() const { return chrome_.blend(); }

private:
    GpuContext& gpu_;
    std::optional<BrandCard> brand_card_;
    std::optional<uint32_t> brand_font_;
    std::optional<uint32_t> brand_logo_;
    std::optional<double> intro_start_;
    float intro_duration_ = 0;
    double time_ = 0;
    float delta_ = 0;
    // Until the first frame: the default window at scale 1.
    Viewport viewport_{.logical_width = 1440, .logical_height = 900, .width = 1440, .height = 900};
    bool reduced_motion_ = false;
    ChromeRenderer chrome_;
    std::vector<Font> fonts_;
    LayoutCache layouts_;
    GlyphCache glyph_cache_;
    ImageTable images_;
    Interaction interaction_;
    UrlOpener open_url_;
};

}  // namespace orvane
