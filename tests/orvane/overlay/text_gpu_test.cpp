// Text drawn by the chrome renderer from glyph outlines, read back from the device and compared pixel
// by pixel with FreeType's own anti-aliased rendering of the same glyphs at the same size and pen
// positions: single glyphs of a CFF, a TrueType and a variable font, and a whole laid-out line. Also
// the glyph store's bookkeeping: nothing is appended twice, the space adds nothing, baselines land on
// whole pixels and opacity 0 draws nothing.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/gpu/texture.h"
#include "orvane/overlay/chrome.h"
#include "orvane/overlay/fonts.h"
#include "orvane/overlay/glyphs.h"
#include "orvane/overlay/text.h"
#include "support/chrome_draw.h"
#include "support/gpu.h"
#include "orvane/overlay/font_files.h"

namespace orvane {
namespace {

// A coverage image: one byte per pixel, rows top first.
struct Coverage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> values;
    uint8_t at(uint32_t x, uint32_t y) const { return values[size_t{y} * width + x]; }
};

// FreeType's rendering of `glyph` with its pen at (pen_x, baseline) pixels, added into `image`.
void freetype_draw(FT_Face face, float size, uint16_t glyph, float pen_x, float baseline, Coverage& image) {
    ASSERT_EQ(FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72), 0);
    ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    const float whole_x = std::floor(pen_x);
    FT_Outline_Translate(&face->glyph->outline, std::lround((pen_x - whole_x) * 64), 0);
    ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int left = static_cast<int>(whole_x) + face->glyph->bitmap_left;
    const int top = static_cast<int>(baseline) - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const int x = left + static_cast<int>(column);
            const int y = top + static_cast<int>(row);
            if (x < 0 || y < 0 || x >= static_cast<int>(image.width) || y >= static_cast<int>(image.height)) continue;
            uint8_t& value = image.values[size_t(y) * image.width + size_t(x)];
            value = static_cast<uint8_t>(std::min(255, value + bitmap.buffer[row * unsigned(bitmap.pitch) + column]));
        }
    }
}

struct Difference {
    double mean = 0;  // over the pixels either image covers, 0..1
    int max = 0;      // largest byte difference
};

Difference compare(const Coverage& ours, const Coverage& theirs) {
    double sum = 0;
    size_t counted = 0;
    int largest = 0;
    for (size_t i = 0; i < ours.values.size(); ++i) {
        if (ours.values[i] == 0 && theirs.values[i] == 0) continue;
        const int difference = std::abs(int(ours.values[i]) - int(theirs.values[i]));
        sum += difference / 255.0;
        largest = std::max(largest, difference);
        ++counted;
    }
    return {counted ? sum / double(counted) : 0, largest};
}

class TextGpuTest : public test_support::GpuTest {
protected:
    // Draws the renderer's frame white on black and returns the red channel as coverage.
    Coverage draw(ChromeRenderer& chrome, uint32_t width, uint32_t height) {
        const TextureWithView target =
            test_support::make_readable_target(gpu(), WGPUTextureFormat_RGBA8Unorm, width, height);
        const std::vector<uint8_t> rgba =
            test_support::draw_chrome(gpu(), chrome, target, width, height, Color{0, 0, 0, 1});
        Coverage coverage{width, height, std::vector<uint8_t>(size_t{width} * height)};
        for (size_t i = 0; i < coverage.values.size(); ++i) coverage.values[i] = rgba[i * 4];
        return coverage;
    }
};

struct FontCase {
    const char* name;
    std::string path;  // empty: the embedded font
    std::optional<float> weight;
};

std::vector<std::byte> font_bytes(const FontCase& font) {
    if (font.path.empty()) {
        const auto embedded = asset("fonts/Inter.ttf");
        return {embedded.begin(), embedded.end()};
    }
    return test_fonts::read_file(font.path);
}

