// The brand card drawn through a real overlay: the intro opacity over time, the logo's link box and
// the right-aligned links at both layouts, the overlay state left as it was, and the focus ring.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/core/easing.h"
#include "orvane/overlay/card_drawing.h"
#include "orvane/overlay/text.h"
#include "support/gpu.h"

namespace orvane {
namespace {

// The cases put the default transition's delay at 0.6 s. Opacity holds at 0.01 until start + 0.6,
// then eases up to 1 over the given duration.
TEST(CardIntro, AlmostInvisibleForItsDelayThenEasedUpToFull) {
    const BrandCard::Transition intro;
    struct Case {
        std::optional<double> start;
        float duration;
        double now;
        float expected;
    } cases[] = {
        {std::nullopt, 1.2f, 50, 0.01f},  // not started: the start opacity, however late
        {2.0, 1.2f, 2.0, 0.01f},
        {2.0, 1.2f, 2.6, 0.01f},  // the whole delay
        {2.0, 1.2f, 3.2, 0.01f + 0.99f * cubic_bezier(kEase, 0.5f)},
        {2.0, 1.2f, 3.8, 1.0f},  // full 1.8 s after the start
        {2.0, 1.2f, 90, 1.0f},
        {2.0, 0.4f, 3.0, 1.0f},  // a shorter intro is over sooner
        {2.0, 0.0f, 2.5, 0.01f},
        {2.0, 0.0f, 2.61, 1.0f},  // no length: a step at the end of the delay
    };
    // Worked example: with start 2.0 and duration 1.2, a now of 3.2 is 0.6 s past the delay, which
    // is half the duration, so the result is 0.01 + 0.99 times the eased 0.5. With duration 0.4
    // the ease is already over by 3.0.
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(intro_opacity(intro, c.start, c.duration, c.now), c.expected)
            << c.start.value_or(-1) << " " << c.duration << " " << c.now;
    }
}

// Two mailto links and a logo with its own URL give the card three link targets. The logo image
// and the font are loaded through asset().
BrandCard test_card() {
    BrandCard card;
    card.links = {{"first@zindle.example", "mailto:first@zindle.example"},
                  {"hello@zindle.example", "mailto:hello@zindle.example"}};
    card.logo_url = "https://zindle.example";
    card.logo_svg = asset("images/zindle.svg");
    card.font = asset("fonts/Inter.ttf");
    return card;
}

class CardDrawing : public test_support::GpuTest {
protected:
    // The overlay was built on gpu(), so it is reset before the base TearDown runs and never
    // outlives the device it was made on.
    void TearDown() override {
        overlay.reset();
        GpuTest::TearDown();
    }
    // Starts a frame 300 units tall with a 16 ms step. Only the logical width changes between the
    // layouts tested.
    void begin(float width, double time = 5) {
        overlay->begin_frame(time, 0.016f, Viewport{.logical_width = width, .logical_height = 300}, false);
    }
    // Kept optional so each test can build the overlay once gpu() exists, and so TearDown can
    // destroy it first.
    std::optional<Overlay> overlay;
};

TEST_F(CardDrawing, LogoBoxAndLinksSitInTheirCornersAtEitherLayout) {
    overlay.emplace(gpu());
    overlay->set_brand_card(test_card());
    // There is one entry per card link, each holding a wide and a narrow layout. The first link
    // lays out at size 14 wide and 13 narrow.
    const std::vector<CardLinkLayouts> links = lay_out_card_links(*overlay);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(overlay->layout(links[0].wide).size, 14);
    EXPECT_EQ(overlay->layout(links[0].narrow).size, 13);

    // Hit regions and widget state are looked up by the id that link_id makes from the link's
    // target string.
    const uint32_t logo = link_id(std::string_view("https://zindle.example"));
    const uint32_t first = link_id(std::string_view("mailto:first@zindle.example"));
    const uint32_t last = link_id(std::string_view("mailto:hello@zindle.example"));
    struct Case {
        float width;
        float margin;
        bool narrow;
    } cases[] = {{800, 24, false}, {641, 24, false}, {640, 16, true}};
    for (const Case& c : cases) {
        begin(c.width);
        // These are set before drawing so the checks below show that draw_brand_card puts back the
        // overlay's own opacity and blend.
        overlay->set_opacity(0.25f);
        overlay->set_blend(Blend::Difference);
        draw_brand_card(*overlay, links, 0.5f);
        EXPECT_EQ(overlay->opacity(), 0.25f) << c.width;
        EXPECT_EQ(overlay->blend(), Blend::Difference) << c.width;

        const std::optional<HitRegion> box = overlay->hit_region(logo);
        ASSERT_TRUE(box) << c.width;
        EXPECT_EQ(box->x, c.margin);
        EXPECT_EQ(box->y, c.margin);
        // The logo box is 114 by 22 at both layouts; only its corner moves with the margin.
        EXPECT_EQ(box->width, 114);
        EXPECT_EQ(box->height, 22);
        EXPECT_EQ(overlay->widget_state(logo).url, "https://zindle.example");

        const std::optional<HitRegion> a = overlay->hit_region(first);
        const std::optional<HitRegion> b = overlay->hit_region(last);
        ASSERT_TRUE(a && b) << c.width;
        const TextLayout& last_layout = overlay->layout(c.narrow ? links[1].narrow : links[1].wide);
        const TextLayout& first_layout = overlay->layout(c.narrow ? links[0].narrow : links[0].wide);
        // Right-aligned from the last link, 16 apart, on the top margin's 22-unit line.
        EXPECT_FLOAT_EQ(b->x, c.width - c.margin - last_layout.width) << c.width;
        // Worked for a width of 800: the last link ends at 800 - 24 = 776, so b->x is 776 minus
        // its width. The first link then ends 16 units left of b->x.
        EXPECT_FLOAT_EQ(a->x, b->x - 16 - first_layout.width) << c.width;
        EXPECT_GE(b->y, c.margin) << c.width;
        // The link's box lies wholly inside the 22-unit line that starts at the top margin, the
        // same line the logo sits on.
        EXPECT_LE(b->y + b->height, c.margin + 22) << c.width;
    }
}

TEST_F(CardDrawing, FocusRingOutlinesTheFocusedRegionSevenUnitsOut) {
    overlay.emplace(gpu());
    overlay->set_brand_card(test_card());
    const std::vector<CardLinkLayouts> links = lay_out_card_links(*overlay);
    const uint32_t logo = link_id(std::string_view("https://zindle.example"));

    // Collects the outlines among this frame's chrome quads: rectangles whose shape[1], the
    // outline width, is above zero.
    auto outlines = [&] {
        std::vector<Instance> found;
        for (const Instance& instance : overlay->chrome().instances()) {
            if (instance.data[0] == KIND_RECT && instance.shape[1] > 0) found.push_back(instance);
        }
        return found;
    };
    begin(800);
    draw_brand_card(*overlay, links, 1);
    draw_focus_ring(*overlay);
    // With nothing focused the ring adds nothing, and the card itself draws no outlined rectangle.
    EXPECT_TRUE(outlines().empty()) << "nothing focused";

    overlay->set_focused(logo);
    overlay->set_opacity(0.3f);
    // This new frame draws no card, so the logo has no hit region this frame and the focused id
    // has nothing to outline.
    begin(800);
    draw_focus_ring(*overlay);
    EXPECT_TRUE(outlines().empty()) << "the focused logo is not drawn this frame";

    begin(800);
    // Opacity is set below 1 after begin_frame, so the checks that the ring is at full alpha and
    // that 0.3 is restored both mean something.
    overlay->set_opacity(0.3f);
    draw_brand_card(*overlay, links, 0.5f);
    draw_focus_ring(*overlay);
    const std::vector<Instance> rings = outlines();
    ASSERT_EQ(rings.size(), 1u);
    // The logo box at (24, 24), 114 by 22, grown by 7 on each side gives x and y of 17, width 128
    // and height 36, checked within a unit to allow for snapping.
    const std::array<float, 4> expected{24 - 7, 24 - 7, 114 + 14, 22 + 14};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(rings[0].rect[i], expected[i], 1) << i;
    EXPECT_EQ(rings[0].shape[1], 1) << "one unit wide";
    EXPECT_FLOAT_EQ(rings[0].color[3], 1) << "at full opacity whatever the overlay's";
    EXPECT_EQ(overlay->opacity(), 0.3f);
}

// The overlay on a 2x display: the same logical layout, every quad twice as large in device pixels.
// The logo is rasterised for its doubled box and glyphs are drawn from their outlines at twice the
// pixels per em (a glyph quad is the outline's box plus one pixel each side, so width - 2 doubles),
// never a scale-1 drawing stretched. Hit regions stay in logical units.
TEST_F(CardDrawing, AtScaleTwoTheCardAndTextAreDrawnAtTwiceThePixels) {
    overlay.emplace(gpu());
    overlay->set_brand_card(test_card());
    const std::vector<CardLinkLayouts> links = lay_out_card_links(*overlay);
    // Link target 7 on the second span gives the text run a hit region under id 7, beside the
    // logo's region.
    const std::vector<TextSpan> spans{{.text = "Squelm "}, {.link = LinkTarget(7u), .text = "jelly"}};
    const uint32_t text = overlay->layout_text(spans, TextOptions{.font = *overlay->brand_font(), .size = 14});
    const uint32_t logo = link_id(std::string_view("https://zindle.example"));

    struct Frame {
        std::vector<Instance> quads;
        std::optional<HitRegion> logo_box;
        std::optional<HitRegion> text_link;
    };
    // Each call uses the same 800 by 300 logical viewport; only the device size and scale change,
    // so any difference between the two frames comes from the scale.
    auto frame_at = [&](float scale) {
        overlay->begin_frame(5, 0.016f,
                             Viewport{.logical_width = 800,
                                      .logical_height = 300,
                                      .width = static_cast<uint32_t>(800 * scale),
                                      .height = static_cast<uint32_t>(300 * scale),
                                      .scale = scale},
                             false);
        draw_brand_card(*overlay, links, 1);
        overlay->draw_text(text, Color{1, 1, 1, 1}, 40, 200);
        const std::span<const Instance> quads = overlay->chrome().instances();
        // The quads are copied out so the scale-1 frame's instances are kept as they were after
        // the next begin_frame.
        return Frame{{quads.begin(), quads.end()}, overlay->hit_region(logo), overlay->hit_region(7)};
    };
    const Frame one = frame_at(1);
    const Frame two = frame_at(2);

    // Both frames must emit the same quads in the same order for the index-by-index comparison
    // below to hold.
    ASSERT_EQ(one.quads.size(), two.quads.size());
    size_t glyphs = 0, images = 0;
    for (size_t i = 0; i < one.quads.size(); ++i) {
        SCOPED_TRACE(i);
        const Instance& a = one.quads[i];
        const Instance& b = two.quads[i];
        ASSERT_EQ(a.data[0], b.data[0]);
        if (a.data[0] == KIND_GLYPH) {
            ++glyphs;
            // A glyph quad is the outline box plus one pixel on each side, so adding 1 recovers
            // the outline's corner. For example, an outline at 40 at scale 1 should start near 80
            // at scale 2.
            EXPECT_NEAR(b.rect[0] + 1, 2 * (a.rect[0] + 1), 1.01f) << "pen x (the baseline rounds)";
            EXPECT_NEAR(b.rect[1] + 1, 2 * (a.rect[1] + 1), 1.01f);
            // Subtracting the two border pixels leaves the outline width: an 8-pixel outline at
            // scale 1 must be 16 at scale 2. The tolerance is 1e-3 because sizes must double
            // exactly, unlike positions.
            EXPECT_NEAR(b.rect[2] - 2, 2 * (a.rect[2] - 2), 1e-3f) << "twice the pixels per em";
            EXPECT_NEAR(b.rect[3] - 2, 2 * (a.rect[3] - 2), 1e-3f);
        } else if (a.data[0] == KIND_TINTED_IMAGE) {
            ++images;
            // Each edge snaps to a whole pixel: a corner within one, a side within two.
            for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(b.rect[k], 2 * a.rect[k], k < 2 ? 1.01f : 2.01f) << "logo " << k;
        } else {
            // Plain rectangles are held to the same snapping tolerance as the logo.
            for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(b.rect[k], 2 * a.rect[k], k < 2 ? 1.01f : 2.01f) << "rect " << k;
        }
    }
    EXPECT_EQ(images, 1u) << "the logo";
    // More than 40 glyphs covers the two links' addresses and the text run together.
    EXPECT_GT(glyphs, 40u) << "the card's links and the text run";
    ASSERT_TRUE(one.logo_box && two.logo_box && one.text_link && two.text_link);
    // Because hit regions are logical, the widths are the same at both scales.
    EXPECT_EQ(two.logo_box->width, one.logo_box->width) << "hit regions are logical";
    EXPECT_EQ(two.text_link->x, one.text_link->x);
    EXPECT_EQ(two.text_link->width, one.text_link->width);
}

}  // namespace
}  // namespace orvane
