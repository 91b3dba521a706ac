// The cubic Bézier easing every transition and the intro veil use.
#include <gtest/gtest.h>

#include "core/easing.h"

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