TEST_F(TextGpuTest, GlyphsMatchFreeTypeRenderingPixelByPixel) {
    const FontCase fonts[] = {
        {"Inter (CFF cubics)", "", 400.0f},
        {"Liberation Sans (TrueType quadratics)", test_fonts::kLiberationSans, std::nullopt},
        {"Karla at weight 700 (variable)", test_fonts::kKarlaVariable, 700.0f},
    };
    constexpr float kSize = 28;
    constexpr uint32_t kBox = 48;
    for (const FontCase& font_case : fonts) {
        const std::vector<std::byte> bytes = font_bytes(font_case);
        if (bytes.empty()) {
            ADD_FAILURE() << font_case.path << " is missing: scripts/setup.sh installs it";
            continue;
        }
        Result<Font> ours = load_font(bytes, font_case.weight);
        Result<Font> reference = load_font(bytes, font_case.weight);  // FreeType's face, scaled for rendering
        ASSERT_TRUE(ours && reference) << font_case.name;
        for (char32_t character : std::u32string(U"agR@&8%")) {
            ChromeRenderer chrome(gpu(), WGPUTextureFormat_RGBA8Unorm);
            GlyphCache cache;
            chrome.begin_frame(1);
            const uint16_t glyph = glyph_index(*ours, character);
            const glyphs::GlyphEntry& entry = glyph_entry(cache, chrome.glyph_store, *ours, 0, glyph);
            ASSERT_TRUE(entry.has_geometry) << font_case.name << " " << uint32_t(character);
            const GlyphPlacement placement{.pen_x = 10, .baseline = 34, .size = kSize, .scale = 1};
            chrome.push(glyph_instance(entry, placement, Color{1, 1, 1, 1}));
            const Coverage drawn = draw(chrome, kBox, kBox);

            Coverage expected{kBox, kBox, std::vector<uint8_t>(kBox * kBox)};
            freetype_draw(reference->face.get(), kSize, glyph, 10, 34, expected);
            const Difference difference = compare(drawn, expected);
            // Measured: means 0.010 to 0.040 and largest differences 27 to 66 (edge pixels: rays
            // against exact areas); a wrong winding, band or baseline gives means far above 0.1.
            EXPECT_LT(difference.mean, 0.05) << font_case.name << " U+" << std::hex << uint32_t(character);
            EXPECT_LE(difference.max, 96) << font_case.name << " U+" << std::hex << uint32_t(character);
            std::printf("%s U+%04X: mean difference %.4f, largest %d of 255\n", font_case.name,
                        uint32_t(character), difference.mean, difference.max);
        }
    }
}

TEST_F(TextGpuTest, ALaidOutLineMatchesFreeTypeAndStoresEachGlyphOnce) {
    const auto embedded = asset("fonts/Inter.ttf");
    std::vector<Font> fonts;
    fonts.push_back(load_font(embedded, 400.0f).value());
    Result<Font> reference = load_font(embedded, 400.0f);
    ASSERT_TRUE(reference);
    const TextSpan span{.text = "Squelm jelly, AVATAR 2048"};
    const TextOptions options{.letter_spacing = -0.2f, .line_height = 24, .size = 17};
    const TextLayout layout = lay_out(fonts, std::span(&span, 1), options, std::nullopt);
    const uint32_t width = static_cast<uint32_t>(std::ceil(layout.width)) + 12;
    constexpr uint32_t kHeight = 32;
    const float x = 4.3f;  // fractional: pens stay fractional
    const float y = 3.6f;  // fractional: the baseline is rounded to a whole pixel

    ChromeRenderer chrome(gpu(), WGPUTextureFormat_RGBA8Unorm);
    GlyphCache cache;
    chrome.begin_frame(1);
    draw_text(chrome, cache, fonts, layout, Color{1, 1, 1, 1}, x, y, 1);
    const size_t visible = static_cast<size_t>(
        std::count_if(layout.glyphs.begin(), layout.glyphs.end(), [&](const PlacedGlyph& placed) {
            return placed.glyph_id != glyph_index(fonts[0], U' ');
        }));
    EXPECT_EQ(chrome.instances().size(), visible) << "one quad per glyph, none for the spaces";
    const Coverage drawn = draw(chrome, width, kHeight);

    Coverage expected{width, kHeight, std::vector<uint8_t>(size_t{width} * kHeight)};
    for (const PlacedGlyph& placed : layout.glyphs) {
        if (placed.glyph_id == glyph_index(fonts[0], U' ')) continue;
        freetype_draw(reference->face.get(), options.size, placed.glyph_id, placed.x + x,
                      std::round(placed.baseline_y + y), expected);
    }
    const Difference difference = compare(drawn, expected);
    std::printf("line of %zu glyphs: mean difference %.4f, largest %d of 255\n", visible, difference.mean,
                difference.max);
    EXPECT_LT(difference.mean, 0.05);  // measured 0.033

    // Drawing the same text again appends nothing to the store; opacity 0 draws nothing.
    const size_t bands = chrome.glyph_store.bands.size();
    const size_t curves = chrome.glyph_store.curves.size();
    chrome.begin_frame(1);
    draw_text(chrome, cache, fonts, layout, Color{1, 1, 1, 1}, x, y, 1);
    EXPECT_EQ(chrome.glyph_store.bands.size(), bands);
    EXPECT_EQ(chrome.glyph_store.curves.size(), curves);
    chrome.begin_frame(1);
    chrome.set_opacity(0);
    draw_text(chrome, cache, fonts, layout, Color{1, 1, 1, 1}, x, y, 1);
    EXPECT_TRUE(chrome.instances().empty());
}

