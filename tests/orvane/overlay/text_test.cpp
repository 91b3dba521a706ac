// Text layout on the embedded Inter: word gaps, hard breaks, wrapping and balancing, line boxes,
// kerning, tabular figures and letter spacing, link ids and regions, the request hash and the cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/core/siphash.h"
#include "orvane/overlay/font_files.h"
#include "orvane/overlay/text.h"

namespace orvane {
namespace {

// Fixture whose fonts_ always starts with the embedded font at weight 400 in slot 0. Spans and
// options that name no font, or an index past the end of fonts_, fall back to that slot. A test
// that pushes another font gets index 1 for it.
class TextLayoutTest : public ::testing::Test {
protected:
    // ASSERT_TRUE inside SetUp ends the test before its body runs if the asset fails to load. That
    // is why the test bodies can index fonts_[0] without checking.
    void SetUp() override {
        auto inter = load_font(asset("fonts/Inter.ttf"), 400.0f);
        ASSERT_TRUE(inter.ok()) << inter.error();
        fonts_.push_back(std::move(inter).value());
    }

    // Forwards to lay_out with the fixture's fonts. When max_width is left empty, the tests expect
    // one line per hard break, with no wrapping at all.
    TextLayout lay(std::vector<TextSpan> spans, TextOptions options = {}, std::optional<float> max_width = {}) {
        return lay_out(fonts_, spans, options, max_width);
    }
    // Wraps the whole string in one span that sets no font, colour or link, so the request's
    // defaults apply.
    TextLayout lay(const std::string& text, TextOptions options = {}, std::optional<float> max_width = {}) {
        return lay(std::vector<TextSpan>{{.text = text}}, options, max_width);
    }
    // The x of every glyph, for comparing two layouts' placement.
    static std::vector<float> xs(const TextLayout& layout) {
        // Collects glyph x positions in glyph order. EXPECT_EQ on two such vectors demands exact
        // float equality, so the two layouts must place every glyph identically, not just nearly.
        std::vector<float> out;
        for (const auto& glyph : layout.glyphs) out.push_back(glyph.x);
        return out;
    }
    // Converts a glyph's advance from font units to pixels as units × size / units-per-em. For
    // example, a 1000-unit advance at size 16 in a 2000-unit em gives 8 px. Unmapped characters go
    // through glyph_index too.
    float advance_px(char32_t c, float size = 16) {
        const Font& font = fonts_[0];
        return advance(font, glyph_index(font, c)) * size / units_per_em(font);
    }

