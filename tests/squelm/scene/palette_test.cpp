// What every palette of the ring has in common, the ring's wrap, and the sRGB decoding of colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "src/scene/palette.h"

namespace squelm {
namespace {

double luminance(uint32_t packed) {
    const Vec4 c = linear_color(packed);
    return 0.2126 * c.x + 0.7152 * c.y + 0.0722 * c.z;
}

// The colours themselves are checked by the reference picture of every scene (tests/references);
// here, what holds for every palette of the ring.
TEST(Palette, EveryPaletteIsItsOwnDarkSceneWithALitBlob) {
    for (uint32_t i = 0; i < kSceneCount; ++i) {
        const Palette& p = kPalettes[i];
        SCOPED_TRACE(p.name);
        EXPECT_FALSE(p.name.empty());
        // A dark background under a darker-than-glow crust; the glow and the sheen light the blob.
        EXPECT_LT(luminance(p.background), 0.01);
        EXPECT_LT(luminance(p.background), luminance(p.crust));
        EXPECT_LT(luminance(p.crust), luminance(p.glow));
        EXPECT_GT(luminance(p.sheen), luminance(p.crust));
        // The camera sits outside the blob (reach 0.55) and looks at it from near the equator.
        EXPECT_GT(p.distance, 1.0f);
        EXPECT_LT(p.distance, 5.0f);
        EXPECT_LT(std::abs(p.pitch), 0.5f);
        for (uint32_t j = 0; j < i; ++j) {
            EXPECT_NE(kPalettes[j].name, p.name);
            EXPECT_NE(kPalettes[j].glow, p.glow) << "a scene told apart by its glow from " << kPalettes[j].name;
        }
    }
}

TEST(Palette, TheRingWraps) {
    for (uint32_t scene = 0; scene < 3 * kSceneCount; ++scene) {
        EXPECT_EQ(&palette(scene), &kPalettes[scene % kSceneCount]) << scene;
    }
    EXPECT_EQ(&palette(UINT32_MAX), &kPalettes[UINT32_MAX % kSceneCount]);
}

TEST(Palette, SeedsArePermutationDifferentFromRingOrder) {
    std::array<float, 9> seeds{};
    bool differs = false;
    for (uint32_t i = 0; i < kSceneCount; ++i) {
        seeds[i] = kPalettes[i].seed;
        differs |= seeds[i] != static_cast<float>(i);
    }
    EXPECT_TRUE(differs);
    std::sort(seeds.begin(), seeds.end());
    for (uint32_t i = 0; i < kSceneCount; ++i) EXPECT_EQ(seeds[i], static_cast<float>(i));
}

TEST(Palette, SrgbToLinearBothBranches) {
    struct Case {
        double in, out;
    } cases[] = {
        {0.0, 0.0},
        {1.0, 1.0},
        {0.04045, 0.04045 / 12.92},  // the boundary still takes the linear branch
        {3.0 / 255.0, 0.0009105809506465125},
        {0.5, 0.21404114048223255},
        {128.0 / 255.0, 0.21586050011389926},
    };
    for (const Case& c : cases) EXPECT_NEAR(srgb_to_linear(c.in), c.out, 1e-15) << c.in;
    // The two branches meet (nearly) continuously.
    EXPECT_NEAR(srgb_to_linear(0.04045), srgb_to_linear(0.0404501), 1e-7);
}

TEST(Palette, PackedColourBecomesLinearRowWithOpaqueW) {
    const Vec4 glow = linear_color(0xb443ff);
    EXPECT_FLOAT_EQ(glow.x, 0.45641102318040466f);
    EXPECT_FLOAT_EQ(glow.y, 0.05612849004960009f);
    EXPECT_FLOAT_EQ(glow.z, 1.0f);
    EXPECT_EQ(glow.w, 1.0f);

    const Vec4 background = linear_color(0x12031f);
    EXPECT_FLOAT_EQ(background.x, 0.006048833022857054f);
    EXPECT_FLOAT_EQ(background.y, 0.0009105809506465125f);
    EXPECT_FLOAT_EQ(background.z, 0.013702083047289686f);
}

}  // namespace
}  // namespace squelm
