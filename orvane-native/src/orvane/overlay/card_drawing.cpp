// The brand card's per-frame drawing: intro opacity, logo and its link, top-right links, focus ring.
#include "orvane/overlay/card_drawing.h"

#include <algorithm>
#include <array>

#include "orvane/core/easing.h"

namespace orvane {

CardMetrics card_metrics(float logical_width) {
    // The threshold itself counts as narrow. A width of 640 gets margin 16 and size 13, while 641
    // gets margin 24 and size 14.
    if (logical_width <= kNarrowCardWidth) return {.narrow = true, .margin = 16, .text_size = 13};
    return {.narrow = false, .margin = 24, .text_size = 14};
}

float intro_opacity(const BrandCard::Transition& intro, std::optional<double> start, float duration, double now) {
    if (!start) return intro.start_opacity;
    // Time runs from the intro's start plus its delay. Before that, `elapsed` is negative and
    // progress stays 0.
    const double elapsed = now - *start - intro.delay;
    // With no positive duration the intro is a step: start opacity until the delay passes, then
    // full opacity at once.
    float progress = elapsed >= 0 ? 1.0f : 0.0f;
    // Example: delay 0.6, duration 1.2, start at 10, now 11.2. Elapsed is 0.6 and progress is 0.5,
    // so the result is start_opacity + (1 - start_opacity) * bezier(0.5).
    if (duration > 0) progress = static_cast<float>(std::clamp(elapsed / duration, 0.0, 1.0));
    return intro.start_opacity + (1.0f - intro.start_opacity) * cubic_bezier(intro.easing, progress);
}

float intro_opacity(const Overlay& overlay, double now) {
    const std::optional<BrandCard>& card = overlay.brand_card();
    if (!card) return 1.0f;
    return intro_opacity(card->intro, overlay.intro_start(), overlay.intro_duration(), now);
}

std::vector<CardLinkLayouts> lay_out_card_links(Overlay& overlay) {
    std::vector<CardLinkLayouts> layouts;
    const std::optional<BrandCard>& card = overlay.brand_card();
    if (!card) return layouts;
    TextOptions options{
        .font = overlay.brand_font().value_or(0),
        .letter_spacing = card->letter_spacing,
        .line_height = card->link_line_height,
    };
    for (const BrandCard::Link& link : card->links) {
        const std::array<TextSpan, 1> spans{TextSpan{.link = LinkTarget(link.url), .text = link.label}};
        CardLinkLayouts entry;
        // The widths just above and at the threshold pick the wide and narrow text sizes. Both
        // layouts exist, so a resize across the threshold only switches indices and needs no new
        // layout.
        options.size = card_metrics(kNarrowCardWidth + 1).text_size;
        entry.wide = overlay.layout_text(spans, options);
        options.size = card_metrics(kNarrowCardWidth).text_size;
        entry.narrow = overlay.layout_text(spans, options);
        layouts.push_back(entry);
    }
    return layouts;
}

namespace {

// The logo fitted into its box at the margin, as a link to the maker's page.
void draw_logo(Overlay& overlay, const BrandCard& card, float margin, float opacity) {
    // The logo is skipped when nothing of it would show. The hit region below is still added, so
    // the logo stays a link even at zero opacity.
    if (overlay.brand_logo() && opacity * card.logo_alpha > 0) {
        overlay.draw_svg(*overlay.brand_logo(), margin, margin, kLogoBoxWidth, kLogoBoxHeight, card.logo_tint,
                         card.logo_alpha);
    }
    if (card.logo_url.empty()) return;
    const uint32_t id = link_id(std::string_view(card.logo_url));
    overlay.add_hit_region(id, margin, margin, kLogoBoxWidth, kLogoBoxHeight);
    // Set once: the same URL every frame, and assigning it again would be wasted work.
    std::optional<std::string>& url = overlay.widget_state(id).url;
    if (!url || *url != card.logo_url) url = card.logo_url;
}

}  // namespace

void draw_brand_card(Overlay& overlay, const std::vector<CardLinkLayouts>& links, float opacity) {
    const std::optional<BrandCard>& card = overlay.brand_card();
    if (!card) return;
    const Viewport& viewport = overlay.viewport();
    const CardMetrics metrics = card_metrics(viewport.logical_width);
    // The card's opacity and blend apply only to its own draws. The caller's settings are put back
    // at the end.
    const float saved_opacity = overlay.opacity();
    const Blend saved_blend = overlay.blend();
    overlay.set_opacity(opacity);
    overlay.set_blend(card->blend);

    draw_logo(overlay, *card, metrics.margin, opacity);
    // Right-aligned from the last link to the first.
    float x = viewport.logical_width - metrics.margin;
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        // The index matches this frame's metrics, so the width subtracted below is the width of
        // the text actually drawn.
        const uint32_t layout = metrics.narrow ? it->narrow : it->wide;
        x -= overlay.layout(layout).width;
        overlay.draw_text(layout, card->text_color, x, metrics.margin);
        x -= kCardLinkGap;
    }

    overlay.set_opacity(saved_opacity);
    overlay.set_blend(saved_blend);
}

void draw_focus_ring(Overlay& overlay) {
    const std::optional<BrandCard>& card = overlay.brand_card();
    const std::optional<uint32_t> focused = overlay.focused();
    if (!card || !focused) return;
    const std::optional<HitRegion> region = overlay.hit_region(*focused);
    if (!region) return;
    // With a gap of 6 the ring grows by 7 on each side, so a region 100 wide gets a ring 114 wide.
    const float grow = card->focus_ring_gap + 1;
    const float saved_opacity = overlay.opacity();
    const Blend saved_blend = overlay.blend();
    // The ring ignores the intro fade and the card's blend, so focus stays visible during the
    // intro.
    overlay.set_opacity(1);
    overlay.set_blend(Blend::Normal);
    overlay.rect(region->x - grow, region->y - grow, region->width + 2 * grow, region->height + 2 * grow,
                 card->text_color, 1);
    overlay.set_opacity(saved_opacity);
    overlay.set_blend(saved_blend);
}

}  // namespace orvane