    // Indexed by TextSpan::font, TextOptions::font and each laid-out glyph's font field.
    std::vector<Font> fonts_;
};

// "ab cd" gives four glyphs because the gap between words produces no glyph of its own. This
// layout is the reference that every whitespace variant below must match exactly.
TEST_F(TextLayoutTest, AnyRunOfWhitespaceIsOneGap) {
    const TextLayout one = lay("ab cd");
    ASSERT_EQ(one.glyphs.size(), 4u);
    // The third glyph, 'c', starts exactly after b's advance plus one space advance. So a gap is
    // worth one space, with no kerning against its neighbours.
    EXPECT_FLOAT_EQ(one.glyphs[2].x, one.glyphs[1].x + advance_px(U'b') + advance_px(U' '));
    // Each text mixes tabs, CR, Unicode spaces, and the next-line and line-separator characters.
    // All must collapse into the single gap: same positions, same width and still one line, so
    // U+0085 and U+2028 do not break.
    for (const char* text : {"ab  cd", "ab\tcd", "ab \t\r cd", "ab\u2003cd", "ab\u3000\u205Fcd", "ab\u202F cd",
                             "ab\u0085cd", "ab\u2028cd"}) {
        const TextLayout gap = lay(text);
        EXPECT_EQ(xs(gap), xs(one)) << text;
        EXPECT_EQ(gap.lines.size(), 1u) << text;
        EXPECT_FLOAT_EQ(gap.width, one.width) << text;
    }
    // A no-break space is a character: it joins the words and is drawn with its own advance.
    const TextLayout joined = lay("ab\u00A0cd");
    // Five glyphs, not four, because the no-break space is laid out as a glyph rather than as a
    // gap.
    EXPECT_EQ(joined.glyphs.size(), 5u);
}

TEST_F(TextLayoutTest, WrapsBetweenWordsAndNeverInsideOne) {
    struct Case {
        const char* text;
        float max_width;
        size_t lines;
        bool overflows;  // a single word wider than the maximum
    } cases[] = {
        {"aaa bbb", 1000, 1, false},
        {"aaa bbb", 40, 2, false},
        {"aaa\u00A0bbb", 40, 1, true},         // a no-break space never breaks
        {"extraordinary", 10, 1, true},        // the word overflows on its own line
        {"aa extraordinary bb", 10, 3, true},  // each word alone
        {"a\n\nb", 1000, 3, false},            // hard breaks, one empty line between
        {"a\n", 1000, 2, false},
        {"", 1000, 1, false},
    };
    // Every case is checked three ways: the line count, the height and whether the widest line
    // exceeds the limit.
    for (const Case& c : cases) {
        const TextLayout layout = lay(c.text, {}, c.max_width);
        EXPECT_EQ(layout.lines.size(), c.lines) << c.text;
        // With default options each line adds 20 px of height, so "a\n\nb" gives 3 × 20 = 60. The
        // empty text still takes one line.
        EXPECT_FLOAT_EQ(layout.height, 20.0f * float(c.lines)) << c.text;
        float widest = 0;
        for (const auto& line : layout.lines) widest = std::max(widest, line.width);
        // overflows is derived as "widest line > max_width". For example, "extraordinary" at a 10
        // px limit keeps its full width on one line and so reads as true.
        EXPECT_EQ(widest > c.max_width, c.overflows) << c.text;
    }
    const TextLayout overflow = lay("aa extraordinary bb", {}, 10.0f);
    EXPECT_GT(overflow.lines[1].width, 10.0f);
    EXPECT_FLOAT_EQ(overflow.width, overflow.lines[1].width);
}

TEST_F(TextLayoutTest, LinesStackAtTheLineHeightWithHalfLeading) {
    // A line height of 30 exceeds the font's content box at size 20, so the spare space becomes
    // leading split above and below.
    const TextOptions options{.line_height = 30, .size = 20};
    const TextLayout layout = lay("a\n\nb", options);
    ASSERT_EQ(layout.lines.size(), 3u);
    const LineMetrics metrics = line_metrics(fonts_[0]);
    // Ascender and descender are scaled from font units to pixels the same way as advances: value
    // × size / units-per-em.
    const float a = metrics.ascender * 20 / units_per_em(fonts_[0]);
    const float d = metrics.descender * 20 / units_per_em(fonts_[0]);
    EXPECT_FLOAT_EQ(layout.ascender, a);
    EXPECT_FLOAT_EQ(layout.descender, d);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(layout.lines[k].top_y, 30.0f * float(k));
        // The baseline is top + (30 − (a + d)) / 2 + a: half of the leftover height goes above the
        // ascender, and each line's top steps by 30.
        EXPECT_FLOAT_EQ(layout.lines[k].baseline_y, (30 - (a + d)) / 2 + a + 30.0f * float(k));
    }
    // The empty line between the two hard breaks has width 0 and no glyphs, yet still takes its 30
    // px, so the total is 90.
    EXPECT_EQ(layout.lines[1].width, 0.0f);
    ASSERT_EQ(layout.glyphs.size(), 2u);
    EXPECT_EQ(layout.glyphs[0].baseline_y, layout.lines[0].baseline_y);
    EXPECT_EQ(layout.glyphs[1].baseline_y, layout.lines[2].baseline_y);
    EXPECT_FLOAT_EQ(layout.height, 90.0f);
    EXPECT_FLOAT_EQ(layout.size, 20.0f);

