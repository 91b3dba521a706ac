// The window's coordinates: window units for a logical size, pixels per logical pixel under X11
// and Wayland (fractional desktop scales included), and the render and overlay viewports a window's
// pixel size makes under the display's cap and a CPU device's lower one.
#include <gtest/gtest.h>

#include "orvane/output/output.h"
#include "orvane/window/window_geometry.h"

namespace orvane {
namespace {

// Units are the logical size times `units_per_logical`, rounded. 1001 × 1.25 = 1251.25 gives 1251.
// Each side is then capped by a known usable screen, so 900 × 1.5 = 1350 becomes 1080, and every
// side is at least 1.
TEST(WindowGeometry, WindowUnitsForALogicalSize) {
    using Units = std::array<int, 2>;
    struct Case {
        const char* what;
        std::array<float, 2> logical;
        float units_per_logical;
        // `std::nullopt` and {0, 0} both leave the size uncapped.
        std::optional<Units> usable;
        Units units;
    } cases[] = {
        {"Wayland counts logical pixels", {1440, 900}, 1.0f, std::nullopt, {1440, 900}},
        {"a fractional X11 scale rounds", {1001, 601}, 1.25f, std::nullopt, {1251, 751}},
        {"larger than the screen takes the screen", {1440, 900}, 1.5f, Units{1920, 1080}, {1920, 1080}},
        {"one side too large", {1440, 600}, 1.5f, Units{1920, 1080}, {1920, 900}},
        {"an unknown screen limits nothing", {1440, 900}, 2.0f, Units{0, 0}, {2880, 1800}},
        {"at least a unit", {0, 0.2f}, 1.0f, std::nullopt, {1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window_units_for(c.logical, c.units_per_logical, c.usable), c.units) << c.what;
    }
}

// When units are pixels, as under X11, the rows expect the desktop scale. Otherwise the rows
// expect pixel width divided by unit width, so 2880 / 1440 = 2 and 1800 / 1440 = 1.25. A zero unit
// width gives the desktop scale, and zero pixels give 1.
TEST(WindowGeometry, PixelsPerLogicalPixel) {
    struct Case {
        const char* what;
        uint32_t pixel_width;
        int unit_width;
        bool units_are_pixels;
        float desktop_scale;
        float expected;
    } cases[] = {
        {"X11 at 1", 1920, 1920, true, 1.0f, 1.0f},
        {"X11 at a fractional desktop scale", 1920, 1920, true, 1.5f, 1.5f},
        {"Wayland on a 2x output", 2880, 1440, false, 1.0f, 2.0f},
        {"Wayland at a fractional 1.25", 1800, 1440, false, 1.0f, 1.25f},
        {"a window with no width yet", 1800, 0, true, 1.25f, 1.25f},
        {"no pixels yet", 0, 1440, false, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pixels_per_logical(c.pixel_width, c.unit_width, c.units_are_pixels, c.desktop_scale), c.expected)
            << c.what;
    }
}

// The logical size is pixels divided by scale, so 1920 / 1.5 = 1280. A scale above the cap renders
// at logical × cap, so 960 × 2 = 1920 wide at scale 3. The overlay gets its own window-sized
// viewport only when a lowered cap meets `overlay_at_window_resolution`.
TEST(WindowGeometry, RenderAndOverlayViewports) {
    using Size = std::array<uint32_t, 2>;
    struct Case {
        const char* what;
        Size pixels;
        float scale;
        // `cap` is the device's own limit. It applies alongside the display cap of 2 that every
        // row shares.
        std::optional<float> cap;
        bool overlay_at_window_resolution;
        std::array<float, 2> logical;
        Size render;
        std::optional<Size> overlay;
    } cases[] = {
        {"a fractional scale under the cap", {1920, 1080}, 1.5f, 2.0f, true, {1280, 720}, {1920, 1080}, std::nullopt},
        {"the display cap renders smaller and draws the overlay into it", {2880, 1800}, 3.0f, 2.0f, true, {960, 600},
         {1920, 1200}, std::nullopt},
        {"a CPU cap draws the overlay at the window's resolution", {1600, 1000}, 2.0f, 1.0f, true, {800, 500},
         {800, 500}, Size{1600, 1000}},
        {"a CPU cap at a fractional scale", {1800, 1125}, 1.25f, 1.0f, true, {1440, 900}, {1440, 900},
         Size{1800, 1125}},
        {"an output that draws the overlay into its render", {1600, 1000}, 2.0f, 1.0f, false, {800, 500}, {800, 500},
         std::nullopt},
        {"a CPU cap above the scale caps nothing", {1440, 900}, 1.0f, 1.0f, true, {1440, 900}, {1440, 900},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OutputShape shape = window_shape(c.pixels[0], c.pixels[1], c.scale);
        EXPECT_EQ(shape.logical_width, c.logical[0]);
        EXPECT_EQ(shape.logical_height, c.logical[1]);
        // `display_cap` is 2 in every row. The first two rows set the same value as their `cap`.
        const ViewportRule rule{
            .cap = c.cap, .overlay_at_window_resolution = c.overlay_at_window_resolution, .display_cap = 2.0f};
        const OutputViewports viewports = output_viewports(shape, rule);
        EXPECT_EQ((Size{viewports.render.width, viewports.render.height}), c.render);
        // When an overlay viewport exists, it keeps the window's full pixel size but the same
        // logical size as the render.
        if (c.overlay) {
            ASSERT_TRUE(viewports.overlay);
            EXPECT_EQ((Size{viewports.overlay->width, viewports.overlay->height}), *c.overlay);
            EXPECT_EQ(viewports.overlay->logical_width, c.logical[0]);
        } else {
            EXPECT_FALSE(viewports.overlay);
        }
    }
}

}  // namespace
}  // namespace orvane
