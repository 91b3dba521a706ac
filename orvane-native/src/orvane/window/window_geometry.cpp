// Window units, pixels and logical pixels of the windowed host.
#include "orvane/window/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace orvane {

// Scales, rounds, then caps each side separately; for example, 800x600 logical at 1.5 units each
// gives 1200x900, which a 1000x800 usable area cuts to 1000x800.
std::array<int, 2> window_units_for(std::array<float, 2> logical, float units_per_logical,
                                    std::optional<std::array<int, 2>> usable) {
    int width = static_cast<int>(std::lround(logical[0] * units_per_logical));
    int height = static_cast<int>(std::lround(logical[1] * units_per_logical));
    // A usable area with a zero or negative side sets no cap.
    if (usable && (*usable)[0] > 0 && (*usable)[1] > 0) {
        width = std::min(width, (*usable)[0]);
        height = std::min(height, (*usable)[1]);
    }
    return {std::max(width, 1), std::max(height, 1)};
}

float pixels_per_logical(uint32_t pixel_width, int unit_width, bool units_are_pixels, float desktop_scale) {
    float factor = unit_width > 0 ? static_cast<float>(pixel_width) / static_cast<float>(unit_width) : 1.0f;
    // Also catches a zero pixel width and NaN, which fail `> 0`.
    if (!(factor > 0)) factor = 1.0f;
    return units_are_pixels ? factor * desktop_scale : factor;
}

// For example, 2560x1440 pixels at 2 gives a 1280x720 logical shape.
OutputShape window_shape(uint32_t pixel_width, uint32_t pixel_height, float pixels_per_logical) {
    return {.pixel_width = pixel_width,
            .pixel_height = pixel_height,
            .logical_width = static_cast<float>(pixel_width) / pixels_per_logical,
            .logical_height = static_cast<float>(pixel_height) / pixels_per_logical,
            .scale = pixels_per_logical};
}

}  // namespace orvane
