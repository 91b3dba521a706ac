// The band builder: how many bands, what each lists and in which order, the band words and curve
// texels a glyph appends to the store, and the glyphs that append nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "orvane-glyphs/src/lib/bands.h"
#include "orvane-glyphs/src/lib/outline.h"

namespace orvane::glyphs {
namespace {

using Lists = std::vector<std::vector<uint32_t>>;
using Texel = std::array<float, 4>;

BandRecord record(float lo, float hi, float other_max, uint32_t texel, bool skip = false) {
    return {.lo = lo, .hi = hi, .other_max = other_max, .texel = texel, .skip = skip};
}

TEST(BuildBands, CountAndLists) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<BandRecord> records;
        Lists expected;
    };
    // All over [0, 1] em.
    const std::vector<Case> cases = {
        {"no records: one empty band", {}, {{}}},
        {"only skipped records: one empty band", {record(0, 1, 1, 0, true), record(0, 0.5f, 1, 1, true)}, {{}}},
        {"one record over everything never gets better than one band", {record(0, 1, 1, 7)}, {{7}}},
        {"two halves: two bands",
         {record(0, 0.497f, 1, 0), record(0.502f, 1, 1, 1)},
         {{0}, {1}}},
        {"two halves meeting within the margin stay in one band",
         {record(0, 0.4995f, 1, 0), record(0.5005f, 1, 1, 1)},
         {{0, 1}}},
        {"thirds: three bands, not the later counts that tie",
         {record(0, 0.3f, 1, 0), record(0.35f, 0.65f, 1, 1), record(0.7f, 1, 1, 2)},
         {{0}, {1}, {2}}},
        {"a skipped record counts nowhere",
         {record(0, 0.4f, 1, 0), record(0, 1, 1, 1, true), record(0.6f, 1, 1, 2)},
         {{0}, {2}}},
        {"largest other-axis maximum first, ties in record order",
         {record(0, 1, 0.2f, 0), record(0, 1, 0.9f, 1), record(0, 1, 0.5f, 2), record(0, 1, 0.9f, 3)},
         {{1, 3, 2, 0}}},
        {"ties keep record order in a long list too",
         [] {
             std::vector<BandRecord> r;
             for (uint32_t i = 0; i < 40; ++i) r.push_back(record(0, 1, i % 2 == 0 ? 0.5f : 1.0f, i));
             return r;
         }(),
         [] {
             Lists l(1);
             for (uint32_t i = 1; i < 40; i += 2) l[0].push_back(i);
             for (uint32_t i = 0; i < 40; i += 2) l[0].push_back(i);
             return l;
         }()},
        {"total order: +0 before -0, NaN before everything",
         {record(0, 1, -0.0f, 0), record(0, 1, 0.0f, 1), record(0, 1, nan, 2), record(0, 1, -1, 3)},
         {{2, 1, 0, 3}}},
        {"a record outside the glyph's span is in no band",
         {record(0, 0.4f, 1, 0), record(1.5f, 2, 1, 1), record(0.6f, 1, 1, 2)},
         {{0}, {2}}},
        {"sixteen bands at most",
         [] {
             std::vector<BandRecord> r;
             for (uint32_t i = 0; i < 40; ++i) {
                 const float lo = static_cast<float>(i) / 40;
                 r.push_back(record(lo + 0.005f, lo + 0.02f, 1, i));
             }
             return r;
         }(),
         {}},
    };
    for (const Case& c : cases) {
        const Lists got = build_bands(c.records, 0, 1);
        if (c.expected.empty()) {
            EXPECT_EQ(got.size(), 16u) << c.name;
            continue;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// ---- glyphs in the store --------------------------------------------------------------------------

// A polygon's closed contour, every edge a straight quadratic, in em.
Contour polygon(std::vector<Point> corners) {
    Contour c{corners[0]};
    for (size_t i = 1; i <= corners.size(); ++i) {
        const Point p = corners[i % corners.size()];
        c.push_back(p);
        c.push_back(p);
    }
    return c;
}

Contour rect(float x0, float y0, float x1, float y1) { return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }

// Reads a glyph's band lists back from the store: horizontal bands, then vertical ones.
struct Bands {
    Lists horizontal;
    Lists vertical;
};
Bands read_bands(const GlyphStore& store, const GlyphEntry& entry) {
    Bands out;
    const uint32_t h = entry.last_horizontal_band + 1;
    const uint32_t v = entry.last_vertical_band + 1;
    for (uint32_t band = 0; band < h + v; ++band) {
        const uint32_t count = store.bands.at(entry.location + 2 * band);
        const uint32_t offset = store.bands.at(entry.location + 2 * band + 1);
        std::vector<uint32_t> list;
        for (uint32_t i = 0; i < count; ++i) list.push_back(store.bands.at(entry.location + offset + i));
        (band < h ? out.horizontal : out.vertical).push_back(list);
    }
    return out;
}

TEST(AppendGlyph, SquareThenTriangleWordForWord) {
    GlyphStore store;
    const Contour square = rect(0, 0, 1, 1);
    const GlyphEntry first = append_glyph(store, std::span(&square, 1));
    ASSERT_TRUE(first.has_geometry);
    // Edges: bottom (level in y), right (level in x), top (level in y), left (level in x). Each axis
    // keeps the two edges its rays cross, in one band, the one further along the other axis first.
    EXPECT_EQ(store.bands, (std::vector<uint32_t>{2, 4, 2, 6, /* horizontal */ 1, 3, /* vertical */ 2, 0}));
    EXPECT_EQ(store.curves, (std::vector<Texel>{{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}, {0, 0, 0, 0}}));
    EXPECT_EQ(first.location, 0u);
    EXPECT_EQ(first.min, (Point{0, 0}));
    EXPECT_EQ(first.max, (Point{1, 1}));
    EXPECT_EQ(first.last_horizontal_band, 0u);
    EXPECT_EQ(first.last_vertical_band, 0u);

    // The triangle's words follow the square's; its list entries point past the square's 5 texels.
    const Contour triangle = polygon({{0, 0}, {1, 0}, {0.5f, 1}});
    const GlyphEntry second = append_glyph(store, std::span(&triangle, 1));
    ASSERT_TRUE(second.has_geometry);
    EXPECT_EQ(second.location, 8u);
    const std::vector<uint32_t> words(store.bands.begin() + 8, store.bands.end());
    // Horizontal: the two slanted edges (the bottom is level); vertical: all three, the slanted ones
    // (reaching y = 1) before the bottom.
    EXPECT_EQ(words, (std::vector<uint32_t>{2, 4, 3, 6, /* horizontal */ 6, 7, /* vertical */ 6, 7, 5}));
    EXPECT_EQ(std::vector<Texel>(store.curves.begin() + 5, store.curves.end()),
              (std::vector<Texel>{{0, 0, 1, 0}, {1, 0, 0.5f, 1}, {0.5f, 1, 0, 0}, {0, 0, 0, 0}}));
}

TEST(AppendGlyph, TwoStemsSplitIntoVerticalBandsWithTheirTransform) {
    // Two upright bars, as in "ll", offset from the origin: their level tops and bottoms split into
    // two vertical bands; their sides all span the full height, so one horizontal band.
    GlyphStore store;
    store.bands = {9, 9, 9};  // words of earlier glyphs
    store.curves.resize(2);
    const std::vector<Contour> stems = {rect(0.25f, -0.25f, 0.5f, 0.75f), rect(1.0f, -0.25f, 1.25f, 0.75f)};
    const GlyphEntry entry = append_glyph(store, stems);
    ASSERT_TRUE(entry.has_geometry);
    EXPECT_EQ(entry.location, 3u);
    EXPECT_EQ(entry.last_horizontal_band, 0u);
    EXPECT_EQ(entry.last_vertical_band, 1u);
    // Texels: 2..6 the first bar, 7..11 the second; curves bottom, right, top, left.
    const Bands bands = read_bands(store, entry);
    EXPECT_EQ(bands.horizontal, (Lists{{8, 10, 3, 5}}));  // by x of the side, right to left
    EXPECT_EQ(bands.vertical, (Lists{{4, 2}, {9, 7}}));
    // x in [0.25, 1.25] over 2 bands, y in [-0.25, 0.75] over 1.
    EXPECT_EQ(entry.band_transform, (std::array<float, 4>{2, 1, -0.5f, 0.25f}));
    EXPECT_EQ(entry.min, (Point{0.25f, -0.25f}));
    EXPECT_EQ(entry.max, (Point{1.25f, 0.75f}));
    EXPECT_EQ(store.bands.size(), 3u + 6 + 8);
    EXPECT_EQ(store.curves.size(), 12u);
}

TEST(AppendGlyph, HorizontalStrokeLeavesItsLevelEdgesOutOfHorizontalBands) {
    GlyphStore store;
    const Contour stroke = rect(0, 0.45f, 1, 0.55f);
    const GlyphEntry entry = append_glyph(store, std::span(&stroke, 1));
    ASSERT_TRUE(entry.has_geometry);
    const Bands bands = read_bands(store, entry);
    // Texel 0 is the bottom edge and 2 the top: the horizontal bands hold only the sides.
    EXPECT_EQ(bands.horizontal, (Lists{{1, 3}}));
    EXPECT_EQ(bands.vertical, (Lists{{2, 0}}));
}

TEST(AppendGlyph, ShortContoursAreDroppedAndTheRestKept) {
    GlyphStore alone;
    GlyphStore with_stray;
    const Contour square = rect(0, 0, 1, 1);
    const std::vector<Contour> contours = {{{5, 5}}, square, {{-3, -3}, {7, 7}}};
    append_glyph(alone, std::span(&square, 1));
    const GlyphEntry entry = append_glyph(with_stray, contours);
    ASSERT_TRUE(entry.has_geometry);
    EXPECT_EQ(with_stray.bands, alone.bands);
    EXPECT_EQ(with_stray.curves, alone.curves);
    EXPECT_EQ(entry.max, (Point{1, 1})) << "the dropped points are not part of the box";
}

TEST(AppendGlyph, GlyphsWithoutGeometryAppendNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min();
    struct Case {
        const char* name;
        std::vector<Contour> contours;
    };
    const std::vector<Case> cases = {
        {"no contour", {}},
        {"a lone point", {{{0.5f, 0.5f}}}},
        {"two points", {{{0, 0}, {1, 1}}}},
        {"zero width: a vertical line there and back", {polygon({{0.5f, 0}, {0.5f, 1}})}},
        {"zero height", {polygon({{0, 0.5f}, {1, 0.5f}})}},
        {"a NaN corner", {rect(0, 0, 1, 1), polygon({{0, 0}, {nan, 1}, {1, 1}})}},
        {"an infinite corner", {polygon({{0, 0}, {inf, 1}, {1, 1}})}},
        {"wider than a float", {polygon({{-3e38f, 0}, {3e38f, 0}, {0, 1}})}},
        {"a box of one denormal: the band scale would be infinite",
         {polygon({{0, 0}, {denormal, 0}, {0, denormal}})}},
    };
    for (const Case& c : cases) {
        GlyphStore store;
        const Contour earlier = rect(0, 0, 1, 1);
        append_glyph(store, std::span(&earlier, 1));
        const GlyphStore before = store;
        const GlyphEntry entry = append_glyph(store, c.contours);
        EXPECT_FALSE(entry.has_geometry) << c.name;
        EXPECT_EQ(store.bands, before.bands) << c.name;
        EXPECT_EQ(store.curves, before.curves) << c.name;
    }
}

TEST(AppendGlyph, NonFiniteOutlinesFromTheCollectorHaveNoGeometry) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float units_per_em;
        float x;
    };
    const Case cases[] = {
        {"NaN coordinate", 1000, nan},
        {"infinite coordinate", 1000, inf},
        {"coordinate overflowing when scaled", 1e-30f, 1e10f},
        {"zero units per em", 0, 500},
    };
    for (const Case& c : cases) {
        OutlineCollector collector(c.units_per_em);
        collector.move_to(0, 0);
        collector.line_to(c.x, 0);
        collector.curve_to(c.x, 500, 0, c.x, 0, 500);
        const std::vector<Contour> contours = collector.finish();
        GlyphStore store;
        EXPECT_FALSE(append_glyph(store, contours).has_geometry) << c.name;
        EXPECT_TRUE(store.bands.empty() && store.curves.empty()) << c.name;
    }
}

// A ring like an "o" from cubics at 2048 units per em, over a bar: every curve that is not level on
// an axis must be listed in each band of that axis the shader may pick for a point of the curve, or
// pixels there would miss a crossing.
TEST(AppendGlyph, EveryCrossingCurveIsInEveryBandItSpans) {
    OutlineCollector collector(2048);
    // Four quarter arcs; turn = -1 mirrors the circle in y, so that it runs the other way round.
    const auto circle = [&](float cx, float cy, float r, float turn) {
        const float k = 0.5523f * r;
        const auto y = [&](float dy) { return cy + turn * dy; };
        collector.move_to(cx + r, cy);
        collector.curve_to(cx + r, y(k), cx + k, y(r), cx, y(r));
        collector.curve_to(cx - k, y(r), cx - r, y(k), cx - r, cy);
        collector.curve_to(cx - r, y(-k), cx - k, y(-r), cx, y(-r));
        collector.curve_to(cx + k, y(-r), cx + r, y(-k), cx + r, cy);
        collector.close();
    };
    circle(1100, 700, 600, 1);
    circle(1100, 700, 380, -1);
    collector.move_to(300, 0);
    collector.line_to(1900, 0);
    collector.line_to(1900, 90);
    collector.line_to(300, 90);
    const std::vector<Contour> contours = collector.finish();

    GlyphStore store;
    store.curves.resize(3);  // texels of an earlier glyph
    const GlyphEntry entry = append_glyph(store, contours);
    ASSERT_TRUE(entry.has_geometry);
    const Bands bands = read_bands(store, entry);
    ASSERT_GT(bands.horizontal.size(), 1u);
    ASSERT_GT(bands.vertical.size(), 1u);

    // The shader's band of a coordinate on one axis (0: x, vertical bands; 1: y, horizontal bands).
    const auto band_of = [&](float value, size_t axis, size_t count) {
        const float raw = value * entry.band_transform[axis] + entry.band_transform[2 + axis];
        return static_cast<size_t>(std::clamp(static_cast<long>(raw), 0L, static_cast<long>(count) - 1));
    };
    uint32_t texel = 3;
    for (const Contour& contour : contours) {
        for (size_t i = 0; 2 * i + 2 < contour.size(); ++i, ++texel) {
            const Point p[3] = {contour[2 * i], contour[2 * i + 1], contour[2 * i + 2]};
            ASSERT_EQ(store.curves[texel], (Texel{p[0].x, p[0].y, p[1].x, p[1].y}));
            for (size_t axis = 0; axis < 2; ++axis) {
                const auto at = [&](int j) { return axis == 0 ? p[j].x : p[j].y; };
                if (at(0) == at(1) && at(1) == at(2)) continue;
                const Lists& lists = axis == 0 ? bands.vertical : bands.horizontal;
                const size_t from = band_of(std::min({at(0), at(1), at(2)}), axis, lists.size());
                const size_t to = band_of(std::max({at(0), at(1), at(2)}), axis, lists.size());
                for (size_t band = from; band <= to; ++band) {
                    const std::vector<uint32_t>& list = lists[band];
                    EXPECT_NE(std::find(list.begin(), list.end(), texel), list.end())
                        << "texel " << texel << " is missing from " << (axis == 0 ? "vertical" : "horizontal")
                        << " band " << band;
                }
            }
        }
        ++texel;  // the contour's closing texel
    }
    EXPECT_EQ(texel, store.curves.size());
}

}  // namespace
}  // namespace orvane::glyphs
