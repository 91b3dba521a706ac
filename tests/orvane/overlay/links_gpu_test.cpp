// Links drawn through the overlay on the device: a laid-out text's link regions become this frame's
// hit regions, its URL is registered on the first layout, the pointer hovers and clicks them from
// the next frame on, and a hovered or focused link grows its underline from the left and retracts
// it toward the right. Checked on the overlay's quads (no pixels needed for positions).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/core/input.h"
#include "orvane/overlay/overlay.h"
#include "support/gpu.h"

namespace orvane {
namespace {

class LinksGpuTest : public test_support::GpuTest {};

const std::string kUrl = "https://example.org/contact us";
constexpr float kX = 10.5f, kY = 20;

TEST_F(LinksGpuTest, LinksAreRecordedHoveredClickedAndUnderlined) {
    Overlay overlay(gpu());
    std::vector<std::string> opened;
    overlay.set_url_opener([&](const std::string& url) { opened.push_back(url); });
    overlay.set_link_style(LinkStyle::underline(0.6f, 0.01f));
    overlay.set_focus_keys(true);
    const uint32_t font = overlay.load_font(asset("fonts/Inter.ttf"), 400.0f);
    const Color red{1, 0, 0, 1};
    const std::vector<TextSpan> spans{
        {.text = "Write "},
        {.link = LinkTarget{kUrl}, .text = "to us"},
        {.text = " or "},
        {.link = LinkTarget{uint32_t{7}}, .text = "here", .color = red},
    };
    const TextOptions options{.font = font, .line_height = 20, .size = 16};
    const uint32_t url_id = link_id(std::string_view(kUrl));
    const uint32_t button_id = link_id(uint32_t{7});
    const Color white{1, 1, 1, 1};

    Input input;
    size_t glyph_quads = 0;
    // One frame at `now`: frame start, input, then the text drawn; returns the layout.
    auto frame = [&](double now) -> const TextLayout& {
        overlay.begin_frame(now, 1.0f / 60, overlay.viewport(), false);
        overlay.handle_input(input, now);
        end_frame(input);
        const uint32_t index = overlay.layout_text(spans, options);
        overlay.draw_text(index, white, kX, kY);
        return overlay.layout(index);
    };

    const TextLayout& layout = frame(1.0);
    ASSERT_EQ(layout.link_regions.size(), 2u);
    glyph_quads = overlay.chrome().instances().size();
    EXPECT_EQ(overlay.widget_state(url_id).url, kUrl) << "registered when first laid out";
    EXPECT_FALSE(overlay.widget_state(button_id).url);
    const LinkRegion& url_region = layout.link_regions[0];
    const LinkRegion& button_region = layout.link_regions[1];
    for (const LinkRegion& region : layout.link_regions) {
        const std::optional<HitRegion> hit = overlay.hit_region(static_cast<uint32_t>(region.link_id));
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->x, kX + region.x);
        EXPECT_EQ(hit->y, kY + region.top_y);
        EXPECT_EQ(hit->width, region.width);
        EXPECT_EQ(hit->height, region.height);
    }
    EXPECT_FALSE(overlay.pointer_over_link());

    // Pointer on the button: hovered from the next frame's input.
    const float bx = kX + button_region.x + button_region.width / 2;
    const float by = kY + button_region.top_y + button_region.height / 2;
    pointer_move(input, bx, by, 1.1);
    frame(1.1);
    EXPECT_EQ(overlay.hovered(), button_id);
    EXPECT_TRUE(overlay.pointer_over_link());

    // After the whole duration the underline spans the link in its span's colour.
    frame(1.8);
    ASSERT_EQ(overlay.chrome().instances().size(), glyph_quads + 1);
    const Instance full = overlay.chrome().instances().back();
    const float left = kX + button_region.x;
    const float right = left + button_region.width;
    const float line_y = kY + button_region.top_y + button_region.height - 1;
    EXPECT_NEAR(full.rect[0], left, 1.0f);
    EXPECT_NEAR(full.rect[0] + full.rect[2], right, 1.0f);
    EXPECT_NEAR(full.rect[1], line_y, 1.0f);
    EXPECT_NEAR(full.rect[3], 1.0f, 0.5f);
    EXPECT_EQ(full.color[0], 1.0f);
    EXPECT_EQ(full.color[1], 0.0f);

