// The palette ring and the sRGB decoding of its colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "squelm/palette.h"

namespace squelm {
namespace {

// Checks the first and last palettes field by field, then that indexing past the end wraps round
// the ring.
TEST(Palette, RingOrderNamesAndEndpoints) {
    constexpr std::array<std::string_view, 9> kNames = {"Violet", "Teal", "Amber", "Cobalt", "Magenta",
                                                        "Lime", "Crimson", "Ice", "Gold"};
    // kNames holds nine names, so this loop relies on kSceneCount being at most nine.
    for (uint32_t i = 0; i < kSceneCount; ++i) EXPECT_EQ(kPalettes[i].name, kNames[i]);

    const Palette& violet = kPalettes[0];
    EXPECT_EQ(violet.background, 0x12031fu);
    EXPECT_EQ(violet.crust, 0x35186au);
    EXPECT_EQ(violet.glow, 0xb443ffu);
    EXPECT_EQ(violet.sheen, 0xff9cf2u);
    EXPECT_FLOAT_EQ(violet.distance, 2.1f);
    EXPECT_FLOAT_EQ(violet.pitch, 0.12f);
    EXPECT_FLOAT_EQ(violet.yaw, 0.2f);

    const Palette& gold = kPalettes[8];
    EXPECT_EQ(gold.background, 0x110b02u);
    EXPECT_EQ(gold.crust, 0x2c1d07u);
    EXPECT_EQ(gold.glow, 0xffc61fu);
    EXPECT_EQ(gold.sheen, 0xfff1c2u);
    EXPECT_FLOAT_EQ(gold.distance, 2.4f);
    EXPECT_FLOAT_EQ(gold.pitch, -0.05f);
    EXPECT_FLOAT_EQ(gold.yaw, 4.5f);

    // Comparing addresses, not values, requires palette() to return a reference into kPalettes,
    // with index 9 wrapping to entry 0.
    EXPECT_EQ(&palette(9), &kPalettes[0]);  // the ring wraps
}

TEST(Palette, SeedsArePermutationDifferentFromRingOrder) {
    std::array<float, 9> seeds{};
    bool differs = false;
    for (uint32_t i = 0; i < kSceneCount; ++i) {
        seeds[i] = kPalettes[i].seed;
        // One seed off its own index is enough to show the table is not in ring order.
        differs |= seeds[i] != static_cast<float>(i);
    }
    EXPECT_TRUE(differs);
    // After sorting, matching 0 through 8 position by position means each seed appears exactly
    // once.
    std::sort(seeds.begin(), seeds.end());
    for (uint32_t i = 0; i < kSceneCount; ++i) EXPECT_EQ(seeds[i], static_cast<float>(i));
    EXPECT_EQ(kPalettes[2].seed, 4.0f);
    EXPECT_EQ(kPalettes[3].seed, 2.0f);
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
    // The tolerance of 1e-15 leaves room only for double rounding, not for a float path.
    for (const Case& c : cases) EXPECT_NEAR(srgb_to_linear(c.in), c.out, 1e-15) << c.in;
    // The two branches meet (nearly) continuously.
    EXPECT_NEAR(srgb_to_linear(0.04045), srgb_to_linear(0.0404501), 1e-7);
}

TEST(Palette, PackedColourBecomesLinearRowWithOpaqueW) {
    const Vec4 glow = linear_color(kPalettes[0].glow);  // #b443ff
    EXPECT_FLOAT_EQ(glow.x, 0.45641102318040466f);
    EXPECT_FLOAT_EQ(glow.y, 0.05612849004960009f);
    // The blue byte 0xff is 255, so 255/255 = 1.0, which decodes to exactly 1.0.
    EXPECT_FLOAT_EQ(glow.z, 1.0f);
    // Alpha is set to 1 directly rather than decoded, so an exact comparison is used.
    EXPECT_EQ(glow.w, 1.0f);

    const Vec4 background = linear_color(kPalettes[0].background);  // #12031f
    EXPECT_FLOAT_EQ(background.x, 0.006048833022857054f);
    // The green byte 0x03 gives 3/255, the same linear value as the srgb_to_linear case above.
    EXPECT_FLOAT_EQ(background.y, 0.0009105809506465125f);
    EXPECT_FLOAT_EQ(background.z, 0.013702083047289686f);
}

}  // namespace
}  // namespace squelm
