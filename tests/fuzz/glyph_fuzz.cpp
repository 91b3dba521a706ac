// libFuzzer entry for the glyph library: outline events decoded from the input (font units from
// small integers up to NaN, infinities, huge and denormal floats, and any units per em) go through the
// collector into the glyph store. Besides crashes it traps on a broken store: an index past the
// curves, a header pointing outside its glyph, counts that do not add up, or a crossing curve missing
// from a band. Built with -DSQUELM_FUZZ=ON and run by scripts/fuzz.sh glyph.
//
// Input: one byte choosing units per em (0xFF: a raw float follows), then events. An event byte holds
// the kind in its low three bits (move, line, quad, cubic, close, end of glyph, move, line) and in its
// top two how each coordinate is encoded: int16, int8, raw float32 or an index into kSpecial.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "orvane-glyphs/src/lib/bands.h"
#include "orvane-glyphs/src/lib/outline.h"

namespace {

using orvane::glyphs::Contour;
using orvane::glyphs::GlyphEntry;
using orvane::glyphs::GlyphStore;
using orvane::glyphs::Point;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kDenormal = std::numeric_limits<float>::denorm_min();
constexpr float kMax = std::numeric_limits<float>::max();

constexpr std::array<float, 11> kUnitsPerEm = {2048, 1000, 1, 16, 0, -1000, kNan, kInf, kDenormal, 1e-30f, 65535};
constexpr std::array<float, 16> kSpecial = {0,    -0.0f, 1,     -1,         kNan, -kNan, kInf, -kInf, kDenormal,
                                            -kDenormal, std::numeric_limits<float>::min(), kMax, -kMax, 1e30f,
                                            2048, 1024};

void check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Reader {
    const uint8_t* data;
    size_t size;

    bool take(void* out, size_t n) {
        if (size < n) return false;
        std::memcpy(out, data, n);
        data += n;
        size -= n;
        return true;
    }
    bool coordinate(int encoding, float& out) {
        switch (encoding) {
        case 0: {
            int16_t v = 0;
            if (!take(&v, 2)) return false;
            out = v;
            return true;
        }
        case 1: {
            int8_t v = 0;
            if (!take(&v, 1)) return false;
            out = v;
            return true;
        }
        case 2: return take(&out, 4);
        default: {
            uint8_t i = 0;
            if (!take(&i, 1)) return false;
            out = kSpecial[i % kSpecial.size()];
            return true;
        }
        }
    }
};

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// What the collector hands out: P0, K0, ..., Pk, ending where it started.
void check_contours(const std::vector<Contour>& contours) {
    for (const Contour& c : contours) {
        check(!c.empty() && c.size() % 2 == 1);
        if (std::all_of(c.begin(), c.end(), finite)) check(c.back() == c.front());
    }
}

float coordinate_of(const std::array<float, 4>& texel, size_t axis) { return texel[axis]; }

// The glyph just appended, read back from the store as the shader would.
void check_glyph(const GlyphStore& store, const GlyphEntry& entry, size_t bands_before, size_t curves_before,
                 const std::vector<Contour>& contours) {
    if (!entry.has_geometry) {
        check(store.bands.size() == bands_before && store.curves.size() == curves_before);
        return;
    }
    check(entry.location == bands_before);
    check(std::isfinite(entry.min.x) && std::isfinite(entry.min.y) && std::isfinite(entry.max.x) &&
          std::isfinite(entry.max.y));
    check(entry.min.x < entry.max.x && entry.min.y < entry.max.y);
    for (const float f : entry.band_transform) check(std::isfinite(f));
    const size_t h = size_t{entry.last_horizontal_band} + 1;
    const size_t v = size_t{entry.last_vertical_band} + 1;
    check(h <= 16 && v <= 16);

    // The curves: as many texels as the kept contours' curves plus one per contour.
    size_t texels = 0;
    for (const Contour& c : contours) {
        if (c.size() >= 3) texels += (c.size() - 1) / 2 + 1;
    }
    check(store.curves.size() == curves_before + texels);
    for (size_t i = curves_before; i < store.curves.size(); ++i) {
        for (const float f : store.curves[i]) check(std::isfinite(f));
    }

    // The header: lists back to back after it, filling the glyph's words exactly.
    const size_t words = store.bands.size() - bands_before;
    const size_t header = 2 * (h + v);
    check(words >= header);
    const uint32_t* glyph = store.bands.data() + bands_before;
    std::vector<std::vector<uint32_t>> lists(h + v);
    size_t expected_offset = header;
    for (size_t band = 0; band < h + v; ++band) {
        const size_t count = glyph[2 * band];
        const size_t offset = glyph[2 * band + 1];
        check(offset == expected_offset && offset + count <= words);
        expected_offset += count;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t texel = glyph[offset + i];
            // A listed curve is its texel and the next one, both this glyph's.
            check(texel >= curves_before && size_t{texel} + 1 < store.curves.size());
            lists[band].push_back(texel);
        }
    }
    check(expected_offset == words);

