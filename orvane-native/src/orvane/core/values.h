// Plain values shared by every layer: a colour and a cubic Bézier easing curve.
#pragma once

namespace orvane {

// Straight red, green, blue, alpha.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};

// A CSS-style easing curve from (0,0) to (1,1) through the two control points.
struct CubicBezier {
    float x1, y1, x2, y2;
};

}  // namespace orvane
