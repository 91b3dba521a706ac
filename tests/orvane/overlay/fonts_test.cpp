// Fonts: the reasons a file does not parse, character mapping and advances, kerning from GPOS and
// from the legacy kern table, tabular figures, line metrics, weight variations, hostile layout
// tables, and outlines, on the embedded Inter (CFF) and on system TrueType fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/overlay/fonts.h"
#include "orvane/overlay/font_files.h"

namespace orvane {
namespace {

using test_fonts::find_table;
using test_fonts::read_file;
using test_fonts::rename_table;

// Copies the embedded Inter asset into an owned vector so a test can take shorter spans of it with
// first().
std::vector<std::byte> inter_bytes() {
    auto font = asset("fonts/Inter.ttf");
    return {font.begin(), font.end()};
}

// A system font's bytes, or a skip with the reason.
#define READ_SYSTEM_FONT(bytes, path)                     \
    const std::vector<std::byte> bytes = read_file(path); \
    if (bytes.empty()) GTEST_SKIP() << path << " is not installed"

// Reports the error and aborts the whole test process, since every later line needs a valid Font;
// std::abort also ends the tests still to run.
Font load_or_die(std::span<const std::byte> bytes, std::optional<float> weight = std::nullopt) {
    auto font = load_font(bytes, weight);
    if (!font) {
        ADD_FAILURE() << "the font doesn't load: " << font.error();
        std::abort();
    }
    return std::move(font).value();
}

// Copies each char as one byte; a std::string made from a C string stops at its first NUL, so the
// collection case passes an explicit length of 12 to keep its zero bytes.
std::vector<std::byte> ascii(const std::string& text) {
    std::vector<std::byte> bytes(text.size());
    for (size_t i = 0; i < text.size(); ++i) bytes[i] = std::byte(text[i]);
    return bytes;
}

// Each broken copy must fail with exactly the listed reason string, not merely fail.
TEST(Fonts, ParseFailuresNameTheirReason) {
    READ_SYSTEM_FONT(liberation, test_fonts::kLiberationSans);
    // Renaming to "zzzz" hides a table from lookup by tag while every offset and byte stays in
    // place.
    auto without = [&](const char(&tag)[5]) {
        auto bytes = liberation;
        rename_table(bytes, tag, "zzzz");
        return bytes;
    };
    // Bytes 12 to 15 of a directory record hold the table length, so head is announced as only 20
    // bytes.
    auto head_too_short = liberation;
    test_fonts::write_u32(head_too_short, find_table(liberation, "head")->record + 12, 20);
    auto head_zero_units = liberation;
    // Bytes 18 and 19 of head hold the big-endian units per em, zeroed here.
    const size_t head = find_table(liberation, "head")->offset;
    head_zero_units[head + 18] = head_zero_units[head + 19] = std::byte{0};
    // A 12-byte header plus four 16-byte records: 76 bytes.
    auto directory_cut = liberation;
    directory_cut.resize(12 + 16 * 4);  // 19 records announced, 4 present

    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "unknown magic"},
        {"text", ascii("hello, this is not a font at all"), "unknown magic"},
        {"web font wrapper", ascii("wOFF\0\1\0\0 and then some more bytes"), "unknown magic"},
        {"empty collection", ascii(std::string("ttcf\0\1\0\0\0\0\0\0", 12)), "face index is out of bounds"},
        {"collection cut short", ascii("ttcf"), "malformed font"},
        {"directory cut short", directory_cut, "malformed font"},
        {"no head table", without("head"), "the head table is missing or malformed"},
        {"head too short", head_too_short, "the head table is missing or malformed"},
        {"zero units per em", head_zero_units, "the head table is missing or malformed"},
        {"no hhea table", without("hhea"), "the hhea table is missing or malformed"},
        {"no maxp table", without("maxp"), "the maxp table is missing or malformed"},
    };
    for (const Case& c : cases) {
        auto font = load_font(c.bytes, std::nullopt);
        ASSERT_FALSE(font.ok()) << c.name;
        EXPECT_EQ(font.error(), c.reason) << c.name;
    }
}

