// The band builder: a glyph's curves indexed by bands and appended to the glyph store. A glyph is
// appended whole or not at all, so the store only ever holds complete, self-consistent glyphs.
#include "orvane-glyphs/src/lib/bands.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>

namespace orvane::glyphs {
namespace {

constexpr int kMaxBands = 16;
// Bands overlap their neighbours by this much (em) so that a curve ending on a boundary is listed
// on both sides, whatever the rounding of the shader's band index.
constexpr float kBandMargin = 1.0f / 1024.0f;

bool overlaps(const BandRecord& r, float u, float w) { return !r.skip && u <= r.hi && w >= r.lo; }

// The band's interval on the band axis, margins included.
struct Span {
    float u;
    float w;
};
Span band_span(float a, float b, int count, int k) {
    const float height = (b - a) / static_cast<float>(count);
    return {a + static_cast<float>(k) * height - kBandMargin, a + static_cast<float>(k + 1) * height + kBandMargin};
}

// Maps floats to unsigned keys in IEEE total order, NaNs included, so the sort is well defined.
uint32_t total_order_key(float f) {
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

float min3(float a, float b, float c) { return std::min({a, b, c}); }
float max3(float a, float b, float c) { return std::max({a, b, c}); }

}  // namespace

std::vector<std::vector<uint32_t>> build_bands(std::span<const BandRecord> records, float a, float b) {
    const auto busiest = [&](int count) {
        size_t most = 0;
        for (int k = 0; k < count; ++k) {
            const Span s = band_span(a, b, count, k);
            size_t n = 0;
            for (const BandRecord& r : records) n += overlaps(r, s.u, s.w) ? 1 : 0;
            most = std::max(most, n);
        }
        return most;
    };
    int count = 1;
    size_t best = busiest(1);
    for (int j = 2; j <= kMaxBands; ++j) {
        const size_t most = busiest(j);
        if (most < best) {
            best = most;
            count = j;
        }
    }

    std::vector<std::vector<uint32_t>> bands(static_cast<size_t>(count));
    std::vector<const BandRecord*> listed;
    for (int k = 0; k < count; ++k) {
        const Span s = band_span(a, b, count, k);
        listed.clear();
        for (const BandRecord& r : records) {
            if (overlaps(r, s.u, s.w)) listed.push_back(&r);
        }
        // The shader walks a list from the far end of the other axis and stops at the first curve
        // wholly behind its ray, so the largest maximum comes first.
        std::stable_sort(listed.begin(), listed.end(), [](const BandRecord* l, const BandRecord* r) {
            return total_order_key(l->other_max) > total_order_key(r->other_max);
        });
        std::vector<uint32_t>& band = bands[static_cast<size_t>(k)];
        band.reserve(listed.size());
        for (const BandRecord* r : listed) band.push_back(r->texel);
    }
    return bands;
}

GlyphEntry append_glyph(GlyphStore& store, std::span<const Contour> contours) {
    // ---- curves and their records, indices local to the glyph ----
    std::vector<std::array<float, 4>> curves;
    std::vector<BandRecord> horizontal;
    std::vector<BandRecord> vertical;
    Point lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    Point hi{-lo.x, -lo.y};
    for (const Contour& contour : contours) {
        if (contour.size() < 3) continue;
        // p0, k0, ..., pn: a stray point after the last on-curve one closes no curve and is ignored.
        const size_t k = (contour.size() - 1) / 2;
        const size_t used = 2 * k + 1;
        for (size_t i = 0; i < used; ++i) {
            const Point p = contour[i];
            // An outline with a non-finite point has no box to draw in: the whole glyph is refused.
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
        const auto first = static_cast<uint32_t>(curves.size());
        for (size_t i = 0; i < k; ++i) {
            const Point p1 = contour[2 * i];
            const Point p2 = contour[2 * i + 1];
            const Point p3 = contour[2 * i + 2];
            const uint32_t texel = first + static_cast<uint32_t>(i);
            horizontal.push_back({.lo = min3(p1.y, p2.y, p3.y),
                                  .hi = max3(p1.y, p2.y, p3.y),
                                  .other_max = max3(p1.x, p2.x, p3.x),
                                  .texel = texel,
                                  .skip = p1.y == p2.y && p2.y == p3.y});
            vertical.push_back({.lo = min3(p1.x, p2.x, p3.x),
                                .hi = max3(p1.x, p2.x, p3.x),
                                .other_max = max3(p1.y, p2.y, p3.y),
                                .texel = texel,
                                .skip = p1.x == p2.x && p2.x == p3.x});
            curves.push_back({p1.x, p1.y, p2.x, p2.y});
        }
        const Point last = contour[used - 1];
        curves.push_back({last.x, last.y, 0, 0});
    }
    if (horizontal.empty()) return {};
    const float width = hi.x - lo.x;
    const float height = hi.y - lo.y;
    // A box too wide for a float has no usable band transform either.
    if (!(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height))) return {};

    // ---- bands ----
    const auto h_bands = build_bands(horizontal, lo.y, hi.y);
    const auto v_bands = build_bands(vertical, lo.x, hi.x);
    const auto h = static_cast<uint32_t>(h_bands.size());
    const auto v = static_cast<uint32_t>(v_bands.size());

    GlyphEntry entry;
    const float scale_x = static_cast<float>(v) / width;
    const float scale_y = static_cast<float>(h) / height;
    entry.band_transform = {scale_x, scale_y, -lo.x * scale_x, -lo.y * scale_y};
    // A denormal extent makes the scale infinite: such a glyph is far below a pixel anyway.
    for (const float f : entry.band_transform) {
        if (!std::isfinite(f)) return {};
    }

    size_t listed = 0;
    for (const auto& band : h_bands) listed += band.size();
    for (const auto& band : v_bands) listed += band.size();
    const size_t words = 2 * (size_t{h} + v) + listed;
    constexpr size_t kIndexLimit = std::numeric_limits<uint32_t>::max();
    if (store.bands.size() + words > kIndexLimit || store.curves.size() + curves.size() > kIndexLimit) return {};

    // ---- append: header, then the lists with indices made absolute ----
    entry.has_geometry = true;
    entry.last_vertical_band = v - 1;
    entry.last_horizontal_band = h - 1;
    entry.min = lo;
    entry.max = hi;
    entry.location = static_cast<uint32_t>(store.bands.size());
    const auto base = static_cast<uint32_t>(store.curves.size());

    store.bands.reserve(store.bands.size() + words);
    auto offset = static_cast<uint32_t>(2 * (h + v));
    for (const auto* axis : {&h_bands, &v_bands}) {
        for (const auto& band : *axis) {
            const auto n = static_cast<uint32_t>(band.size());
            store.bands.push_back(n);
            store.bands.push_back(offset);
            offset += n;
        }
    }
    for (const auto* axis : {&h_bands, &v_bands}) {
        for (const auto& band : *axis) {
            for (const uint32_t texel : band) store.bands.push_back(base + texel);
        }
    }
    store.curves.insert(store.curves.end(), curves.begin(), curves.end());
    return entry;
}

}  // namespace orvane::glyphs
