// The overlay's glyphs: the cache of band-indexed outlines per (font, glyph) in the chrome renderer's
// glyph store, and the quad each visible glyph of a laid-out text becomes, its baseline on a whole
// device pixel.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "orvane/core/values.h"
#include "orvane-glyphs/src/lib/bands.h"
#include "orvane/overlay/chrome.h"
#include "orvane/overlay/fonts.h"
#include "orvane/overlay/interaction.h"
#include "orvane/overlay/text.h"

namespace orvane {

// Glyph entries by font index and glyph id; built once, never evicted.
struct GlyphCache {
    std::unordered_map<uint64_t, glyphs::GlyphEntry> entries;
};

inline uint64_t glyph_key(uint32_t font, uint16_t glyph) { return (uint64_t{font} << 16) | glyph; }

// Where one glyph of a text goes: its pen x and baseline in the layout, the layout's origin and size
// in logical units, and the overlay's scale (device pixels per logical unit).
struct GlyphPlacement {
    float pen_x = 0;
    float baseline = 0;
    float origin_x = 0;
    float origin_y = 0;
    float size = 0;
    float scale = 1;
};

// The quad of a glyph with geometry: its box in device pixels grown by one pixel on every side, the
// matching em-space corners, and the band data the shader walks. `color` is straight, its alpha
// already carrying the opacity.
Instance glyph_instance(const glyphs::GlyphEntry& entry, const GlyphPlacement& placement, Color color);

// The entry of a glyph, built from its outline and appended to `store` on first use.
const glyphs::GlyphEntry& glyph_entry(GlyphCache& cache, glyphs::GlyphStore& store, const Font& font,
                                      uint32_t font_index, uint16_t glyph);

// The links of a drawn text: each region is recorded as a hit region of this frame and decorated
// by its hover value at `now` in the interaction's link style.
struct LinkDrawing {
    Interaction& interaction;
    double now = 0;
};

// Pushes one glyph quad per visible glyph of `layout` with its top-left at (x, y) in logical units,
// in `color` unless its span has its own; the renderer's opacity and blend apply. With `links`, the
// link regions follow the glyphs: hit regions, then an underline (Underline style) or a glyph alpha
// eased towards the hovered alpha (Fade style).
void draw_text(ChromeRenderer& chrome, GlyphCache& cache, std::span<const Font> fonts, const TextLayout& layout,
               Color color, float x, float y, float scale, std::optional<LinkDrawing> links = std::nullopt);

}  // namespace orvane