// A cut or random file may load or fail, but a failure must carry one of the six reasons above and
// neither path may crash.
TEST(Fonts, TruncatedAndRandomFilesFailWithAListedReason) {
    const std::set<std::string> reasons = {
        "unknown magic",
        "malformed font",
        "face index is out of bounds",
        "the head table is missing or malformed",
        "the hhea table is missing or malformed",
        "the maxp table is missing or malformed",
    };
    const auto inter = inter_bytes();
    // 3 bytes fall short of the 4-byte magic and 11 of the 12-byte header; the other lengths cut
    // further in.
    for (size_t length : {size_t(3), size_t(11), size_t(100), size_t(250), size_t(1000), inter.size() / 2}) {
        auto font = load_font(std::span(inter).first(length), std::nullopt);
        if (!font) {
            EXPECT_TRUE(reasons.count(font.error())) << length << ": " << font.error();
        }
    }
    // A fixed seed makes the 50 random files the same on every run.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::byte> bytes(size_t(random() % 4096));
        for (auto& b : bytes) b = std::byte(random());
        // Half of them look like a font at first sight.
        if (round % 2 == 0 && bytes.size() >= 4) bytes[0] = bytes[2] = bytes[3] = std::byte{0}, bytes[1] = std::byte{1};
        auto font = load_font(bytes, 400.0f);
        if (!font) {
            EXPECT_TRUE(reasons.count(font.error())) << font.error();
        }
    }
}

TEST(Fonts, EmbeddedInterMapsCharactersAndHasAdvances) {
    Font font = load_or_die(asset("fonts/Inter.ttf"), 400.0f);
    EXPECT_GE(units_per_em(font), 1000.0f);
    const uint16_t a = glyph_index(font, U'A');
    const uint16_t space = glyph_index(font, U' ');
    // Glyph 0 means unmapped, so both characters must be present.
    ASSERT_NE(a, 0);
    ASSERT_NE(space, 0);
    EXPECT_NE(glyph_index(font, U'a'), a);
    EXPECT_GT(advance(font, a), advance(font, space));
    EXPECT_GT(advance(font, glyph_index(font, U'W')), advance(font, glyph_index(font, U'i')));
    // Unmapped characters and glyphs the font lacks.
    EXPECT_EQ(glyph_index(font, U'\u0F00'), 0);
    EXPECT_EQ(glyph_index(font, U'\U0010FFFD'), 0);
    // A glyph index beyond the font gives zero advance rather than failing.
    EXPECT_EQ(advance(font, 65535), 0.0f);
    EXPECT_GT(advance(font, 0), 0.0f);  // the missing-glyph box has a width

    // Moved fonts keep working; the moved-from one releases nothing twice.
    Font moved = std::move(font);
    // The moved-to font keeps the mapping: 'A' still gives the glyph found before the move.
    EXPECT_EQ(glyph_index(moved, U'A'), a);
}

TEST(Fonts, KerningFromGposAndFromTheLegacyTable) {
    READ_SYSTEM_FONT(liberation, test_fonts::kLiberationSans);
    // Hiding GPOS leaves only the legacy kern table; hiding kern as well leaves no kerning source.
    auto legacy_only = liberation;
    rename_table(legacy_only, "GPOS", "XPOS");
    auto neither = legacy_only;
    rename_table(neither, "kern", "xern");

    Font gpos = load_or_die(liberation);
    Font legacy = load_or_die(legacy_only);
    Font none = load_or_die(neither);
    // The shipped font kerns through GPOS lookups; with GPOS hidden its gpos bytes are empty and
    // kern is read instead.
    EXPECT_FALSE(gpos.kerning_lookups.empty());
    EXPECT_TRUE(legacy.gpos.empty());
    EXPECT_FALSE(legacy.kern.empty());

    // Values are in font units; A·V and V·A both kern but T·o kerns while o·T gives 0, so pairs
    // are ordered.
    struct Case {
        char32_t left, right;
        float value;
    } cases[] = {
        {U'A', U'V', -152}, {U'T', U'o', -227}, {U'V', U'A', -152}, {U'A', U'B', 0}, {U'o', U'T', 0},
    };
    // Both sources must give identical values for every pair.
    for (Font* font : {&gpos, &legacy}) {
        for (const Case& c : cases) {
            const uint16_t left = glyph_index(*font, c.left), right = glyph_index(*font, c.right);
            EXPECT_EQ(kerning(*font, left, right), c.value)
                << (font == &gpos ? "GPOS " : "kern ") << char(c.left) << char(c.right);
            EXPECT_EQ(kerning(*font, left, right), c.value) << "cached";
        }
        // Five distinct pairs, including the two that give 0, leave exactly five cache entries, so
        // zero results are cached too and repeated calls add none.
        EXPECT_EQ(font->kerning_cache.size(), std::size(cases));
    }
    // With neither table the result is 0.
    EXPECT_EQ(kerning(none, glyph_index(none, U'A'), glyph_index(none, U'V')), 0.0f);

    // Inter kerns through class-based pairs.
    Font inter = load_or_die(asset("fonts/Inter.ttf"), 400.0f);
    // Only the sign is checked for Inter.
    EXPECT_LT(kerning(inter, glyph_index(inter, U'A'), glyph_index(inter, U'V')), 0.0f);
    EXPECT_LT(kerning(inter, glyph_index(inter, U'T'), glyph_index(inter, U'o')), 0.0f);
}