    // Left: the underline shrinks toward the right end.
    pointer_move(input, bx, kY - 5, 2.0);
    frame(2.0);
    EXPECT_EQ(overlay.hovered(), std::nullopt);
    frame(2.05);
    ASSERT_EQ(overlay.chrome().instances().size(), glyph_quads + 1);
    const Instance shrinking = overlay.chrome().instances().back();
    EXPECT_NEAR(shrinking.rect[0] + shrinking.rect[2], right, 1.0f);
    EXPECT_GT(shrinking.rect[0], left + 1);
    frame(3.0);
    EXPECT_EQ(overlay.chrome().instances().size(), glyph_quads) << "gone once retracted";

    // A click on the button reports it for one frame; a click on the URL opens it.
    pointer_move(input, bx, by, 3.1);
    button(input, PointerButton::Left, true, 3.1);
    button(input, PointerButton::Left, false, 3.1);
    frame(3.1);
    EXPECT_EQ(overlay.activated(), button_id);
    frame(3.2);
    EXPECT_EQ(overlay.activated(), std::nullopt);
    pointer_move(input, kX + url_region.x + 1, kY + url_region.top_y + 1, 3.3);
    button(input, PointerButton::Left, true, 3.3);
    button(input, PointerButton::Left, false, 3.3);
    frame(3.3);
    EXPECT_EQ(overlay.activated(), std::nullopt);
    EXPECT_EQ(opened, std::vector<std::string>{kUrl});

    // Keyboard focus underlines without a pointer: Tab from no focus takes the first link.
    pointer_leave(input, 4.0);
    key(input, named_key("Tab"), "", true, false);
    frame(4.0);
    EXPECT_EQ(overlay.focused(), url_id);
    frame(5.0);
    ASSERT_EQ(overlay.chrome().instances().size(), glyph_quads + 1);
    EXPECT_NEAR(overlay.chrome().instances().back().rect[0], kX + url_region.x, 1.0f);
    EXPECT_EQ(overlay.chrome().instances().back().color[1], 1.0f) << "the text's colour";
}

TEST_F(LinksGpuTest, FadeStyleEasesTheLinkGlyphsAlpha) {
    Overlay overlay(gpu());
    overlay.set_link_style(LinkStyle::fade(0.3f, 0.25f, 0.01f));
    const uint32_t font = overlay.load_font(asset("fonts/Inter.ttf"), 400.0f);
    const std::vector<TextSpan> spans{{.text = "a "}, {.link = LinkTarget{uint32_t{3}}, .text = "b"}};
    const TextOptions options{.font = font, .line_height = 20, .size = 16};
    Input input;
    auto frame = [&](double now) {
        overlay.begin_frame(now, 1.0f / 60, overlay.viewport(), false);
        overlay.handle_input(input, now);
        end_frame(input);
        const uint32_t index = overlay.layout_text(spans, options);
        overlay.draw_text(index, Color{1, 1, 1, 0.8f}, 0, 0);
        return overlay.layout(index).link_regions.at(0);
    };
    const LinkRegion region = frame(1.0);
    ASSERT_EQ(overlay.chrome().instances().size(), 2u);
    EXPECT_FLOAT_EQ(overlay.chrome().instances()[1].color[3], 0.8f);
    pointer_move(input, region.x + 1, region.top_y + region.height / 2, 1.0);
    frame(1.0);
    frame(2.0);
    ASSERT_EQ(overlay.chrome().instances().size(), 2u) << "no underline with the fade style";
    EXPECT_FLOAT_EQ(overlay.chrome().instances()[0].color[3], 0.8f) << "plain text keeps its alpha";
    EXPECT_FLOAT_EQ(overlay.chrome().instances()[1].color[3], 0.25f) << "the hovered link reaches the hovered alpha";
}

}  // namespace
}  // namespace orvane
