// SVG documents read and drawn on the CPU: which bytes are refused as "the SVG doesn't parse"
// (compressed, not UTF-8, not SVG) and which sizes documents report, then rasters that are contained
// and centred, premultiplied, in R, G, B, A byte order, and the failures of impossible sizes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/images/svg_raster.h"

namespace orvane {
namespace {

// Views the string's characters as raw bytes without copying. The span borrows the viewed storage,
// so that storage must outlive the result.
std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span(text)); }

// <svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>, gzip-compressed: the renderer
// would inflate it, but compressed documents are refused (its magic is never UTF-8 either).
constexpr unsigned char kGzipSvg[] = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xB3, 0x29, 0x2E,
                                      0x4B, 0x57, 0xA8, 0xC8, 0xCD, 0xC9, 0x2B, 0xB6, 0x55, 0xCA, 0x28, 0x29, 0x29,
                                      0xB0, 0xD2, 0xD7, 0x2F, 0x2F, 0x2F, 0xD7, 0x2B, 0x37, 0xD6, 0xCB, 0x2F, 0x4A,
                                      0xD7, 0x37, 0x32, 0x30, 0x30, 0xD0, 0x07, 0xAA, 0x50, 0x52, 0x28, 0xCF, 0x4C,
                                      0x29, 0xC9, 0xB0, 0x55, 0x32, 0x51, 0x52, 0xC8, 0x48, 0xCD, 0x4C, 0xCF, 0x28,
                                      0x01, 0x31, 0xF5, 0xED, 0x00, 0xE3, 0x58, 0xB6, 0xD8, 0x3E, 0x00, 0x00, 0x00};

// Exercises is_valid_utf8 directly, case by case. It must accept every well-formed length from one
// to four bytes and reject overlong forms, surrogates, code points above U+10FFFF, sequences cut
// short, bad continuations and bytes that never occur in UTF-8.
TEST(SvgRaster, Utf8IsCheckedStrictly) {
    struct Case {
        std::string_view bytes;
        bool valid;
        const char* what;
    };
    using namespace std::string_view_literals;
    // The sv suffix keeps each literal's full length. A plain const char* would stop at the
    // embedded NUL, so the NUL case would only test "nul ".
    const Case cases[] = {
        {""sv, true, "empty"},
        {"plain <svg/>"sv, true, "ASCII"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8D\xAE"sv, true, "two, three and four bytes"},
        {"\xF4\x8F\xBF\xBF"sv, true, "U+10FFFF"},
        {"nul \0 inside"sv, true, "a NUL is still UTF-8"},
        {"caf\xE9"sv, false, "Latin-1"},
        {"\xC0\xAF"sv, false, "overlong slash"},
        {"\xE0\x80\xAF"sv, false, "overlong in three bytes"},
        {"\xED\xA0\x80"sv, false, "a surrogate"},
        {"\xF4\x90\x80\x80"sv, false, "above U+10FFFF"},
        {"\xE2\x82"sv, false, "cut off at the end"},
        {"\xE2\x28\xA1"sv, false, "a bad continuation"},
        {"\x80"sv, false, "a lone continuation"},
        {"\xFF"sv, false, "never a UTF-8 byte"},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(bytes_of(c.bytes)), c.valid) << c.what;
}

// Every refused input must fail with the same message, so the error text alone never tells a
// compressed file from broken XML or from non-SVG XML.
TEST(SvgRaster, RefusedDocumentsDoNotParse) {
    struct Case {
        std::vector<std::byte> bytes;
        const char* what;
    };
    // Copies into an owning vector because each Case holds std::vector<std::byte>. The bytes then
    // live in the cases array rather than in the temporary view.
    auto from = [](std::string_view text) {
        const auto b = bytes_of(text);
        return std::vector<std::byte>(b.begin(), b.end());
    };
    // The span covers the whole constexpr array, trailing zero bytes included, so the full
    // compressed stream is handed over.
    const std::span<const std::byte> gzip = std::as_bytes(std::span(kGzipSvg));
    const Case cases[] = {
        {std::vector<std::byte>(gzip.begin(), gzip.end()), "a compressed document"},
        // The declared Latin-1 would satisfy the XML parser; the bytes still are not UTF-8.
        {from("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><title>caf\xE9</title></svg>"),
         "bytes that are not UTF-8"},
        {from("<html xmlns=\"http://www.w3.org/1999/xhtml\"/>"), "XML that is not SVG"},
        {from("hello"), "not XML"},
        {from("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\""), "cut off"},
        {{}, "empty"},
    };
    for (const Case& c : cases) {
        const Result<SvgSize> parsed = parse_svg(c.bytes);
        ASSERT_FALSE(parsed.ok()) << c.what;
        EXPECT_EQ(parsed.error(), "the SVG doesn't parse") << c.what;
    }
}

// Sizes come back as floats. Units convert at 96 per inch, so 1in gives 96. A view box alone
// supplies its width and height, and a document with neither reports 100 x 100.
TEST(SvgRaster, DocumentsReportTheirSize) {
    struct Case {
        std::string_view text;
        float width, height;
        const char* what;
    };
    const Case cases[] = {
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"228\" height=\"44\"/>", 228, 44, "plain numbers"},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1in\" height=\"2in\"/>", 96, 192, "inches at 96 dpi"},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 10\"/>", 30, 10, "only a view box"},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", 100, 100, "no size at all"},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"6\"><title>caf\xC3\xA9</title></svg>", 8, 6,
         "UTF-8 text inside"},
    };
    for (const Case& c : cases) {
        const Result<SvgSize> parsed = parse_svg(bytes_of(c.text));
        ASSERT_TRUE(parsed.ok()) << c.what << ": " << parsed.error();
        EXPECT_FLOAT_EQ(parsed->width, c.width) << c.what;
        EXPECT_FLOAT_EQ(parsed->height, c.height) << c.what;
    }
    // The bundled logo asset goes through the same parse as inline text and must report 176 x 40.
    const Result<SvgSize> logo = parse_svg(asset("images/zindle.svg"));
    ASSERT_TRUE(logo.ok()) << logo.error();
    EXPECT_FLOAT_EQ(logo->width, 176);
    EXPECT_FLOAT_EQ(logo->height, 40);
}

