// Glyph quads: the pen and box in device pixels with the baseline rounded to a whole pixel (so stems
// land the same on every line), and em-space corners one pixel wider than the outline's box.
#include "orvane/overlay/glyphs.h"

#include <algorithm>
#include <cmath>

namespace orvane {

Instance glyph_instance(const glyphs::GlyphEntry& entry, const GlyphPlacement& placement, Color color) {
    const float s = placement.scale;
    const float em = placement.size * s;  // device pixels per em
    // e is one device pixel measured in ems, so the uv corners grow by the same pixel as the rect.
    // The 0.001 floor keeps a zero size from dividing by zero.
    const float e = 1.0f / std::max(em, 0.001f);
    const float pen_x = (placement.pen_x + placement.origin_x) * s;
    // Only the baseline is rounded, not the pen x, so every glyph on a line shares one vertical
    // pixel phase.
    const float baseline = std::round((placement.baseline + placement.origin_y) * s);
    Instance instance;
    // The box is the outline's em-space bounds scaled to device pixels: its left edge sits min.x
    // ems right of the pen and its top sits max.y ems above the rounded baseline, because device y
    // grows downward. It is then grown by one pixel on each side. Example: size 16 and scale 2
    // give em 32, so with pen 10 device pixels and min.x 0.1 the left edge is 10 + 3.2 - 1 = 12.2.
    instance.rect = {pen_x + entry.min.x * em - 1, baseline - entry.max.y * em - 1,
                     (entry.max.x - entry.min.x) * em + 2, (entry.max.y - entry.min.y) * em + 2};
    // The first uv corner is the top left, so it takes max.y: em-space y points up while device y
    // points down.
    instance.uv = {entry.min.x - e, entry.max.y + e, entry.max.x + e, entry.min.y - e};
    instance.color = {color.r, color.g, color.b, color.a};
    instance.bands = entry.band_transform;
    instance.data = {KIND_GLYPH, entry.location, entry.last_vertical_band, entry.last_horizontal_band};
    return instance;
}

const glyphs::GlyphEntry& glyph_entry(GlyphCache& cache, glyphs::GlyphStore& store, const Font& font,
                                      uint32_t font_index, uint16_t glyph) {
    const uint64_t key = glyph_key(font_index, glyph);
    // A hit returns the cached entry. A miss reads the outline, appends its bands to the store
    // exactly once, and returns a reference into the map. That reference stays valid across later
    // inserts because unordered_map never moves its nodes.
    if (auto found = cache.entries.find(key); found != cache.entries.end()) return found->second;
    const std::vector<glyphs::Contour> contours = glyph_outline(font, glyph);
    return cache.entries.emplace(key, glyphs::append_glyph(store, contours)).first->second;
}

void draw_text(ChromeRenderer& chrome, GlyphCache& cache, std::span<const Font> fonts, const TextLayout& layout,
               Color color, float x, float y, float scale, std::optional<LinkDrawing> links) {
    // Fade is decided once per call; the Underline style leaves glyph colors alone and draws its
    // lines in the link loop below.
    const bool fade = links && links->interaction.link_style.kind == LinkStyle::Kind::Fade;
    for (const PlacedGlyph& placed : layout.glyphs) {
        // A glyph naming a font outside `fonts` is skipped rather than drawn with another face.
        if (placed.font >= fonts.size()) continue;
        const glyphs::GlyphEntry& entry =
            glyph_entry(cache, chrome.glyph_store, fonts[placed.font], placed.font, placed.glyph_id);
        // Entries without geometry are still cached so their outline is not read again, but they
        // push no quad.
        if (!entry.has_geometry) continue;
        Color glyph_color = color;
        if (placed.span < layout.span_colors.size() && layout.span_colors[placed.span]) {
            glyph_color = *layout.span_colors[placed.span];
        }
        if (fade && placed.span < layout.span_links.size() && layout.span_links[placed.span].has_link) {
            const float h = hover_value(links->interaction, layout.span_links[placed.span].link_id, links->now);
            // The alpha is blended linearly towards hovered_alpha by the hover value. Example:
            // alpha 0.6, hovered 1, h 0.5 gives 0.8.
            glyph_color.a += (links->interaction.link_style.hovered_alpha - glyph_color.a) * h;
        }
        glyph_color.a *= chrome.opacity();
        // The test is written as !(a > 0), so a NaN alpha is dropped along with zero and negative
        // ones.
        if (!(glyph_color.a > 0)) continue;
        const GlyphPlacement placement{.pen_x = placed.x,
                                       .baseline = placed.baseline_y,
                                       .origin_x = x,
                                       .origin_y = y,
                                       .size = layout.size,
                                       .scale = scale};
        chrome.push(glyph_instance(entry, placement, glyph_color));
    }
    if (!links) return;
    for (const LinkRegion& region : layout.link_regions) {
        const auto id = static_cast<uint32_t>(region.link_id);
        const float left = x + region.x;
        const float top = y + region.top_y;
        links->interaction.current.push_back(
            HitRegion{.id = id, .height = region.height, .width = region.width, .x = left, .y = top});
        // Created here at the latest: hover transitions run only for links that have a state.
        WidgetState& state = widget_state(links->interaction, id);
        if (links->interaction.link_style.kind != LinkStyle::Kind::Underline) continue;
        const float h = value(state.transition, links->now);
        if (!(h > 0)) continue;
        Color line_color = color;
        if (region.span < layout.span_colors.size() && layout.span_colors[region.span]) {
            line_color = *layout.span_colors[region.span];
        }
        const float width = h * region.width;
        // With anchor 1 the underline grows from the left edge; with anchor 0 it keeps its right
        // end, so a falling h retracts it to the right. Example: width 40, h 0.25, anchor 0 gives
        // x = left + 30 and width 10.
        const float line_x = state.anchor ? left : left + region.width * (1 - h);
        // One unit high, on the region's bottom row.
        chrome.rect(line_x, top + region.height - 1, width, 1, line_color);
    }
}

}  // namespace orvane
