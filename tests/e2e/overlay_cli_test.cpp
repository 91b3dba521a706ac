// The overlay as a headless capture shows it: the logo top-left, the contact link top-right and the
// scene names bottom-left, each at the margin of its layout (16 up to 640 units wide, 24 beyond) and
// at the capture's scale, and nothing of them before the intro has brought them in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "orvane/images/image_decode.h"
#include "support/cli_fixture.h"

namespace {

// The near-white, uncoloured pixels of a region: the overlay's text colour and the white logo,
// which no palette of the scene comes close to.
struct Ink {
    uint32_t count = 0;
    uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;  // right and bottom exclusive
};

Ink ink_in(const orvane::RgbaImage& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    Ink ink;
    for (uint32_t y = y0; y < std::min(y1, image.height); ++y) {
        for (uint32_t x = x0; x < std::min(x1, image.width); ++x) {
            const uint8_t* p = &image.pixels[(size_t{y} * image.width + x) * 4];
            const uint8_t low = std::min({p[0], p[1], p[2]});
            const uint8_t high = std::max({p[0], p[1], p[2]});
            if (low < 200 || high - low > 24) continue;
            ++ink.count;
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x + 1);
            ink.bottom = std::max(ink.bottom, y + 1);
        }
    }
    return ink;
}

std::string describe(const Ink& ink) {
    return std::to_string(ink.count) + " pixels in [" + std::to_string(ink.left) + ", " + std::to_string(ink.right) +
           ") x [" + std::to_string(ink.top) + ", " + std::to_string(ink.bottom) + ")";
}

class OverlayCli : public test_support::CliTest {
protected:
    // A capture at `at` seconds, two frames a second; the scene at a quarter of the render size,
    // since only the overlay is looked at.
    orvane::RgbaImage capture(uint32_t width, uint32_t height, const std::string& at, uint32_t scale = 1) {
        const test_support::Outcome run =
            squelm("--capture shot.png --size " + std::to_string(width) + "x" + std::to_string(height) + " --scale " +
                   std::to_string(scale) + " --fps 2 --render 0.25 --at " + at);
        EXPECT_EQ(run.status, 0) << run.err;
        orvane::Result<orvane::RgbaImage> image = orvane::decode_image_file(dir / "shot.png");
        EXPECT_TRUE(image.ok()) << run.err;
        return image.ok() ? std::move(image).value() : orvane::RgbaImage{};
    }
};

// Sizes in units; at scale 2 every position and size is twice as many pixels, and the layout is
// chosen by the width in units (640 units is the narrow one, though the picture is 1280 pixels wide).
TEST_F(OverlayCli, CardAndNamesStandInTheirCornersAtTheLayoutsMargin) {
    struct Case {
        uint32_t width;
        uint32_t scale;
        uint32_t margin;
    } cases[] = {{800, 1, 24}, {641, 1, 24}, {640, 1, 16}, {640, 2, 16}};
    const uint32_t height = 200;
    for (const Case& c : cases) {
        const orvane::RgbaImage image = capture(c.width, height, "2.5", c.scale);
        const uint32_t s = c.scale;
        ASSERT_EQ(image.width, c.width * s);
        ASSERT_EQ(image.height, height * s);
        const uint32_t m = c.margin;
        const std::string where = std::to_string(c.width) + " wide at scale " + std::to_string(s) + ": ";

        // The logo is centred in its 114 x 22 box at the margin.
        const Ink logo = ink_in(image, 0, 0, c.width * s / 3, 60 * s);
        EXPECT_GT(logo.count, 100u * s * s) << where << describe(logo);
        EXPECT_GE(logo.left, m * s) << where << describe(logo);
        EXPECT_GE(logo.top, m * s) << where << describe(logo);
        EXPECT_LE(logo.right, (m + 114) * s) << where << describe(logo);
        EXPECT_LE(logo.bottom, (m + 22) * s) << where << describe(logo);
        EXPECT_NEAR((logo.left + logo.right) / 2.0, (m + 57) * s, 2) << where << describe(logo);
        EXPECT_NEAR((logo.top + logo.bottom) / 2.0, (m + 11) * s, 2) << where << describe(logo);

        // The contact address ends at the right margin, within its 22-unit line.
        const Ink contact = ink_in(image, c.width * s * 2 / 3, 0, c.width * s, 60 * s);
        EXPECT_GT(contact.count, 50u * s * s) << where << describe(contact);
        EXPECT_LE(contact.right, (c.width - m) * s) << where << describe(contact);
        EXPECT_GE(contact.right, (c.width - m - 3) * s) << where << describe(contact);
        EXPECT_GE(contact.top, m * s) << where << describe(contact);
        EXPECT_LE(contact.bottom, (m + 22) * s) << where << describe(contact);

        // The scene names start at the left margin and end above the bottom one. Only the current
        // name is bright; its underline is the lowest ink, one unit above its line's lower
        // half-leading.
        const Ink names = ink_in(image, 0, (height - 90) * s, c.width * s * 3 / 4, height * s);
        EXPECT_GT(names.count, 40u * s * s) << where << describe(names);
        EXPECT_GE(names.left, m * s) << where << describe(names);
        EXPECT_LE(names.left, (m + 2) * s) << where << describe(names);
        EXPECT_LE(names.bottom, (height - m) * s) << where << describe(names);
        EXPECT_GE(names.bottom, (height - m - 8) * s) << where << describe(names);
        EXPECT_LE(names.right, (m + (c.width <= 640 ? c.width - 32 : 420)) * s) << where << describe(names);
    }
}

TEST_F(OverlayCli, NothingShowsBeforeTheIntro) {
    // The intro starts with the second frame (0.5 s) and waits 0.6 s: at 1 s the opacity is 0.01.
    const orvane::RgbaImage image = capture(800, 200, "1");
    const Ink all = ink_in(image, 0, 0, image.width, image.height);
    EXPECT_EQ(all.count, 0u) << describe(all);
}

}  // namespace
