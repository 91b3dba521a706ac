// Cubic Bézier easing: x inverted by Newton steps with a bisection fallback, then y evaluated.
#include "orvane/core/easing.h"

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
    if (!(x > 0.0f)) return 0.0f;  // NaN included
    if (x >= 1.0f) return 1.0f;
    if (curve.x1 == curve.y1 && curve.x2 == curve.y2) return x;
    constexpr float kTolerance = 1e-6f;
    float t = x;
    for (int i = 0; i < 8; ++i) {
        float error = sample(curve.x1, curve.x2, t) - x;
        if (std::fabs(error) < kTolerance) return sample(curve.y1, curve.y2, t);
        float d = slope(curve.x1, curve.x2, t);
        if (std::fabs(d) < kTolerance) break;
        t -= error / d;
    }
    float lo = 0.0f, hi = 1.0f;
    t = x;
    for (int i = 0; i < 32; ++i) {
        float value = sample(curve.x1, curve.x2, t);
        if (std::fabs(value - x) < kTolerance) break;
        (value < x ? lo : hi) = t;
        t = 0.5f * (lo + hi);
    }
    return sample(curve.y1, curve.y2, t);
}

}  // namespace orvane
