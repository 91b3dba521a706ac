// The window's coordinates: window units (the window library's: pixels under X11, logical pixels on
// Wayland), pixels and logical pixels, and the output shape a window's pixel size makes. Pure
// functions of plain values; the render size's cap and the overlay's viewport follow from the
// shape by the output's rule (output_viewports).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "orvane/output/output.h"

namespace orvane {

// Window units for a logical size: rounded, at least 1, and no larger than the screen's usable area
// when one is given (a scaled window larger than the screen takes the screen).
std::array<int, 2> window_units_for(std::array<float, 2> logical, float units_per_logical,
                                    std::optional<std::array<int, 2>> usable);

// Pixels per logical pixel: pixels per window unit (above 1 on a scaled Wayland output), times the
// desktop's scale where window units are pixels (X11). 1 for a window with no width yet.
float pixels_per_logical(uint32_t pixel_width, int unit_width, bool units_are_pixels, float desktop_scale);

// The output shape of a window `pixel_width` x `pixel_height` pixels large at `pixels_per_logical`.
OutputShape window_shape(uint32_t pixel_width, uint32_t pixel_height, float pixels_per_logical);

}  // namespace orvane
