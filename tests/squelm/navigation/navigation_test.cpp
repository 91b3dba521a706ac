// The scene navigation line: its metrics at the narrow boundary, button ids and where an activated
// one moves the scroll target, the name colours, the current-scene animations, and the line laid
// out and drawn through a real overlay (placement, wrapping in a very narrow window, underlines).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "orvane/assets/assets.h"

#include "src/navigation/navigation.h"
#include "orvane/overlay/card_drawing.h"
#include "src/scene/scene_state.h"
#include "support/gpu.h"

namespace squelm {
namespace {

bool same_color(orvane::Color a, orvane::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

TEST(NavigationMetrics, NarrowUpTo640WideWithTheCardAgreeing) {
    struct Case {
        float width;
        float margin;
        float size;
        float max_width;
    } cases[] = {
        {1440, 24, 14, 420}, {641, 24, 14, 420}, {640, 16, 13, 608}, {100, 16, 13, 68},
        {34, 16, 13, 2},     {33, 16, 13, 1},    {1, 16, 13, 1},     {0, 16, 13, 1},
    };
    for (const Case& c : cases) {
        const LineMetrics line = line_metrics(c.width);
        EXPECT_EQ(line.margin, c.margin) << c.width;
        EXPECT_EQ(line.text_size, c.size) << c.width;
        EXPECT_EQ(line.max_width, c.max_width) << c.width;
        // The card's corners and the line share their margin and text size.
        const orvane::CardMetrics card = orvane::card_metrics(c.width);
        EXPECT_EQ(card.margin, c.margin) << c.width;
        EXPECT_EQ(card.text_size, c.size) << c.width;
        EXPECT_EQ(card.narrow, c.width <= 640) << c.width;
    }
}

TEST(NavigationButtons, IdsAreNumericAndMapBackToTheirScene) {
    for (uint32_t k = 0; k < kSceneCount; ++k) {
        const uint32_t id = scene_button(k);
        EXPECT_EQ(orvane::link_id(id), id) << "bit 31 is clear";
        EXPECT_EQ(scene_of_button(id), k);
    }
    const uint32_t not_buttons[] = {0, kSceneButtonBase - 1, kSceneButtonBase + kSceneCount,
                                    orvane::link_id(std::string_view("https://zindle.example")),
                                    std::numeric_limits<uint32_t>::max()};
    for (uint32_t id : not_buttons) EXPECT_EQ(scene_of_button(id), std::nullopt) << id;
}

TEST(NavigationButtons, AnActivatedNameTakesTheShortWayRoundTheRing) {
    struct Case {
        double target;
        uint32_t scene;
        double expected;
    } cases[] = {
        {8, 0, 9},    // forward over the seam
        {0, 8, -1},   // back over the seam
        {4, 0, 0},    // four back
        {4, 8, 8},    // four on
        {3, 7, 7},    // four on, not five back
        {3, 8, -1},   // five on is four back
        {-2, 7, -2},  // already there, a lap below
        {17.6, 0, 18},
    };
    for (const Case& c : cases) {
        SceneState state = initial_scene_state({}, false);
        state.scroll_target = c.target;
        const std::optional<uint32_t> scene = scene_of_button(scene_button(c.scene));
        ASSERT_TRUE(scene);
        click_scene_button(state, *scene);
        EXPECT_EQ(state.scroll_target, c.expected) << c.target << " -> " << c.scene;
    }
}

TEST(NavigationColours, BrightForTheCurrentSceneOrAHoveredOrFocusedName) {
    EXPECT_EQ(kDimText.a, 115.0f / 255.0f);
    struct Case {
        float target;
        bool hovered_or_focused;
        bool bright;
    } cases[] = {
        {1, false, true},  {0.51f, false, true}, {0.5f, false, false},
        {0, false, false}, {0, true, true},      {1, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(same_color(name_color(c.target, c.hovered_or_focused), c.bright ? kBrightText : kDimText))
            << c.target << " " << c.hovered_or_focused;
    }
}

TEST(NavigationAnimation, TheCurrentNameGrowsFromTheLeftAndTheOldOneRetractsRight) {
    Navigation navigation = create_navigation();
    animate_names(navigation, std::nullopt, 0.0, false);
    for (const NameAnimation& name : navigation.names) EXPECT_EQ(orvane::value(name.tween, 0.0), 0.0f);

    animate_names(navigation, 2u, 1.0, false);
    EXPECT_TRUE(navigation.names[2].anchor_left);
    EXPECT_EQ(orvane::value(navigation.names[2].tween, 1.0), 0.0f);
    EXPECT_GT(orvane::value(navigation.names[2].tween, 1.2), 0.5f);
    EXPECT_EQ(orvane::value(navigation.names[2].tween, 1.6), 1.0f);
    EXPECT_EQ(orvane::value(navigation.names[3].tween, 1.6), 0.0f);

    // The same scene again changes nothing: the transition is not restarted.
    animate_names(navigation, 2u, 1.3, false);
    EXPECT_EQ(navigation.names[2].tween.start, 1.0);

    animate_names(navigation, 3u, 2.0, false);
    EXPECT_FALSE(navigation.names[2].anchor_left);
    EXPECT_TRUE(navigation.names[3].anchor_left);
    EXPECT_EQ(orvane::value(navigation.names[2].tween, 2.6), 0.0f);
    EXPECT_EQ(orvane::value(navigation.names[3].tween, 2.6), 1.0f);

    // With reduced motion a change is over in a hundredth of a second; none at all clears every name.
    animate_names(navigation, 5u, 3.0, true);
    EXPECT_EQ(orvane::value(navigation.names[5].tween, 3.01), 1.0f);
    EXPECT_EQ(orvane::value(navigation.names[3].tween, 3.01), 0.0f);
    animate_names(navigation, std::nullopt, 4.0, false);
    for (const NameAnimation& name : navigation.names) EXPECT_EQ(orvane::value(name.tween, 5.0), 0.0f);
}

// ---- drawn through an overlay on the device -------------------------------------------------------

class NavigationLine : public test_support::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        overlay.emplace(gpu());
        font = overlay->load_font(orvane::asset("fonts/Inter.ttf"), 400.0f);
    }
    void TearDown() override {
        overlay.reset();
        GpuTest::TearDown();
    }
    // One frame at `time` in a window of `width` x `height` units, the line drawn fully opaque.
    void draw_frame(float width, float height, double time) {
        const orvane::Viewport viewport{.logical_width = width, .logical_height = height, .width = 1, .height = 1};
        overlay->begin_frame(time, 0.016f, viewport, false);
        draw_navigation(navigation, *overlay, font, 1.0f);
    }
    std::optional<orvane::Overlay> overlay;
    uint32_t font = 0;
    Navigation navigation = create_navigation();
};

TEST_F(NavigationLine, StandsOnTheBottomMarginAndWrapsAtItsWidth) {
    struct Case {
        float width;
        float margin;
        float max_width;
    } cases[] = {{1440, 24, 420}, {641, 24, 420}, {640, 16, 608}, {320, 16, 288}};
    for (const Case& c : cases) {
        draw_frame(c.width, 500, 0);
        float bottom = 0;
        float leading = 0;  // half of what the line box holds beyond a region's height
        for (uint32_t k = 0; k < kSceneCount; ++k) {
            const std::optional<orvane::HitRegion> region = overlay->hit_region(scene_button(k));
            ASSERT_TRUE(region) << c.width << " name " << k;
            EXPECT_GE(region->x, c.margin) << c.width << " name " << k;
            EXPECT_LE(region->x + region->width, c.margin + c.max_width) << c.width << " name " << k;
            bottom = std::max(bottom, region->y + region->height);
            leading = (22 - region->height) / 2;
        }
        EXPECT_EQ(overlay->hit_region(scene_button(0))->x, c.margin) << c.width;
        EXPECT_NEAR(bottom + leading, 500 - c.margin, 0.01) << c.width;
    }
}

TEST_F(NavigationLine, AVeryNarrowWindowStacksOneNamePerLineUpwardFromTheMargin) {
    draw_frame(33, 400, 0);
    float above = std::numeric_limits<float>::infinity();
    // From the last name up: each line sits one line height above the next.
    for (uint32_t k = kSceneCount; k-- > 0;) {
        const std::optional<orvane::HitRegion> region = overlay->hit_region(scene_button(k));
        ASSERT_TRUE(region) << k;
        EXPECT_EQ(region->x, 16) << k;
        if (k + 1 == kSceneCount) {
            EXPECT_NEAR(region->y + region->height + (22 - region->height) / 2, 400 - 16, 0.01);
        } else {
            EXPECT_NEAR(above - region->y, 22, 0.01) << k;
        }
        above = region->y;
    }
}

// The 1-unit rectangles of this frame, as (x, y, width) in units at scale 1; the renderer snaps
// them to whole pixels, so they sit within a pixel of the exact positions.
std::vector<std::array<float, 3>> thin_rects(const orvane::Overlay& overlay) {
    std::vector<std::array<float, 3>> rects;
    for (const orvane::Instance& instance : overlay.chrome().instances()) {
        if (instance.data[0] == orvane::KIND_RECT && instance.rect[3] == 1 && instance.shape[1] == 0) {
            rects.push_back({instance.rect[0], instance.rect[1], instance.rect[2]});
        }
    }
    return rects;
}

TEST_F(NavigationLine, TheCurrentSceneIsUnderlinedAndTheOldOneRetractsToTheRight) {
    animate_names(navigation, 1u, 0.0, false);
    draw_frame(1440, 500, 0.7);
    const orvane::HitRegion teal = *overlay->hit_region(scene_button(1));
    auto rects = thin_rects(*overlay);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0][0], teal.x, 1);
    EXPECT_NEAR(rects[0][1], teal.y + teal.height - 1, 1);
    EXPECT_NEAR(rects[0][2], teal.width, 1);

    // Moving on to Amber: part-way through, Teal's underline keeps its right end, Amber's its left.
    animate_names(navigation, 2u, 1.0, false);
    draw_frame(1440, 500, 1.03);
    const orvane::HitRegion amber = *overlay->hit_region(scene_button(2));
    rects = thin_rects(*overlay);
    ASSERT_EQ(rects.size(), 2u);
    const auto& amber_line = rects[0][0] >= amber.x ? rects[0] : rects[1];
    const auto& teal_line = rects[0][0] >= amber.x ? rects[1] : rects[0];
    EXPECT_NEAR(amber_line[0], amber.x, 1);
    EXPECT_GT(amber_line[2], 0);
    EXPECT_LT(amber_line[2], amber.width);
    EXPECT_NEAR(teal_line[0] + teal_line[2], teal.x + teal.width, 1);
    EXPECT_GT(teal_line[0], teal.x + 2);
    EXPECT_LT(teal_line[2], teal.width);
}

}  // namespace
}  // namespace squelm
