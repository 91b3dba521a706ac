// Fonts whose layout tables would cost a careless reader unbounded work load with bounded work: a
// feature list that names one huge feature thousands of times or overlapping copies of it leaves
// the font without that feature, repeats of a small feature cost nothing, a variation store of too
// many regions × axes leaves kerning at the default instance's values, and a kerning query visits
// a bounded number of subtables however many its lookups list. Text still lays out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/overlay/fonts.h"
#include "orvane/overlay/text.h"
#include "orvane/overlay/font_files.h"
#include "orvane/overlay/hostile_fonts.h"

namespace orvane {
namespace {

using test_fonts::feature_flood;
using test_fonts::replace_table;

std::vector<std::byte> inter_bytes() {
    auto font = asset("fonts/Inter.ttf");
    return {font.begin(), font.end()};
}

Font load_or_die(std::span<const std::byte> bytes, std::optional<float> weight = std::nullopt) {
    auto font = load_font(bytes, weight);
    if (!font) {
        ADD_FAILURE() << "the font doesn't load: " << font.error();
        std::abort();
    }
    return std::move(font).value();
}

TEST(HostileFonts, FeatureFloodsLeaveTheFontWithoutTheFeature) {
    struct Case {
        const char* name;
        const char* table;
        const char* feature;
        size_t records;
        bool overlapping;
        uint32_t lookups;
        size_t kept;  // lookups the feature keeps
    } cases[] = {
        {"one kern feature of 65 535 lookups named 10 000 times", "GPOS", "kern", 10000, false, 65535, 0},
        {"8 000 overlapping kern features of 65 534 indices", "GPOS", "kern", 8000, true, 0, 0},
        // Two tables' indices already pass the budget, though they name one lookup.
        {"2 overlapping kern features of 65 534 indices", "GPOS", "kern", 2, true, 0, 0},
        {"one tnum feature of 65 535 lookups named 10 000 times", "GSUB", "tnum", 10000, false, 65535, 0},
        {"one kern feature of 3 lookups named 10 000 times", "GPOS", "kern", 10000, false, 3, 3},
    };
    const std::vector<std::byte> inter = inter_bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::byte> bytes = inter;
        const std::vector<std::byte> table = feature_flood(c.records, c.overlapping, c.feature, c.lookups);
        if (std::string(c.table) == "GPOS") {
            replace_table(bytes, "GPOS", table);
        } else {
            replace_table(bytes, "GSUB", table);
        }
        Font font = load_or_die(bytes, 400.0f);
        if (std::string(c.table) == "GPOS") {
            EXPECT_EQ(font.gpos.size(), table.size());
            EXPECT_EQ(font.kerning_lookups.size(), c.kept);
            // No lookup has a subtable, and Inter has no kern table.
            EXPECT_EQ(kerning(font, glyph_index(font, U'A'), glyph_index(font, U'V')), 0.0f);
        } else {
            const uint16_t one = glyph_index(font, U'1');
            EXPECT_EQ(substitute(font, one, kTabularFigures), one);
            EXPECT_TRUE(font.substitution_lookups.at(kTabularFigures).empty());
        }

        std::vector<Font> fonts;
        fonts.push_back(std::move(font));
        const std::vector<TextSpan> spans = {{.text = "AVATAR 0123"}};
        const TextLayout layout = lay_out(fonts, spans, TextOptions{.size = 16, .tabular = true}, 400.0f);
        EXPECT_EQ(layout.glyphs.size(), 10u);  // the space takes no glyph
    }
}

TEST(HostileFonts, OversizedVariationStoresLeaveKerningUnvaried) {
    const std::vector<std::byte> karla = test_fonts::read_file(test_fonts::kKarlaVariable);
    if (karla.empty()) GTEST_SKIP() << test_fonts::kKarlaVariable << " is not installed";
    Font plain = load_or_die(karla, 700.0f);
    ASSERT_EQ(plain.coordinates.size(), 1u);
    const float weight = plain.coordinates[0];
    ASSERT_GT(weight, 0.0f);
    const uint16_t a = glyph_index(plain, U'A'), v = glyph_index(plain, U'V');

    struct Case {
        const char* name;
        size_t axes, regions, region_indices;
        float kerning;
    } cases[] = {
        {"one region on the weight axis", 1, 1, 1, -50 + 20 * weight},
        {"two references to it", 1, 1, 2, -50 + 40 * weight},
        {"64 axes × 200 regions", 64, 200, 1, -50},
        {"65 535 references to regions of 8 axes", 8, 1000, 65535, -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::byte> bytes = karla;
        replace_table(bytes, "GPOS", test_fonts::varied_pair_gpos(a, v));
        replace_table(bytes, "GDEF", test_fonts::variation_gdef(c.axes, c.regions, c.region_indices, 20));
        Font font = load_or_die(bytes, 700.0f);
        EXPECT_NEAR(kerning(font, a, v), c.kerning, 0.01f);
        EXPECT_EQ(kerning(font, v, a), 0.0f);
    }
}

TEST(HostileFonts, SubtableFloodsInKerningLookupsCostABoundedVisitPerQuery) {
    // A query visits at most kSubtableBudget (4096) subtables over all the kerning lookups; a pair
    // that only a subtable past that would move stays unkerned.
    const std::vector<std::byte> inter = inter_bytes();
    Font plain = load_or_die(inter, 400.0f);
    const uint16_t a = glyph_index(plain, U'A'), v = glyph_index(plain, U'V');
    struct Case {
        const char* name;
        std::vector<test_fonts::FloodedLookup> lookups;
        float kerning;
    } cases[] = {
        {"one small lookup", {{1, 0}}, -50},
        {"two small lookups add up", {{1, 0}, {1, 0}}, -100},
        {"a flood of 30 000 applying early", {{30000, 3}}, -50},
        {"the subtable within the budget", {{5000, 4095}}, -50},
        {"the subtable just past the budget", {{5000, 4096}}, 0},
        {"a flood of 30 000 applying last", {{30000, 29999}}, 0},
        {"the budget spans the lookups of a query", {{3000, 3000}, {3000, 2999}}, 0},
        {"within it across two lookups", {{2000, 1999}, {2000, 1999}}, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::byte> bytes = inter;
        replace_table(bytes, "GPOS", test_fonts::subtable_flood(a, v, c.lookups));
        Font font = load_or_die(bytes, 400.0f);
        ASSERT_EQ(font.kerning_lookups.size(), c.lookups.size());
        EXPECT_EQ(kerning(font, a, v), c.kerning);
        EXPECT_EQ(kerning(font, v, a), 0.0f);
    }
}

}  // namespace
}  // namespace orvane