TEST(Fonts, TabularFiguresShareOneAdvance) {
    Font font = load_or_die(asset("fonts/Inter.ttf"), 400.0f);
    std::set<float> proportional, tabular;
    for (char32_t digit = U'0'; digit <= U'9'; ++digit) {
        const uint16_t glyph = glyph_index(font, digit);
        // Maps each digit through the tabular-figures feature and records both advances.
        const uint16_t figure = substitute(font, glyph, kTabularFigures);
        proportional.insert(advance(font, glyph));
        tabular.insert(advance(font, figure));
        EXPECT_EQ(substitute(font, glyph, kTabularFigures), figure) << "cached";
    }
    EXPECT_GT(proportional.size(), 1u);  // Inter's default figures are proportional
    // All ten tabular digits share one advance.
    EXPECT_EQ(tabular.size(), 1u);
    // Letters have no tabular form, and an unknown feature substitutes nothing.
    const uint16_t a = glyph_index(font, U'a');
    EXPECT_EQ(substitute(font, a, kTabularFigures), a);
    // An unknown feature tag returns the input glyph unchanged.
    EXPECT_EQ(substitute(font, glyph_index(font, U'1'), feature_tag("zzzz")), glyph_index(font, U'1'));
}

TEST(Fonts, LineMetricsFollowTheTypoMetricsFlag) {
    READ_SYSTEM_FONT(liberation, test_fonts::kLiberationSans);
    // The copy differs only in the fsSelection flag set below; the unmodified font reports hhea
    // values.
    auto typo = liberation;
    typo.at(find_table(liberation, "OS/2")->offset + 63) |= std::byte{0x80};  // fsSelection bit 7

    // Liberation's hhea values (1854, -434) differ from its typographic ones (1491, -431).
    const LineMetrics from_hhea = line_metrics(load_or_die(liberation));
    // Descender is reported as a positive distance: hhea's -434 becomes 434.
    EXPECT_EQ(from_hhea.ascender, 1854);
    EXPECT_EQ(from_hhea.descender, 434);
    // With the flag set the OS/2 typographic values are used: 1491 and 431.
    const LineMetrics from_typo = line_metrics(load_or_die(typo));
    EXPECT_EQ(from_typo.ascender, 1491);
    EXPECT_EQ(from_typo.descender, 431);
}

TEST(Fonts, WeightSetsTheVariationAxis) {
    READ_SYSTEM_FONT(karla, test_fonts::kKarlaVariable);
    // Sums advances over a fixed string, so a width change in any of its glyphs changes the total.
    auto width_of = [](const Font& font) {
        float sum = 0;
        for (char32_t c : std::u32string(U"Wave AVATAR Tokyo 0123")) sum += advance(font, glyph_index(font, c));
        return sum;
    };
    const float regular = width_of(load_or_die(karla, 400.0f));
    const float bold = width_of(load_or_die(karla, 700.0f));
    const float heaviest = width_of(load_or_die(karla, 800.0f));
    // Width must grow with weight: 400 < 700 < 800.
    EXPECT_GT(bold, regular);
    EXPECT_GT(heaviest, bold);
    // Beyond the axis range the weight is clamped to it.
    EXPECT_EQ(width_of(load_or_die(karla, 5000.0f)), heaviest);
    // Kerning values move with the weight as well (HarfBuzz gives A V -56 and -64 units).
    Font karla_regular = load_or_die(karla, 400.0f);
    Font karla_bold = load_or_die(karla, 700.0f);
    // Allows half a unit either way.
    EXPECT_NEAR(kerning(karla_regular, glyph_index(karla_regular, U'A'), glyph_index(karla_regular, U'V')), -56, 0.5);
    EXPECT_NEAR(kerning(karla_bold, glyph_index(karla_bold, U'A'), glyph_index(karla_bold, U'V')), -64, 0.5);
    // A weight on a font without axes changes nothing.
    EXPECT_EQ(width_of(load_or_die(asset("fonts/Inter.ttf"), 700.0f)),
              width_of(load_or_die(asset("fonts/Inter.ttf"), std::nullopt)));
}