// Names the four bytes of one pixel, so each failure reports a single channel. The field order
// matches the R, G, B, A layout the raster is checked for.
struct Px {
    uint8_t r, g, b, a;
};
// Reads row-major pixels of four bytes each. size_t{y} widens before the multiply, so the offset
// is computed in size_t rather than uint32_t. For example, (10, 5) in a 40-wide raster starts at
// (5 * 40 + 10) * 4 = 840.
Px px(const RgbaImage& image, uint32_t x, uint32_t y) {
    const size_t i = (size_t{y} * image.width + x) * 4;
    return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

// The containing scale is the smaller of 40 / 20 and 40 / 10, which is 2. The spare 40 - 20 = 20
// rows split evenly, giving 10 above and 10 below.
TEST(SvgRaster, RastersAreContainedCentredAndPremultipliedRgba) {
    // A 20 x 10 document: an opaque red left half and a half-transparent blue right half.
    const std::string_view source =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
        "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
        "<rect x=\"10\" width=\"10\" height=\"10\" fill=\"#0000ff\" fill-opacity=\"0.5\"/></svg>";

    // A 40 x 40 raster: scale 2, so the 40 x 20 picture sits in rows 10 to 29.
    const Result<RgbaImage> raster = rasterise_svg(bytes_of(source), 40, 40);
    ASSERT_TRUE(raster.ok()) << raster.error();
    ASSERT_EQ(raster->width, 40u);
    ASSERT_EQ(raster->height, 40u);
    struct Expect {
        uint32_t x, y;
        Px want;
        const char* what;
    };
    const Expect expects[] = {
        {5, 5, {0, 0, 0, 0}, "above the picture"},
        {5, 9, {0, 0, 0, 0}, "last row above"},
        {5, 10, {255, 0, 0, 255}, "first row of red, in R, G, B, A order"},
        {19, 29, {255, 0, 0, 255}, "last row of red"},
        {30, 20, {0, 0, 128, 128}, "half-transparent blue, premultiplied"},
        {30, 30, {0, 0, 0, 0}, "below the picture"},
    };
    // Red covers columns 0 to 19 at scale 2, so (19, 29) is its last column and last row. Blue
    // covers columns 20 to 39.
    for (const Expect& e : expects) {
        const Px got = px(raster.value(), e.x, e.y);
        EXPECT_EQ(got.r, e.want.r) << e.what;
        EXPECT_EQ(got.g, e.want.g) << e.what;
        // Half opacity gives 255 * 0.5 = 127.5, so blue and alpha may land on 127 or 128. Only
        // those two channels get a tolerance of 1; red and green must match exactly.
        EXPECT_NEAR(got.b, e.want.b, 1) << e.what;
        EXPECT_NEAR(got.a, e.want.a, 1) << e.what;
    }

    // A wide raster centres horizontally: 20 x 10 into 60 x 10 leaves 20 clear columns either side.
    const Result<RgbaImage> wide = rasterise_svg(bytes_of(source), 60, 10);
    // Into 60 x 10, the scale is min(60 / 20, 10 / 10) = 1. The 20-column picture leaves (60 - 20)
    // / 2 = 20 clear columns either side. Column 20 is the first opaque red one and column 40 the
    // first clear one after the picture.
    ASSERT_TRUE(wide.ok()) << wide.error();
    EXPECT_EQ(px(wide.value(), 19, 5).a, 0);
    EXPECT_EQ(px(wide.value(), 20, 5).a, 255);
    EXPECT_EQ(px(wide.value(), 40, 5).a, 0);
}

// By the expected strings, a side of 1 << 29 gives the "no area" reason. Sides from 32768 up to
// 40000 give the side-limit reason, naming both sides. 32767 is the largest side accepted here.
TEST(SvgRaster, SizesThatCannotBeRasterisedFailWithAReason) {
    const std::span<const std::byte> logo = asset("images/zindle.svg");
    // Either side is checked before any pixel is allocated.
    struct Case {
        uint32_t width;
        uint32_t height;
        // A null error means the case must succeed at exactly the requested width and height.
        const char* error;  // none: it rasterises
    } cases[] = {
        {1u << 29, 1, "the SVG doesn't rasterise: the SVG has no area"},
        {1, 1u << 29, "the SVG doesn't rasterise: the SVG has no area"},
        {32768, 1, "the SVG doesn't rasterise: a raster of 32768x1 pixels is larger than 32767 pixels a side"},
        {1, 32768, "the SVG doesn't rasterise: a raster of 1x32768 pixels is larger than 32767 pixels a side"},
        {40000, 40000, "the SVG doesn't rasterise: a raster of 40000x40000 pixels is larger than 32767 pixels a side"},
        {32767, 1, nullptr},
        {1, 32767, nullptr},
    };
    for (const Case& c : cases) {
        // Labels every assertion in this iteration with its size, so a failure shows which case it
        // came from.
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Result<RgbaImage> raster = rasterise_svg(logo, c.width, c.height);
        // Success cases skip the failure checks below.
        if (!c.error) {
            ASSERT_TRUE(raster.ok()) << raster.error();
            EXPECT_EQ(raster->width, c.width);
            EXPECT_EQ(raster->height, c.height);
            continue;
        }
        ASSERT_FALSE(raster.ok());
        EXPECT_EQ(raster.error(), c.error);
    }

    // A document that is not SVG also fails at rasterising. Only the message prefix is checked, so
    // the reason after it is not pinned down.
    const Result<RgbaImage> bad = rasterise_svg(bytes_of("<html/>"), 4, 4);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().rfind("the SVG doesn't rasterise: ", 0), 0u) << bad.error();

    // Zero sides are raised to one pixel rather than failing.
    const Result<RgbaImage> empty = rasterise_svg(logo, 0, 0);
    // A 0 x 0 request yields a 1 x 1 raster holding exactly one four-byte pixel.
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_EQ(empty->width, 1u);
    EXPECT_EQ(empty->height, 1u);
    EXPECT_EQ(empty->pixels.size(), 4u);
}

}  // namespace
}  // namespace orvane
