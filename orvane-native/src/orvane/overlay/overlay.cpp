// The overlay's frame bookkeeping, its fonts, text layouts, glyphs and images, the brand card's
// resources and intro timing, and its draws handed to the chrome renderer.
#include "orvane/overlay/overlay.h"

#include "orvane/core/fatal.h"
#include "orvane/gpu/context.h"
#include "orvane/overlay/opener.h"

namespace orvane {

// The chrome renderer is built for the surface's format, and URL links open through `open_url`
// until `set_url_opener` replaces it.
Overlay::Overlay(GpuContext& gpu) : gpu_(gpu), chrome_(gpu, gpu.surface_format), open_url_(open_url) {}

// `viewport_` and `time_` are kept for the rest of the frame: `prepare` sizes its upload from the
// viewport, `veil` covers the viewport's logical size, and `draw_text` hands `time_` to link
// drawing.
void Overlay::begin_frame(double time, float delta, const Viewport& viewport, bool reduced_motion) {
    time_ = time;
    delta_ = delta;
    viewport_ = viewport;
    reduced_motion_ = reduced_motion;
    chrome_.begin_frame(viewport.scale);
    orvane::begin_frame(interaction_, reduced_motion);
}

void Overlay::handle_input(Input& input, double now) {
    orvane::handle_input(interaction_, input, now, open_url_);
    // Dropping runs after handling, so any key this frame's handling used up is gone from `input`
    // before the application reads it.
    drop_used_keys(interaction_, input);
}

// Regions are appended in draw order, and `hit_region` returns the first match, so a repeated id
// keeps its earliest rectangle.
void Overlay::add_hit_region(uint32_t id, float x, float y, float width, float height) {
    interaction_.current.push_back(HitRegion{.id = id, .height = height, .width = width, .x = x, .y = y});
}

// This is a linear scan of this frame's list only. An id not recorded since `begin_frame` gives
// none, even if it had a region last frame.
std::optional<HitRegion> Overlay::hit_region(uint32_t id) const {
    for (const HitRegion& region : interaction_.current) {
        if (region.id == id) return region;
    }
    return std::nullopt;
}

void Overlay::prepare(WGPUQueue queue) { chrome_.prepare(queue, viewport_.width, viewport_.height); }

void Overlay::record(WGPURenderPassEncoder pass) { chrome_.record(pass); }

// The link style and focus keys are set here, before any link state exists. An empty font or logo
// leaves the earlier index as it was.
void Overlay::set_brand_card(const BrandCard& card) {
    brand_card_ = card;
    set_link_style(LinkStyle::underline(card.link_underline_duration, card.link_underline_reduced_duration));
    set_focus_keys(true);
    if (!card.font.empty()) brand_font_ = load_font(card.font, static_cast<float>(card.font_weight));
    if (!card.logo_svg.empty()) brand_logo_ = load_svg(card.logo_svg);
}

void Overlay::draw_svg(uint32_t image, float x, float y, float width, float height, Color tint, float alpha) {
    orvane::draw_svg(images_, chrome_, gpu_, image, x, y, width, height, tint, alpha, viewport_.scale);
}

// The index is the font's position in `fonts_`, which only grows. For example, with two fonts
// already loaded, the next call returns 2, and earlier indices stay valid.
uint32_t Overlay::load_font(std::span<const std::byte> bytes, std::optional<float> weight) {
    Result<Font> font = orvane::load_font(bytes, weight);
    if (!font) fatal("the font doesn't parse: " + font.error());
    fonts_.push_back(std::move(font).value());
    return static_cast<uint32_t>(fonts_.size() - 1);
}

uint32_t Overlay::layout_text(std::span<const TextSpan> spans, const TextOptions& options,
                              std::optional<float> max_width) {
    // The cache size tells a new layout from a cached one. With 3 layouts stored, a miss grows the
    // list to 4 and returns 3, so that layout's URLs are registered. A hit leaves the size at 3
    // and skips the loop.
    const size_t known = layouts_.layouts.size();
    const size_t index = orvane::layout_text(layouts_, fonts_, spans, options, max_width);
    if (layouts_.layouts.size() > known) {
        // Laid out just now: its URL links become known to activation.
        for (const LinkUrl& link : layouts_.layouts[index].link_urls) {
            widget_state(static_cast<uint32_t>(link.link_id)).url = link.url;
        }
    }
    return static_cast<uint32_t>(index);
}

void Overlay::draw_text(uint32_t layout, Color color, float x, float y) {
    orvane::draw_text(chrome_, glyph_cache_, fonts_, layouts_.layouts[layout], color, x, y, viewport_.scale,
                      LinkDrawing{interaction_, time_});
}

// The colour is drawn opaque with the Normal blend whatever the caller set. The caller's opacity
// and blend are restored afterwards.
void Overlay::veil(Color color, float opacity) {
    // The caller's opacity already carries the colour's alpha; applying it again would square it.
    const float saved_opacity = chrome_.opacity();
    const Blend saved_blend = chrome_.blend();
    chrome_.set_opacity(opacity);
    chrome_.set_blend(Blend::Normal);
    chrome_.rect(0, 0, viewport_.logical_width, viewport_.logical_height, Color{color.r, color.g, color.b, 1});
    chrome_.set_opacity(saved_opacity);
    chrome_.set_blend(saved_blend);
}

// Only the first call with a card set counts. `mark_intro_played` sets a start time, so a later
// call returns here as well.
void Overlay::start_intro(double now, bool reduced_motion) {
    if (intro_start_ || !brand_card_) return;
    intro_start_ = now;
    intro_duration_ = reduced_motion ? brand_card_->reduced_motion_intro_duration : brand_card_->intro.duration;
}

}  // namespace orvane