// Every scrambled or cut copy must still load and give finite kerning for each of the 36 ordered
// pairs of six characters.
TEST(Fonts, HostileLayoutTablesGiveValuesWithoutCrashing) {
    READ_SYSTEM_FONT(liberation, test_fonts::kLiberationSans);
    // Liberation must have all three tables; their offsets and lengths guide the scrambling below.
    const auto gpos = *find_table(liberation, "GPOS");
    const auto gsub = *find_table(liberation, "GSUB");
    const auto kern = *find_table(liberation, "kern");

    std::vector<std::vector<std::byte>> variants;
    // Seed 11 makes the eight variants the same each run.
    std::mt19937 random(11);
    for (int round = 0; round < 8; ++round) {
        auto bytes = liberation;
        // Scramble part of each layout table, keeping the version words so the parsers go on.
        for (auto table : {gpos, gsub, kern}) {
            // Starting at byte 4 and replacing roughly one byte in four (random() % 4 == 0).
            for (size_t i = 4; i < table.length; ++i) {
                if (random() % 4 == 0) bytes[table.offset + i] = std::byte(random());
            }
        }
        variants.push_back(std::move(bytes));
    }
    // Tables whose directory length cuts them right after their headers.
    auto cut = liberation;
    // A GPOS or GSUB header is 10 bytes, a 4-byte version and three 2-byte offsets, so the cut
    // keeps the header but none of what it points to.
    test_fonts::write_u32(cut, gpos.record + 12, 10);
    test_fonts::write_u32(cut, gsub.record + 12, 10);
    test_fonts::write_u32(cut, kern.record + 12, 8);
    variants.push_back(std::move(cut));

    // Loading must succeed for each variant; substitution results are only exercised, while
    // kerning values must be finite.
    for (const auto& bytes : variants) {
        auto loaded = load_font(bytes, std::nullopt);
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        Font& font = loaded.value();
        for (char32_t left : std::u32string(U"AVTo1 ")) {
            for (char32_t right : std::u32string(U"AVTo1 ")) {
                const float value = kerning(font, glyph_index(font, left), glyph_index(font, right));
                EXPECT_TRUE(std::isfinite(value));
            }
            (void)substitute(font, glyph_index(font, left), kTabularFigures);
        }
    }
}

// ---- outlines (the glyph library's collector) ------------------------------------------------------

TEST(Fonts, OutlinesAreClosedContoursInEmUnits) {
    READ_SYSTEM_FONT(liberation, test_fonts::kLiberationSans);
    Font inter = load_or_die(asset("fonts/Inter.ttf"), 400.0f);
    Font truetype = load_or_die(liberation);

    // Expected contours: 'o' has an outer ring and a counter, 'I' one, 'B' an outline and two
    // counters, a space none.
    struct Case {
        Font* font;
        char32_t character;
        size_t contours;
    } cases[] = {
        {&inter, U'o', 2},    {&inter, U'I', 1},    {&inter, U'B', 3}, {&truetype, U'o', 2},
        {&truetype, U'I', 1}, {&truetype, U'B', 3}, {&inter, U' ', 0}, {&truetype, U' ', 0},
    };
    for (const Case& c : cases) {
        const auto contours = glyph_outline(*c.font, glyph_index(*c.font, c.character));
        EXPECT_EQ(contours.size(), c.contours) << char(c.character);
        for (const auto& contour : contours) {
            // Each contour has at least three points and ends on the point it began with.
            ASSERT_GE(contour.size(), 3u);
            EXPECT_EQ(contour.front(), contour.back()) << "closed";
            // For these glyphs every point must lie within [-0.1, 1] on both axes.
            for (const auto& point : contour) {
                // Em units: a capital's height is below one em and its points never stray far.
                EXPECT_GE(point.y, -0.1f);
                EXPECT_LE(point.y, 1.0f);
                EXPECT_GE(point.x, -0.1f);
                EXPECT_LE(point.x, 1.0f);
            }
        }
    }
    // An 'I' is a bar: its top lies at the cap height, around 0.7 em.
    const auto bar = glyph_outline(truetype, glyph_index(truetype, U'I'));
    ASSERT_EQ(bar.size(), 1u);
    float top = 0;
    for (const auto& point : bar[0]) top = std::max(top, point.y);
    // 1409 / 2048 ≈ 0.6880, matched to within 1e-4.
    EXPECT_NEAR(top, 1409.0f / 2048.0f, 1e-4f);
    // Glyph 65535 lies beyond the font and has no outline.
    EXPECT_TRUE(glyph_outline(inter, 65535).empty());
}

}  // namespace
}  // namespace orvane
