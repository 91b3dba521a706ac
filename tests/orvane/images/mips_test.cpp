// The colour work of overlay image textures: the exact integer rounding of un-premultiplying and
// premultiplying, the gamma-correct alpha-weighted reduction of 2 x 2 blocks (transparent texels add
// no colour, a block with no alpha at all averages plainly, reads clamp at odd edges), and the level
// sizes, which must agree with the texture's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "orvane/images/mips.h"

namespace orvane {
namespace {

using Texel = std::array<uint8_t, 4>;

RgbaImage image_of(uint32_t width, uint32_t height, const std::vector<Texel>& texels) {
    RgbaImage image{.width = width, .height = height};
    for (const Texel& t : texels) image.pixels.insert(image.pixels.end(), t.begin(), t.end());
    return image;
}

Texel texel_at(const RgbaImage& image, uint32_t x, uint32_t y) {
    const size_t i = (size_t{y} * image.width + x) * 4;
    return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

std::string describe(const Texel& t) {
    return "(" + std::to_string(t[0]) + ", " + std::to_string(t[1]) + ", " + std::to_string(t[2]) + ", " +
           std::to_string(t[3]) + ")";
}

TEST(Mips, UnpremultiplyRoundsToNearestAndSaturates) {
    struct Case {
        uint8_t value, alpha, expected;
        const char* why;
    };
    const Case cases[] = {
        {100, 201, 127, "rounds to nearest (truncating gives 126)"},
        {1, 2, 128, "half rounds up"},
        {128, 255, 128, "opaque is unchanged"},
        {255, 255, 255, "opaque white stays white"},
        {200, 100, 255, "a byte above its alpha saturates"},
        {10, 0, 10, "alpha 0 leaves the bytes alone"},
    };
    for (const Case& c : cases) {
        RgbaImage image = image_of(1, 1, {{c.value, c.value, c.value, c.alpha}});
        unpremultiply(image);
        EXPECT_EQ(describe(texel_at(image, 0, 0)), describe({c.expected, c.expected, c.expected, c.alpha}))
            << int{c.value} << " at alpha " << int{c.alpha} << ": " << c.why;
    }
}

TEST(Mips, PremultiplyRoundsToNearest) {
    struct Case {
        uint8_t value, alpha, expected;
    };
    // (1, 128) gives 0 if truncated; (255, 128) 128 either way; (200, 0) must vanish.
    const Case cases[] = {{1, 128, 1}, {255, 128, 128}, {128, 128, 64}, {200, 0, 0}, {77, 255, 77}};
    for (const Case& c : cases) {
        RgbaImage image = image_of(1, 1, {{c.value, 0, 255, c.alpha}});
        premultiply(image);
        const Texel got = texel_at(image, 0, 0);
        EXPECT_EQ(got[0], c.expected) << int{c.value} << " at alpha " << int{c.alpha};
        EXPECT_EQ(got[3], c.alpha) << "alpha is kept";
    }
}

TEST(Mips, ReducesBlocksInLinearLightWeightedByAlpha) {
    const Texel black{0, 0, 0, 255};
    const Texel white{255, 255, 255, 255};
    const Texel clear_red{255, 0, 0, 0};
    const Texel clear_black{0, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<Texel> block;  // top-left, top-right, bottom-left, bottom-right
        Texel expected;
    };
    const Case cases[] = {
        // Half the light of white is sRGB 188, not 128: averaging the bytes would be too dark.
        {"opaque black and white average in linear light", {black, white, white, black}, {188, 188, 188, 255}},
        // Transparent red must not tint the white it sits next to.
        {"transparent texels add none of their colour", {white, clear_red, clear_red, clear_red}, {255, 255, 255, 64}},
        // White at full alpha and black at a third: weights 255 and 85 x 3, linear 0.5.
        {"partial alphas weight the colour",
         {white, {0, 0, 0, 85}, {0, 0, 0, 85}, {0, 0, 0, 85}},
         {188, 188, 188, 128}},
        // No alpha at all: the plain average of the four, linear 0.25 of red.
        {"a fully transparent block takes the plain average",
         {clear_red, clear_black, clear_black, clear_black},
         {137, 0, 0, 0}},
        {"alpha is the mean rounded to nearest",
         {{9, 9, 9, 1}, {9, 9, 9, 1}, {9, 9, 9, 0}, {9, 9, 9, 0}},
         {9, 9, 9, 1}},
    };
    for (const Case& c : cases) {
        const RgbaImage next = next_mip(image_of(2, 2, c.block));
        ASSERT_EQ(next.width, 1u);
        ASSERT_EQ(next.height, 1u);
        EXPECT_EQ(describe(texel_at(next, 0, 0)), describe(c.expected)) << c.what;
    }
}

TEST(Mips, OddSidesDropTheLastColumnAndSingleRowsClampOntoThemselves) {
    const Texel black{0, 0, 0, 255};
    const Texel white{255, 255, 255, 255};
    const Texel red{255, 0, 0, 255};

    // 3 x 3: the one texel of the next level reads the top-left 2 x 2; the red third row and column
    // are left out.
    const RgbaImage three = next_mip(image_of(3, 3, {black, white, red, white, black, red, red, red, red}));
    ASSERT_EQ(three.width, 1u);
    EXPECT_EQ(describe(texel_at(three, 0, 0)), describe({188, 188, 188, 255}));

    // 3 x 1 and 1 x 3: the reads below (or beside) the single row are clamped back onto it.
    const RgbaImage wide = next_mip(image_of(3, 1, {black, white, red}));
    ASSERT_EQ(wide.width, 1u);
    ASSERT_EQ(wide.height, 1u);
    EXPECT_EQ(describe(texel_at(wide, 0, 0)), describe({188, 188, 188, 255}));
    const RgbaImage tall = next_mip(image_of(1, 3, {white, black, red}));
    ASSERT_EQ(tall.width, 1u);
    ASSERT_EQ(tall.height, 1u);
    EXPECT_EQ(describe(texel_at(tall, 0, 0)), describe({188, 188, 188, 255}));

    // 4 x 2 to 2 x 1: each output texel keeps to its own block.
    const RgbaImage halves = next_mip(image_of(4, 2, {red, red, white, white, red, red, white, white}));
    ASSERT_EQ(halves.width, 2u);
    ASSERT_EQ(halves.height, 1u);
    EXPECT_EQ(describe(texel_at(halves, 0, 0)), describe(red));
    EXPECT_EQ(describe(texel_at(halves, 1, 0)), describe(white));
}

TEST(Mips, LevelsHalveDownToOneByOneAsTheTextureDoes) {
    struct Case {
        uint32_t width, height, levels;
    };
    const Case cases[] = {{1, 1, 1}, {2, 1, 2}, {1, 2, 2}, {5, 3, 3}, {228, 44, 8}, {7, 1, 3}, {256, 256, 9}};
    for (const Case& c : cases) {
        EXPECT_EQ(mip_level_count(c.width, c.height), c.levels) << c.width << " x " << c.height;
        const std::vector<RgbaImage> chain =
            mip_chain(RgbaImage{c.width, c.height, std::vector<uint8_t>(size_t{c.width} * c.height * 4, 255)});
        ASSERT_EQ(chain.size(), c.levels) << c.width << " x " << c.height;
        for (uint32_t i = 0; i < chain.size(); ++i) {
            // The texture's level i is max(size >> i, 1); the bytes written must match it exactly.
            EXPECT_EQ(chain[i].width, std::max(c.width >> i, 1u)) << c.width << " x " << c.height << " level " << i;
            EXPECT_EQ(chain[i].height, std::max(c.height >> i, 1u)) << c.width << " x " << c.height << " level " << i;
            EXPECT_EQ(chain[i].pixels.size(), size_t{chain[i].width} * chain[i].height * 4);
        }
    }
}

TEST(Mips, OneByOneIsASingleUnchangedLevel) {
    const std::vector<RgbaImage> chain = premultiplied_mips(image_of(1, 1, {{40, 80, 120, 200}}));
    ASSERT_EQ(chain.size(), 1u);
    // Un-premultiplied to (51, 102, 153) and premultiplied back to the same bytes.
    EXPECT_EQ(describe(texel_at(chain[0], 0, 0)), describe({40, 80, 120, 200}));
}

TEST(Mips, PremultipliedLevelsReduceTheStraightColour) {
    // A half-transparent red beside three clear texels, as the rasteriser hands it over (premultiplied).
    const std::vector<RgbaImage> chain =
        premultiplied_mips(image_of(2, 2, {{128, 0, 0, 128}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(describe(texel_at(chain[0], 0, 0)), describe({128, 0, 0, 128})) << "level 0 survives the round trip";
    // Straight red 255 at alpha (128 + 2) / 4 = 32, premultiplied to 32. Reducing the premultiplied
    // bytes instead would darken it to 16.
    EXPECT_EQ(describe(texel_at(chain[1], 0, 0)), describe({32, 0, 0, 32}));
}

}  // namespace
}  // namespace orvane
