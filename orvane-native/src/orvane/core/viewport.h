// The viewport of a frame and the rule that derives it from a window's size and scale factor.
#pragma once

#include <cstdint>
#include <optional>

namespace orvane {

struct Viewport {
    float logical_width = 0;
    float logical_height = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    float scale = 1;
    float rem = 16;

    bool operator==(const Viewport&) const = default;
};

// The root text size: 10 * logical width / divisor, the narrow divisor up to the breakpoint.
struct ResponsiveRem {
    float breakpoint;
    float wide_divisor;
    float narrow_divisor;
};

// Logical size and scale factor -> render size, the scale capped at `max_scale` (none, or NaN, caps
// nothing), and rem (16 without a rule).
Viewport compute_viewport(float logical_width, float logical_height, float scale_factor, std::optional<float> max_scale,
                          const std::optional<ResponsiveRem>& rem);

}  // namespace orvane
