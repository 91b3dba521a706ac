// Cubic Bézier easing: x inverted by Newton steps with a bisection fallback, then y evaluated.
#include "core/easing.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {
float sample(float a1, float a2, float t) {
    // Bernstein form with end points 0 and 1.
    float u = 1.0f - t;
    return 3.0f * u * u * t * a1 + 3.0f * u * t * t * a2 + t * t * t;
}
float slope(float a1, float a2, float t) {
    float u = 1.0f - t;
    return 3.0f * u * u * a1 + 6.0f * u * t * (a2 - a1) + 3.0f * t * t * (1.0f - a2);
}
}  // namespace

float cubic_bezier(const CubicBezier& curve, float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    if (x == 0.0f || x == 1.0f) return x;
    float t = x;
    for (int i = 0; i < 8; ++i) {
        float error = sample(curve.x1, curve.x2, t) - x;
        if (std::fabs(error) < 1e-6f) return sample(curve.y1, curve.y2, t);
        float d = slope(curve.x1, curve.x2, t);
        if (std::fabs(d) < 1e-6f) break;
        t -= error / d;
    }
    float lo = 0.0f, hi = 1.0f;
    t = x;
    for (int i = 0; i < 40; ++i) {
        float value = sample(curve.x1, curve.x2, t);
        if (std::fabs(value - x) < 1e-7f) break;
        (value < x ? lo : hi) = t;
        t = 0.5f * (lo + hi);
    }
    return sample(curve.y1, curve.y2, t);
}

}  // namespace orvane
