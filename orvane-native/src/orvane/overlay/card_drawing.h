// Drawing the brand card each frame through the overlay: its intro opacity, the logo with its link
// in the top-left corner, the contact links right-aligned in the top-right corner, and the focus
// ring. The corner metrics here are shared with whatever the application draws beside the card.
// The card's link layouts are laid out once per overlay (`lay_out_card_links`); their indices stay
// valid as long as that overlay, so whoever keeps them must drop them with it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orvane/overlay/brand_card.h"
#include "orvane/overlay/overlay.h"

namespace orvane {

// Windows this wide or narrower get the tighter margin and the smaller text.
inline constexpr float kNarrowCardWidth = 640;
inline constexpr float kLogoBoxWidth = 114;
inline constexpr float kLogoBoxHeight = 22;
inline constexpr float kCardLinkGap = 16;  // between two top-right links

struct CardMetrics {
    bool narrow = false;
    float margin = 24;
    float text_size = 14;
};
CardMetrics card_metrics(float logical_width);

// The card's intro: its start opacity until it starts, then eased up to 1 after its delay over
// `duration` seconds.
float intro_opacity(const BrandCard::Transition& intro, std::optional<double> start, float duration, double now);
// The intro opacity of this overlay's card (1 without a card). The intro's length is the card's
// reduced-motion one while reduced motion is on.
float intro_opacity(const Overlay& overlay, double now);

// Per card link, its layout at both text sizes.
struct CardLinkLayouts {
    uint32_t wide = 0;    // size 14
    uint32_t narrow = 0;  // size 13
};
// Lays out the card's links (a link's URL is registered by its layout); empty without a card.
std::vector<CardLinkLayouts> lay_out_card_links(Overlay& overlay);

// The logo and the links at `opacity` under the card's blend; the overlay's opacity and blend are
// restored afterwards. Draws nothing without a card.
void draw_brand_card(Overlay& overlay, const std::vector<CardLinkLayouts>& links, float opacity);

// The outline around the focused link's region of this frame, grown by the card's gap + 1, at full
// opacity and normal blend. Nothing when no link is focused or it was not drawn this frame.
void draw_focus_ring(Overlay& overlay);

}  // namespace orvane