// The application's text fills about a quarter of the store's first buffers; here enough distinct
// glyphs go in to outgrow one of them, then both many times over, and a glyph drawn before the
// growth and one appended after each step must draw exactly as they do from a fresh renderer.
TEST_F(TextGpuTest, GlyphsDrawTheSameAfterTheStoreOutgrowsItsFirstBuffers) {
    const Font font = load_font(asset("fonts/Inter.ttf"), 400.0f).value();
    const uint16_t early = glyph_index(font, U'g');
    const uint16_t lates[] = {glyph_index(font, U'&'), glyph_index(font, U'@')};
    constexpr uint32_t kWidth = 64, kHeight = 40;
    constexpr size_t kFirstBands = 16384, kFirstCurves = 4096;
    auto push = [&](ChromeRenderer& chrome, GlyphCache& cache, uint16_t glyph, float pen_x) {
        const glyphs::GlyphEntry& entry = glyph_entry(cache, chrome.glyph_store, font, 0, glyph);
        const GlyphPlacement placement{.pen_x = pen_x, .baseline = 30, .size = 24, .scale = 1};
        chrome.push(glyph_instance(entry, placement, Color{1, 1, 1, 1}));
    };
    auto fresh = [&](uint16_t late) {
        ChromeRenderer chrome(gpu(), WGPUTextureFormat_RGBA8Unorm);
        GlyphCache cache;
        chrome.begin_frame(1);
        push(chrome, cache, early, 4);
        push(chrome, cache, late, 32);
        return draw(chrome, kWidth, kHeight);
    };

    ChromeRenderer chrome(gpu(), WGPUTextureFormat_RGBA8Unorm);
    GlyphCache cache;
    chrome.begin_frame(1);
    push(chrome, cache, early, 4);
    draw(chrome, kWidth, kHeight);  // uploaded into the first buffers
    uint32_t glyph = 1;
    // First one buffer outgrows its first size alone (either calls for a new bind group), then both
    // outgrow four times theirs.
    for (const size_t times : {1, 4}) {
        SCOPED_TRACE(times == 1 ? "one buffer outgrown" : "both outgrown four times");
        const uint16_t late = times == 1 ? lates[0] : lates[1];
        auto outgrown = [&](bool both) {
            const bool bands = chrome.glyph_store.bands.size() > times * kFirstBands;
            const bool curves = chrome.glyph_store.curves.size() > times * kFirstCurves;
            return both ? bands && curves : bands || curves;
        };
        for (; glyph < 0xFFFF && !outgrown(times > 1); ++glyph) {
            if (glyph != lates[0] && glyph != lates[1]) {
                glyph_entry(cache, chrome.glyph_store, font, 0, static_cast<uint16_t>(glyph));
            }
        }
        ASSERT_EQ(outgrown(true), times > 1) << chrome.glyph_store.bands.size() << " band words, "
                                             << chrome.glyph_store.curves.size() << " curve texels";
        chrome.begin_frame(1);
        push(chrome, cache, early, 4);
        push(chrome, cache, late, 32);
        const Coverage drawn = draw(chrome, kWidth, kHeight);
        EXPECT_EQ(drawn.values, fresh(late).values);
        EXPECT_GT(std::count_if(drawn.values.begin(), drawn.values.end(), [](uint8_t v) { return v > 128; }), 40);
    }
}