    // Each list: no curve level with its rays, the furthest along the other axis first.
    const auto three = [&](uint32_t texel, size_t axis) {
        const auto& t = store.curves[texel];
        return std::array<float, 3>{coordinate_of(t, axis), coordinate_of(t, 2 + axis),
                                    coordinate_of(store.curves[texel + 1], axis)};
    };
    for (size_t band = 0; band < h + v; ++band) {
        const size_t axis = band < h ? 1 : 0;  // the band axis: y for horizontal bands
        float previous = kInf;
        for (const uint32_t texel : lists[band]) {
            const auto along = three(texel, axis);
            check(!(along[0] == along[1] && along[1] == along[2]));
            const auto across = three(texel, 1 - axis);
            const float key = std::max({across[0], across[1], across[2]});
            check(key <= previous);
            previous = key;
        }
    }

    // Every crossing curve is in each band the shader may look it up in. Only checked where the
    // band margin is far above float rounding.
    const float extent = std::max(entry.max.x - entry.min.x, entry.max.y - entry.min.y);
    const float reach = std::max({std::abs(entry.min.x), std::abs(entry.min.y), std::abs(entry.max.x),
                                  std::abs(entry.max.y)});
    if (reach > 64 || extent < 1.0f / 64) return;
    for (size_t axis = 0; axis < 2; ++axis) {
        const size_t count = axis == 1 ? h : v;
        const size_t first_band = axis == 1 ? 0 : h;
        const auto band_of = [&](float value) {
            const float raw = value * entry.band_transform[axis] + entry.band_transform[2 + axis];
            return static_cast<size_t>(std::clamp(raw, 0.0f, static_cast<float>(count - 1)));
        };
        uint32_t texel = static_cast<uint32_t>(curves_before);
        for (const Contour& c : contours) {
            if (c.size() < 3) continue;
            for (size_t i = 0; i < (c.size() - 1) / 2; ++i, ++texel) {
                const auto along = three(texel, axis);
                if (along[0] == along[1] && along[1] == along[2]) continue;
                const size_t from = band_of(std::min({along[0], along[1], along[2]}));
                const size_t to = band_of(std::max({along[0], along[1], along[2]}));
                for (size_t band = from; band <= to; ++band) {
                    const auto& list = lists[first_band + band];
                    check(std::find(list.begin(), list.end(), texel) != list.end());
                }
            }
            ++texel;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    uint8_t choice = 0;
    if (!in.take(&choice, 1)) return 0;
    float units_per_em = kUnitsPerEm[choice % kUnitsPerEm.size()];
    if (choice == 0xFF && !in.take(&units_per_em, 4)) return 0;

    orvane::glyphs::OutlineCollector collector(units_per_em);
    GlyphStore store;
    const auto end_glyph = [&] {
        const std::vector<Contour> contours = collector.finish();
        check_contours(contours);
        const size_t bands_before = store.bands.size();
        const size_t curves_before = store.curves.size();
        const GlyphEntry entry = orvane::glyphs::append_glyph(store, contours);
        check_glyph(store, entry, bands_before, curves_before, contours);
    };

    uint8_t op = 0;
    while (in.take(&op, 1)) {
        const int encoding = op >> 6;
        float v[6] = {};
        const auto read = [&](size_t n) {
            for (size_t i = 0; i < n; ++i) {
                if (!in.coordinate(encoding, v[i])) return false;
            }
            return true;
        };
        bool complete = true;
        switch (op & 7) {
        case 0:
        case 6:
            if ((complete = read(2))) collector.move_to(v[0], v[1]);
            break;
        case 1:
        case 7:
            if ((complete = read(2))) collector.line_to(v[0], v[1]);
            break;
        case 2:
            if ((complete = read(4))) collector.quad_to(v[0], v[1], v[2], v[3]);
            break;
        case 3:
            if ((complete = read(6))) {
                const int pieces = orvane::glyphs::cubic_pieces({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {0, 0});
                check(pieces >= 1 && pieces <= 16);
                collector.curve_to(v[0], v[1], v[2], v[3], v[4], v[5]);
            }
            break;
        case 4: collector.close(); break;
        default: end_glyph(); break;
        }
        if (!complete) break;
    }
    end_glyph();
    return 0;
}
