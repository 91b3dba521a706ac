// The brand card: what the overlay draws on top of every frame (logo, contact link, intro fade).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "orvane/core/values.h"
#include "orvane/overlay/chrome.h"

namespace orvane {

struct BrandCard {
    struct Transition {
        CubicBezier easing{0.25f, 0.1f, 0.25f, 1.0f};
        float delay = 0.6f;
        float duration = 1.2f;
        float start_opacity = 0.01f;
    };
    struct Link {
        std::string label;
        std::string url;
    };
    Transition intro;
    std::vector<Link> links;
    std::string logo_url;
    std::span<const std::byte> logo_svg;
    Color logo_tint{1, 1, 1, 1};
    float logo_alpha = 1.0f;
    std::span<const std::byte> font;
    uint16_t font_weight = 400;
    float link_underline_duration = 0.6f;
    float link_underline_reduced_duration = 0.01f;
    Color text_color{0.949f, 0.949f, 0.949f, 1.0f};
    float link_line_height = 22;
    float focus_ring_gap = 6;
    float letter_spacing = -0.2f;
    float reduced_motion_intro_duration = 1.2f;
    Blend blend = Blend::Normal;  // of every card draw
};

}  // namespace orvane