// The cache is keyed by font as well as glyph: the same glyph id in two loaded fonts is two entries.
TEST(GlyphCacheKeys, TheSameGlyphInTwoFontsIsTwoEntries) {
    const auto bytes = asset("fonts/Inter.ttf");
    std::vector<Font> fonts;
    fonts.push_back(load_font(bytes, 400.0f).value());
    fonts.push_back(load_font(bytes, 900.0f).value());
    const uint16_t glyph = glyph_index(fonts[0], U'o');
    ASSERT_EQ(glyph_index(fonts[1], U'o'), glyph);
    GlyphCache cache;
    glyphs::GlyphStore store;
    const glyphs::GlyphEntry regular = glyph_entry(cache, store, fonts[0], 0, glyph);
    const glyphs::GlyphEntry black = glyph_entry(cache, store, fonts[1], 1, glyph);
    EXPECT_EQ(cache.entries.size(), 2u);
    EXPECT_NE(regular.location, black.location);
    EXPECT_EQ(glyph_entry(cache, store, fonts[0], 0, glyph).location, regular.location) << "found again, not rebuilt";
}

TEST(GlyphQuad, BaselineOnAWholePixelPenKeepsItsFraction) {
    glyphs::GlyphEntry entry;
    entry.has_geometry = true;
    entry.min = {0.1f, -0.2f};
    entry.max = {0.6f, 0.7f};
    entry.location = 12;
    entry.last_vertical_band = 3;
    entry.last_horizontal_band = 5;
    entry.band_transform = {8, 6, -0.8f, 1.2f};
    // Size 20 at scale 2: 40 pixels per em; a pixel is 1/40 em.
    const GlyphPlacement placement{.pen_x = 3.3f, .baseline = 10.2f, .origin_x = 1, .origin_y = 0.1f, .size = 20,
                                   .scale = 2};
    const Instance quad = glyph_instance(entry, placement, Color{1, 0.5f, 0.25f, 0.8f});
    const float pen = (3.3f + 1) * 2;      // 8.6, not rounded
    const float baseline = 21;             // round(20.6)
    EXPECT_FLOAT_EQ(quad.rect[0], pen + 0.1f * 40 - 1);
    EXPECT_FLOAT_EQ(quad.rect[1], baseline - 0.7f * 40 - 1);
    EXPECT_FLOAT_EQ(quad.rect[2], 0.5f * 40 + 2);
    EXPECT_FLOAT_EQ(quad.rect[3], 0.9f * 40 + 2);
    EXPECT_FLOAT_EQ(quad.uv[0], 0.1f - 1.0f / 40);
    EXPECT_FLOAT_EQ(quad.uv[1], 0.7f + 1.0f / 40);
    EXPECT_FLOAT_EQ(quad.uv[2], 0.6f + 1.0f / 40);
    EXPECT_FLOAT_EQ(quad.uv[3], -0.2f - 1.0f / 40);
    EXPECT_EQ(quad.data, (std::array<uint32_t, 4>{KIND_GLYPH, 12, 3, 5}));
    EXPECT_EQ(quad.bands, entry.band_transform);
    EXPECT_EQ(quad.shape, (std::array<float, 4>{}));
    EXPECT_EQ(quad.color, (std::array<float, 4>{1, 0.5f, 0.25f, 0.8f}));
}

}  // namespace
}  // namespace orvane
