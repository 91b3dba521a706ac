// The viewport rule: render size, capped scale and rem from a logical size and a scale factor.
#include "orvane/core/viewport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane {

namespace {

uint32_t saturate_u32(float value) {
    if (!(value > 0)) return 0;  // also NaN
    if (value >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

}  // namespace

Viewport compute_viewport(float logical_width, float logical_height, float scale_factor, std::optional<float> max_scale,
                          const std::optional<ResponsiveRem>& rem) {
    float scale = scale_factor;
    if (max_scale && !std::isnan(*max_scale)) scale = std::min(scale, *max_scale);
    Viewport viewport;
    viewport.logical_width = logical_width;
    viewport.logical_height = logical_height;
    viewport.scale = scale;
    // std::round rounds halves away from zero.
    viewport.width = std::max(1u, saturate_u32(std::round(logical_width * scale)));
    viewport.height = std::max(1u, saturate_u32(std::round(logical_height * scale)));
    if (rem) {
        float divisor = logical_width <= rem->breakpoint ? rem->narrow_divisor : rem->wide_divisor;
        viewport.rem = 10.0f * logical_width / divisor;
    } else {
        viewport.rem = 16.0f;
    }
    return viewport;
}

}  // namespace orvane
