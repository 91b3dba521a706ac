// A glyph's curves indexed by horizontal and vertical bands, so that a fragment shader only looks at
// the curves its pixel's rays can cross. One store holds every glyph drawn: curve texels and band
// words, append-only, so that the GPU copies only grow at their ends.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "orvane-glyphs/src/lib/outline.h"

namespace orvane::glyphs {

struct GlyphStore {
    // Per glyph at its location: a header of (count, offset from location) per horizontal band (from
    // the bottom) then per vertical band (from the left), then the lists of curve texel indices.
    std::vector<uint32_t> bands;
    // Per contour: (p0, k0), (p1, k1), ..., (pn, 0, 0); curve i is texels i and i + 1.
    std::vector<std::array<float, 4>> curves;
};

struct GlyphEntry {
    bool has_geometry = false;
    std::array<float, 4> band_transform{};  // scale x, scale y, offset x, offset y: em to band index
    uint32_t last_vertical_band = 0;
    uint32_t last_horizontal_band = 0;
    Point min;  // bounding box in em units, y up
    Point max;
    uint32_t location = 0;  // index of the glyph's first word in `bands`
};

// One curve as seen by the bands of one axis: its extent along the band axis, its largest
// coordinate on the other axis (the sort key), its first texel, and whether the axis' rays never
// cross it (all three points level with the band axis).
struct BandRecord {
    float lo = 0;
    float hi = 0;
    float other_max = 0;
    uint32_t texel = 0;
    bool skip = false;
};

// The bands over [a, b]: the smallest count (1 to 16) that minimises the busiest band, and for each
// band the texels of the records crossing it, largest other-axis maximum first.
std::vector<std::vector<uint32_t>> build_bands(std::span<const BandRecord> records, float a, float b);

// Builds the band index of a glyph's contours and appends it to the store. Contours of fewer than
// three points are dropped; a glyph with no curve or an empty box has no geometry and adds nothing.
GlyphEntry append_glyph(GlyphStore& store, std::span<const Contour> contours);

}  // namespace orvane::glyphs
