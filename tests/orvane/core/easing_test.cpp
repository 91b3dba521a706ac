// The cubic Bézier easing every transition and the intro veil use.
#include <gtest/gtest.h>

#include <limits>

#include "orvane/core/easing.h"

namespace orvane {
namespace {

TEST(Easing, CssEaseCurve) {
    // Values of CSS "ease" (0.25, 0.1, 0.25, 1) as browsers compute them.
    EXPECT_FLOAT_EQ(cubic_bezier(kEase, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(cubic_bezier(kEase, 1.0f), 1.0f);
    EXPECT_NEAR(cubic_bezier(kEase, 0.5f), 0.8024f, 1e-3);
    EXPECT_NEAR(cubic_bezier(kEase, 0.25f), 0.4085f, 1e-3);
    // Linear curve is the identity.
    EXPECT_NEAR(cubic_bezier({0.0f, 0.0f, 1.0f, 1.0f}, 0.3f), 0.3f, 1e-5);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// y at x by bisection in double precision, far past the solver's own tolerance.
double reference_curve(const CubicBezier& c, double x) {
    auto bezier = [](double a1, double a2, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a1 + 3 * u * t * t * a2 + t * t * t;
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 80; ++i) {
        const double mid = 0.5 * (lo + hi);
        (bezier(c.x1, c.x2, mid) < x ? lo : hi) = mid;
    }
    return bezier(c.y1, c.y2, 0.5 * (lo + hi));
}

TEST(Easing, SolvesCurvesNewtonAloneCannot) {
    // Flat starts and ends (slopes near zero) push the solver onto bisection.
    const CubicBezier curves[] = {kEase,
                                  {0.19f, 1.0f, 0.22f, 1.0f},
                                  {0.9f, 0.0f, 0.1f, 1.0f},
                                  {1.0f, 0.0f, 1.0f, 0.0f},
                                  {0.0f, 1.0f, 0.0f, 1.0f},
                                  {0.42f, 0, 0.58f, 1}};
    for (const CubicBezier& c : curves) {
        for (float x : {0.001f, 0.05f, 0.3f, 0.5f, 0.77f, 0.999f}) {
            EXPECT_NEAR(cubic_bezier(c, x), reference_curve(c, x), 1e-4)
                << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " at " << x;
        }
    }
}

TEST(Easing, EndsAndStraightLines) {
    struct Case {
        CubicBezier curve;
        float x;
        float expected;
    };
    const Case cases[] = {
        {kEase, -0.5f, 0.0f},
        {kEase, 1.5f, 1.0f},
        {kEase, std::numeric_limits<float>::quiet_NaN(), 0.0f},
        // Control points on the diagonal: the identity exactly, whatever the points are.
        {{0.3f, 0.3f, 0.9f, 0.9f}, 0.123f, 0.123f},
        {{0.7f, 0.7f, 0.2f, 0.2f}, 0.6f, 0.6f},
    };
    for (const Case& c : cases) EXPECT_EQ(cubic_bezier(c.curve, c.x), c.expected) << c.x;
}

}  // namespace
}  // namespace orvane
