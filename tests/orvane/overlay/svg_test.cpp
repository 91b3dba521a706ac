// The overlay's SVG images: loading the logo for its size, the fatal stop for documents that do not
// parse or cannot be rasterised, the placement rule (contain, centre, snap, at least one pixel), and
// on the real device: one raster per pixel size however often it is drawn, and the drawn logo landing
// pixel for pixel where its raster says, tinted, with nothing outside its box.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/gpu/context.h"
#include "orvane/gpu/texture.h"
#include "orvane/images/mips.h"
#include "orvane/images/svg_raster.h"
#include "orvane/overlay/chrome.h"
#include "orvane/overlay/svg.h"
#include "support/chrome_draw.h"
#include "support/gpu.h"

namespace orvane {
namespace {

std::span<const std::byte> logo() { return asset("images/zindle.svg"); }

TEST(SvgImages, TheLogoLoadsWithItsSizeAndNoTexture) {
    ImageTable table;
    EXPECT_EQ(load_svg(table, logo()), 0u);
    EXPECT_EQ(load_svg(table, logo()), 1u) << "each load is its own image";
    const SvgImage& image = table.images[0];
    EXPECT_FLOAT_EQ(image.intrinsic.width, 176);
    EXPECT_FLOAT_EQ(image.intrinsic.height, 40);
    EXPECT_EQ(image.source.data(), logo().data()) << "the source is a view of the asset, not a copy";
    EXPECT_EQ(image.raster_width, 0u);
    EXPECT_EQ(image.raster_height, 0u);
    EXPECT_FALSE(image.texture.texture);
    EXPECT_EQ(image.rasterisations, 0u);
}

TEST(SvgImages, ADocumentThatDoesNotParseStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string_view text = "<html xmlns=\"http://www.w3.org/1999/xhtml\"/>";
    ImageTable table;
    EXPECT_EXIT(load_svg(table, std::as_bytes(std::span(text))), ::testing::ExitedWithCode(101),
                "^\\[orvane-native\\] the SVG doesn't parse\n$");
}

TEST(SvgImages, PlacementContainsCentresAndSnapsToWholePixels) {
    struct Case {
        const char* what;
        float x, y, w, h;
        SvgSize intrinsic;
        float scale;
        PixelRect expected;
    };
    const Case cases[] = {
        {"a box of the image's aspect at scale 2", 0, 0, 114, 22, {228, 44}, 2, {0, 0, 228, 44}},
        {"a taller box centres vertically", 0, 0, 114, 100, {228, 44}, 1, {0, 39, 114, 22}},
        {"a wider box centres horizontally", 10, 5, 200, 22, {228, 44}, 1, {53, 5, 114, 22}},
        {"a tiny box still covers a pixel", 5, 5, 0.1f, 0.1f, {228, 44}, 1, {5, 5, 1, 1}},
        {"an empty box still covers a pixel", 3, 3, 0, 0, {228, 44}, 1, {3, 3, 1, 1}},
        // -2.5 goes to -3 and 0.5 to 1, where rounding halves to even would give -2 and 0.
        {"halves round away from zero", -1.25f, 0.25f, 10, 10, {10, 10}, 2, {-3, 1, 21, 20}},
        {"an image without extent lands in the box's middle", 0, 0, 10, 10, {0, 0}, 1, {5, 5, 1, 1}},
    };
    for (const Case& c : cases) {
        const PixelRect got = place_svg(c.x, c.y, c.w, c.h, c.intrinsic, c.scale);
        EXPECT_EQ(got.x, c.expected.x) << c.what;
        EXPECT_EQ(got.y, c.expected.y) << c.what;
        EXPECT_EQ(got.width, c.expected.width) << c.what;
        EXPECT_EQ(got.height, c.expected.height) << c.what;
    }

    // Boxes that make no sense still give one pixel rather than none or a wrapped size.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float boxes[][4] = {{3, 3, -10, -10}, {nan, 0, 1, 1}, {0, 0, nan, nan}, {-1e30f, -1e30f, 1, 1}};
    for (const auto& box : boxes) {
        const PixelRect got = place_svg(box[0], box[1], box[2], box[3], SvgSize{228, 44}, 1);
        EXPECT_EQ(got.width, 1u) << box[0] << ", " << box[1] << ", " << box[2] << " x " << box[3];
        EXPECT_EQ(got.height, 1u) << box[0] << ", " << box[1] << ", " << box[2] << " x " << box[3];
    }
}

// ---- on the device --------------------------------------------------------------------------------

constexpr uint32_t kWidth = 128;
constexpr uint32_t kHeight = 64;

class SvgGpuTest : public test_support::GpuTest {
protected:
    TextureWithView make_target() {
        return test_support::make_readable_target(gpu(), WGPUTextureFormat_RGBA8Unorm, kWidth, kHeight);
    }