    // Empty text and an empty span list both give one empty line of the default 20 px height,
    // never zero lines.
    for (const TextLayout& empty : {lay(""), lay(std::vector<TextSpan>{})}) {
        ASSERT_EQ(empty.lines.size(), 1u);
        EXPECT_EQ(empty.lines[0].width, 0.0f);
        EXPECT_EQ(empty.width, 0.0f);
        EXPECT_FLOAT_EQ(empty.height, 20.0f);
        EXPECT_TRUE(empty.glyphs.empty());
    }
}

TEST_F(TextLayoutTest, NoGapBeforeTheFirstWordOfALine) {
    for (const char* text : {" word", "\t  word", "x\n word", "x\n\t word"}) {
        const TextLayout layout = lay(text);
        // The last four glyphs are "word", so this index is its 'w'. Leading whitespace at the
        // start of the text, or after a hard break, adds no gap.
        EXPECT_EQ(layout.glyphs[layout.glyphs.size() - 4].x, 0.0f) << text;
        EXPECT_FLOAT_EQ(layout.lines.back().width, lay("word").width) << text;
    }
    // A wrapped word starts at 0 as well, without the gap it had.
    const TextLayout wrapped = lay("aaa bbb", {}, 40.0f);
    // glyphs[3] is the first 'b', which wrapped to the second line at the 40 px limit.
    EXPECT_EQ(wrapped.glyphs[3].x, 0.0f);
}

TEST_F(TextLayoutTest, BalancingEvensOutTwoLines) {
    const std::string text = "The quick brown fox jumps over the lazy dog again";
    // At 300 px the plain wrap fills the first line greedily, leaving a short second line that
    // balancing should lengthen.
    const TextLayout plain = lay(text, {}, 300.0f);
    const TextLayout balanced = lay(text, {.balance = true}, 300.0f);
    ASSERT_EQ(plain.lines.size(), 2u);
    ASSERT_EQ(balanced.lines.size(), 2u);
    const float plain_gap = std::abs(plain.lines[0].width - plain.lines[1].width);
    const float balanced_gap = std::abs(balanced.lines[0].width - balanced.lines[1].width);
    // Balancing must at least halve the width difference between the two lines that the plain wrap
    // leaves.
    EXPECT_LT(balanced_gap, plain_gap / 2);
    EXPECT_LT(balanced_gap, 40.0f);  // within about one word
    // The layout's width is its widest line, so evening out the lines must lower it.
    EXPECT_LT(balanced.width, plain.width);

    // Never more lines than the plain wrap, whatever the width.
    for (float width : {60.0f, 120.0f, 200.0f, 450.0f, 2000.0f}) {
        // Balancing redistributes words across lines but must never add a line, from a very tight
        // limit up to one wider than the text.
        EXPECT_LE(lay(text, {.balance = true}, width).lines.size(), lay(text, {}, width).lines.size()) << width;
    }
    // Without a maximum width, balancing does nothing.
    EXPECT_EQ(xs(lay(text, {.balance = true})), xs(lay(text)));
}

TEST_F(TextLayoutTest, KerningTabularFiguresAndLetterSpacing) {
    // Kerning pulls "AV" together, also across spans of one word, never across a gap.
    const TextLayout kerned = lay("AV");
    // A second-glyph x below A's own advance shows a negative kerning pair between A and V.
    EXPECT_LT(kerned.glyphs[1].x, advance_px(U'A'));
    // Splitting one word into two spans keeps the kerning: the positions must match the
    // single-span layout exactly.
    EXPECT_EQ(xs(lay(std::vector<TextSpan>{{.text = "A"}, {.text = "V"}})), xs(kerned));
    // Across a gap, V sits exactly at A's advance plus the space advance, with no kerning added.
    EXPECT_FLOAT_EQ(lay("A V").glyphs[1].x, advance_px(U'A') + advance_px(U' '));

    // Tabular figures give every digit string of one length the same width.
    EXPECT_NE(lay("1111").width, lay("0000").width);
    EXPECT_FLOAT_EQ(lay("1111", {.tabular = true}).width, lay("0000", {.tabular = true}).width);
    EXPECT_FLOAT_EQ(lay("1111", {.tabular = true}).width, lay("9999", {.tabular = true}).width);

    // Letter spacing follows every glyph, the gap included: 4 glyphs and a space.
    const float spaced = lay("ab cd", {.letter_spacing = 2}).width;
    // Letter spacing is added once per glyph and once for the gap: 4 glyphs + 1 gap = 5 additions,
    // so +2 px each gives +10.
    EXPECT_NEAR(spaced, lay("ab cd").width + 5 * 2, 1e-4f);
    // Negative spacing subtracts the same way: −1 px × 5 = −5.
    EXPECT_NEAR(lay("ab cd", {.letter_spacing = -1}).width, lay("ab cd").width - 5, 1e-4f);
}

TEST_F(TextLayoutTest, SpansCarryFontsColoursAndLinks) {
    const auto liberation = test_fonts::read_file(test_fonts::kLiberationSans);
    if (liberation.empty()) GTEST_SKIP() << test_fonts::kLiberationSans << " is not installed";
    auto second = load_font(liberation, std::nullopt);
    ASSERT_TRUE(second.ok());
    // The second font becomes index 1, which span 1 selects.
    fonts_.push_back(std::move(second).value());

    const Color red{1, 0, 0, 1};
    const std::vector<TextSpan> spans = {
        {.link = LinkTarget(std::string("https://example.org/")), .text = "visit our site"},
        {.font = 1, .text = " or ", .color = red},
        {.link = LinkTarget(5u), .text = "press"},
        {.font = 9, .text = " here"},  // no such font: the request's font
        {.link = LinkTarget(std::string("https://example.org/")), .text = " again"},
    };
    const TextLayout layout = lay(spans, {}, std::nullopt);

    // span_colors has one entry per span, empty when the span sets no colour.
    ASSERT_EQ(layout.span_colors.size(), 5u);
    EXPECT_FALSE(layout.span_colors[0].has_value());
    EXPECT_EQ(layout.span_colors[1]->r, 1.0f);
    // Only span 1 uses font 1. Span 3 asks for index 9, which does not exist, and falls back to
    // font 0 like the others.
    for (const auto& glyph : layout.glyphs) EXPECT_EQ(glyph.font, glyph.span == 1 ? 1u : 0u) << glyph.span;

    const uint32_t url_id = link_id(std::string_view("https://example.org/"));
    // Ids made from URLs always have the top bit set.
    EXPECT_EQ(url_id & 0x80000000u, 0x80000000u);
    std::string salted = "https://example.org/";
    salted += '\xFF';
    // The URL id is siphash13 over the URL bytes followed by one 0xFF byte, truncated to 32 bits,
    // with the top bit ORed in.
    EXPECT_EQ(url_id, static_cast<uint32_t>(siphash13(std::as_bytes(std::span(salted)))) | 0x80000000u);
    EXPECT_EQ(link_id(5u), 5u);
    // A numeric id has its top bit cleared, so 0x80000005 becomes 5. Numbers and URLs therefore
    // fall in separate halves of the id space.
    EXPECT_EQ(link_id(0x80000005u), 5u);

    ASSERT_EQ(layout.span_links.size(), 5u);
    EXPECT_EQ(layout.span_links[0].has_link, 1u);
    EXPECT_EQ(layout.span_links[0].link_id, url_id);
    EXPECT_EQ(layout.span_links[1].has_link, 0u);
    EXPECT_EQ(layout.span_links[2].link_id, 5u);
    // One entry per span linking to a URL, in span order.
    ASSERT_EQ(layout.link_urls.size(), 2u);
    for (const auto& url : layout.link_urls) {
        EXPECT_EQ(url.link_id, static_cast<int32_t>(url_id));
        EXPECT_EQ(url.url, "https://example.org/");
    }

    // Regions: the first span's words make one region across their gaps; span 2; span 4.
    ASSERT_EQ(layout.link_regions.size(), 3u);
    const LinkRegion& site = layout.link_regions[0];
    EXPECT_EQ(site.x, 0.0f);
    EXPECT_EQ(site.span, 0u);
    EXPECT_EQ(site.link_id, static_cast<int32_t>(url_id));
    // A region's box runs from the baseline minus the ascender, for ascender + descender of
    // height, whatever the glyphs inside.
    EXPECT_FLOAT_EQ(site.top_y, layout.lines[0].baseline_y - layout.ascender);
    EXPECT_FLOAT_EQ(site.height, layout.ascender + layout.descender);
    // The first span's three words form one region whose width covers the gaps between them, equal
    // to the span laid out alone.
    EXPECT_FLOAT_EQ(site.width, lay("visit our site").width);
    EXPECT_EQ(layout.link_regions[1].link_id, 5);
    EXPECT_EQ(layout.link_regions[2].span, 4u);

    // A linking span that wraps has one region per line.
    const TextLayout wrapped = lay(std::vector<TextSpan>{spans[0]}, {}, 60.0f);
    ASSERT_GE(wrapped.lines.size(), 2u);
    EXPECT_EQ(wrapped.link_regions.size(), wrapped.lines.size());
    for (size_t i = 0; i < wrapped.link_regions.size(); ++i) {
        EXPECT_FLOAT_EQ(wrapped.link_regions[i].top_y, wrapped.lines[i].baseline_y - wrapped.ascender);
        // Each per-line region is as wide as the line holding it.
        EXPECT_FLOAT_EQ(wrapped.link_regions[i].width, wrapped.lines[i].width);
    }
}

// Two spans in a row that link to the same id are still two links to draw and hit: one region each.
TEST_F(TextLayoutTest, AdjacentSpansToOneLinkStayTwoRegions) {
    for (const char* second : {"cd", " cd"}) {
        SCOPED_TRACE(second);
        // Both spans link to id 7. The second span either touches the first ("cd") or starts with
        // a gap (" cd").
        const TextLayout layout = lay({{.link = LinkTarget(7u), .text = "ab"}, {.link = LinkTarget(7u), .text = second}});
        ASSERT_EQ(layout.link_regions.size(), 2u);
        EXPECT_EQ(layout.link_regions[0].span, 0u);
        EXPECT_EQ(layout.link_regions[1].span, 1u);
        EXPECT_EQ(layout.link_regions[0].link_id, 7);
        EXPECT_EQ(layout.link_regions[1].link_id, 7);
        EXPECT_FLOAT_EQ(layout.link_regions[0].width, lay("ab").width);
        // The second region starts at or after the first one ends, even with no gap between the
        // spans.
        EXPECT_GE(layout.link_regions[1].x, layout.link_regions[0].x + layout.link_regions[0].width);
    }
}

TEST(TextRequest, EveryPartOfTheRequestChangesTheHash) {
    const std::vector<TextSpan> base = {{.text = "Teal"}, {.link = LinkTarget(3u), .text = ", "}};
    const TextOptions options{.size = 16};
    // The request is hashed from spans, options and max_width together. The same inputs must give
    // the same hash again.
    const uint64_t hash = request_hash(base, options, 300.0f);
    EXPECT_EQ(request_hash(base, options, 300.0f), hash);

    // Each case differs from base in one field only. An explicit font 0 or an explicit default
    // colour counts as a change even where it would lay out the same, and so does a URL link
    // against a numeric one.
    struct Case {
        const char* name;
        std::vector<TextSpan> spans;
        TextOptions options;
        std::optional<float> max_width;
    } cases[] = {
        {"text", {{.text = "Teak"}, base[1]}, options, 300.0f},
        {"text moved between spans", {{.text = "Tea"}, {.link = LinkTarget(3u), .text = "l, "}}, options, 300.0f},
        {"link id", {base[0], {.link = LinkTarget(4u), .text = ", "}}, options, 300.0f},
        {"link as URL", {base[0], {.link = LinkTarget(std::string("\x03")), .text = ", "}}, options, 300.0f},
        {"no link", {base[0], {.text = ", "}}, options, 300.0f},
        {"font override", {{.font = 0, .text = "Teal"}, base[1]}, options, 300.0f},
        {"colour", {{.text = "Teal", .color = Color{}}, base[1]}, options, 300.0f},
        {"options font", base, {.font = 1, .size = 16}, 300.0f},
        {"balance", base, {.size = 16, .balance = true}, 300.0f},
        {"tabular", base, {.size = 16, .tabular = true}, 300.0f},
        {"letter spacing", base, {.letter_spacing = 0.5f, .size = 16}, 300.0f},
        {"line height", base, {.line_height = 21, .size = 16}, 300.0f},
        {"size", base, {.size = 17}, 300.0f},
        {"maximum width", base, options, 301.0f},
        {"no maximum width", base, options, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_NE(request_hash(c.spans, c.options, c.max_width), hash) << c.name;
}

TEST_F(TextLayoutTest, CacheReturnsTheSameIndexForTheSameRequest) {
    LayoutCache cache;
    const std::vector<TextSpan> spans = {{.text = "Violet"}, {.link = LinkTarget(1u), .text = "Teal"}};
    // layout_text returns an index into cache.layouts, adding a layout only when the request's
    // hash is new.
    const size_t first = layout_text(cache, fonts_, spans, {}, 200.0f);
    EXPECT_EQ(layout_text(cache, fonts_, spans, {}, 200.0f), first);
    EXPECT_EQ(cache.layouts.size(), 1u);
    // A copy of the request is the same request.
    const std::vector<TextSpan> copy = spans;
    // The cache matches on the request's contents, not on the address of the span vector.
    EXPECT_EQ(layout_text(cache, fonts_, copy, {}, 200.0f), first);
    EXPECT_EQ(cache.layouts.size(), 1u);

    // A different size is a new request, so it gets a second slot, which holds the size-24 layout.
    const size_t other = layout_text(cache, fonts_, spans, {.size = 24}, 200.0f);
    EXPECT_NE(other, first);
    EXPECT_EQ(cache.layouts.size(), 2u);
    EXPECT_FLOAT_EQ(cache.layouts[other].size, 24.0f);
    // 6 glyphs for "Violet" plus 4 for "Teal", with no gap between the spans.
    EXPECT_EQ(cache.layouts[first].glyphs.size(), 10u);
}

TEST_F(TextLayoutTest, MalformedUtf8AndUnmappedCharactersStillLayOut) {
    // Stray continuation bytes, a cut sequence and an encoded surrogate each become one character.
    const TextLayout layout = lay("a\x80"
                                  "b\xE2\x82"
                                  " c\xED\xA0\x80");
    // Malformed input still yields one line of nonzero width instead of failing.
    EXPECT_EQ(layout.lines.size(), 1u);
    EXPECT_GT(layout.width, 0.0f);
    // A Tibetan syllable has no glyph in Inter: glyph 0 with its advance.
    const TextLayout unmapped = lay("\u0F00");
    ASSERT_EQ(unmapped.glyphs.size(), 1u);
    // Glyph 0 is the font's missing-glyph; the character keeps a nonzero advance rather than
    // vanishing.
    EXPECT_EQ(unmapped.glyphs[0].glyph_id, 0u);
    EXPECT_GT(unmapped.width, 0.0f);
}

}  // namespace
}  // namespace orvane
