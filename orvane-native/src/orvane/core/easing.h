// CSS-style cubic Bézier easing: y for a given x on the curve from (0,0) to (1,1).
#pragma once

#include "orvane/core/values.h"

namespace orvane {

// CSS "ease"; the intro veil fades along it.
inline constexpr CubicBezier kEase{0.25f, 0.1f, 0.25f, 1.0f};

// Solves x(t) = x for t (Newton steps, bisection fallback), then returns y(t); 0 at or below x = 0,
// 1 at or above x = 1, and x itself when the curve is the straight line.
float cubic_bezier(const CubicBezier& curve, float x);

}  // namespace orvane