    // The renderer's frame over black, as RGBA bytes.
    std::vector<uint8_t> draw(ChromeRenderer& chrome, const TextureWithView& target) {
        return test_support::draw_chrome(gpu(), chrome, target, kWidth, kHeight, Color{0, 0, 0, 1});
    }
};

TEST_F(SvgGpuTest, RasterisesOncePerPixelSize) {
    ChromeRenderer chrome(gpu(), WGPUTextureFormat_RGBA8Unorm);
    TextureWithView target = make_target();
    ImageTable table;
    const uint32_t image = load_svg(table, logo());
    const SvgImage& entry = table.images[image];

    struct Step {
        const char* what;
        float x, y, w, h, scale;
        uint32_t raster_width, raster_height, rasterisations;
    };
    const Step steps[] = {
        {"first draw", 4, 4, 88, 20, 1, 88, 20, 1},
        {"same size on the next frame", 4, 4, 88, 20, 1, 88, 20, 1},
        {"a box that places the same pixels", 4, 4, 88, 30, 1, 88, 20, 1},
        // Edges at 4 and 92.4 across, 4.45 and 24.54 down: only the height changes.
        {"one pixel taller, as wide", 4, 4.45f, 88.4f, 88.4f * 40 / 176, 1, 88, 21, 2},
        {"a smaller box", 4, 4, 44, 10, 1, 44, 10, 3},
        {"the same pixels through the scale", 2, 2, 22, 5, 2, 44, 10, 3},
        {"back to the first size: no older raster is kept", 4, 4, 88, 20, 1, 88, 20, 4},
    };
    for (const Step& s : steps) {
        chrome.begin_frame(s.scale);
        draw_svg(table, chrome, gpu(), image, s.x, s.y, s.w, s.h, Color{1, 1, 1, 1}, 1, s.scale);
        draw(chrome, target);
        EXPECT_EQ(entry.raster_width, s.raster_width) << s.what;
        EXPECT_EQ(entry.raster_height, s.raster_height) << s.what;
        EXPECT_EQ(entry.texture.width, s.raster_width) << s.what;
        EXPECT_EQ(entry.rasterisations, s.rasterisations) << s.what;
        ASSERT_EQ(chrome.instances().size(), 1u) << s.what << ": a draw is one quad";
    }
}

TEST_F(SvgGpuTest, TheLogoIsDrawnWhereItsRasterSaysUnderTheTint) {
    ChromeRenderer chrome(gpu(), WGPUTextureFormat_RGBA8Unorm);
    TextureWithView target = make_target();
    ImageTable table;
    load_svg(table, logo());  // another image first, so the index drawn is not 0
    const uint32_t image = load_svg(table, logo());

    // A 100 x 40 box at (10, 6): the 176 x 40 logo is contained at 100 x 22.7 and centred, from
    // y 14.6 to 37.4, so it lands on pixels x 10..109, y 15..36.
    chrome.begin_frame(1);
    chrome.set_opacity(0.5f);
    draw_svg(table, chrome, gpu(), image, 10, 6, 100, 40, Color{1, 0, 0, 0.8f}, 0.5f, 1);
    ASSERT_EQ(chrome.instances().size(), 1u);
    const Instance& quad = chrome.instances()[0];
    const PixelRect placed = place_svg(10, 6, 100, 40, table.images[image].intrinsic, 1);
    EXPECT_EQ(placed.x, 10);
    EXPECT_EQ(placed.y, 15);
    EXPECT_EQ(placed.width, 100u);
    EXPECT_EQ(placed.height, 22u);
    EXPECT_EQ(quad.rect, (std::array<float, 4>{10, 15, 100, 22}));
    EXPECT_EQ(quad.uv, (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(quad.data[0], KIND_TINTED_IMAGE);
    EXPECT_FLOAT_EQ(quad.color[3], 0.8f * 0.5f * 0.5f) << "tint alpha x alpha x opacity";
    ASSERT_EQ(chrome.batches().size(), 1u);
    EXPECT_EQ(chrome.batches()[0].image, image);

    // Full strength for the pixel comparison: red over black shows the mask's alpha in the red byte.
    chrome.begin_frame(1);
    draw_svg(table, chrome, gpu(), image, 10, 6, 100, 40, Color{1, 0, 0, 1}, 1, 1);
    const std::vector<uint8_t> rgba = draw(chrome, target);

    const Result<RgbaImage> raster = rasterise_svg(logo(), placed.width, placed.height);
    ASSERT_TRUE(raster.ok()) << raster.error();
    const RgbaImage level0 = premultiplied_mips(raster.value()).front();
    int worst = 0;
    uint32_t lit = 0;
    uint32_t stray = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t* p = &rgba[(size_t{y} * kWidth + x) * 4];
            EXPECT_EQ(p[1], 0) << "no green at " << x << ", " << y;
            EXPECT_EQ(p[2], 0) << "no blue at " << x << ", " << y;
            const bool inside = x >= 10 && x < 110 && y >= 15 && y < 37;
            if (!inside) {
                stray += p[0] != 0;
                continue;
            }
            const int alpha = level0.pixels[(size_t{y - 15} * level0.width + (x - 10)) * 4 + 3];
            worst = std::max(worst, std::abs(int{p[0]} - alpha));
            lit += p[0] > 128;
        }
    }
    EXPECT_EQ(stray, 0u) << "pixels lit outside the placed box";
    EXPECT_LE(worst, 1) << "largest difference between the drawn red and the raster's alpha";
    EXPECT_GT(lit, 400u) << "the logo's strokes and drop cover a good part of its box";
}

TEST_F(SvgGpuTest, ARasterOfNoAreaOrOverTheDeviceLimitStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ChromeRenderer chrome(gpu(), WGPUTextureFormat_RGBA8Unorm);
    ImageTable table;
    const uint32_t image = load_svg(table, logo());
    chrome.begin_frame(1);
    EXPECT_EXIT(draw_svg(table, chrome, gpu(), image, 0, 0, 6e8f, 6e8f, Color{1, 1, 1, 1}, 1, 1),
                ::testing::ExitedWithCode(101),
                "^\\[orvane-native\\] the SVG doesn't rasterise: the SVG has no area\n$");
    // Beyond the device's largest texture on either side: the wide logo fills the square box's
    // width, a tall picture its height.
    static constexpr std::string_view kTall =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 40"><rect width="10" height="40"/></svg>)";
    const uint32_t tall = load_svg(table, std::as_bytes(std::span(kTall)));
    WGPULimits limits{};
    wgpuDeviceGetLimits(gpu().device.get(), &limits);
    const float side = static_cast<float>(limits.maxTextureDimension2D) + 8;
    for (const uint32_t oversized : {image, tall}) {
        EXPECT_EXIT(draw_svg(table, chrome, gpu(), oversized, 0, 0, side, side, Color{1, 1, 1, 1}, 1, 1),
                    ::testing::ExitedWithCode(101),
                    "^\\[orvane-native\\] the SVG doesn't rasterise: a raster of [0-9]+x[0-9]+ pixels is larger than "
                    "this GPU draws \\([0-9]+ pixels a side at most\\)\n$")
            << (oversized == tall ? "too tall" : "too wide");
    }
}

}  // namespace
}  // namespace orvane
