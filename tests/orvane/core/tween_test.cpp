// Tweens: timing with delay and portion, easing, and retargeting mid-way, reversed and at rest.
#include <gtest/gtest.h>

#include <cmath>

#include "orvane/core/easing.h"
#include "orvane/core/tween.h"

namespace orvane {
namespace {

// Control points on the diagonal make the easing the identity, so expected values are plain
// fractions of elapsed time.
constexpr CubicBezier kLinear{0, 0, 1, 1};

TEST(Tween, ValueOverTime) {
    struct Case {
        const char* what;
        Tween tween;
        double now;
        float expected;
    };
    // Runs from 10 s to 12 s. Before the start the value holds at from, and after the end it holds
    // at to.
    const Tween plain{.easing = kLinear, .start = 10, .duration = 2, .from = 0, .to = 1};
    // Moves during 11 s to 13 s. At 11.5 it is a quarter through: 2 + 0.25 × (4 − 2) = 2.5.
    const Tween delayed{.easing = kLinear, .start = 10, .delay = 1, .duration = 2, .from = 2, .to = 4};
    // A portion shrinks both the delay and the duration: here 0.5 s of delay, then 1 s.
    const Tween shared{.easing = kLinear, .start = 10, .delay = 1, .duration = 2, .from = 0, .portion = 0.5f, .to = 1};
    // With CSS ease, halfway gives 10 × ease(0.5) ≈ 10 × 0.8024.
    const Tween eased{.easing = kEase, .start = 0, .duration = 1, .from = 0, .to = 10};
    // Zero duration: the value holds at from until the delay ends at 11 s, then jumps straight to
    // to.
    const Tween instant{.easing = kLinear, .start = 10, .delay = 1, .duration = 0, .from = 3, .to = 7};
    const Case cases[] = {
        {"before the start", plain, 9.0, 0.0f},
        {"at the start", plain, 10.0, 0.0f},
        {"half way", plain, 11.0, 0.5f},
        {"at the end", plain, 12.0, 1.0f},
        {"long after", plain, 100.0, 1.0f},
        {"inside the delay", delayed, 10.9, 2.0f},
        {"a quarter after the delay", delayed, 11.5, 2.5f},
        {"done after delay and duration", delayed, 13.0, 4.0f},
        {"portion: inside the shortened delay", shared, 10.4, 0.0f},
        {"portion: half of the shortened duration", shared, 11.0, 0.5f},
        {"portion: done after 1.5 s", shared, 11.5, 1.0f},
        {"eased half way (CSS ease)", eased, 0.5, 8.024f},
        {"no duration: before its delay", instant, 10.5, 3.0f},
        {"no duration: jumps once the delay is over", instant, 11.0, 7.0f},
        {"never started: at its target", Tween{.to = 0.25f}, 0.0, 0.25f},
    };
    // A 2e-3 tolerance leaves room for the easing solver's error, which the eased case scales by
    // 10.
    for (const Case& c : cases) {
        EXPECT_NEAR(value(c.tween, c.now), c.expected, 2e-3) << c.what;
    }
}

// Starts at rest at 0 and retargets to 1 at 5 s.
TEST(Tween, RetargetFromRestStartsAFullTransition) {
    Tween tween{.easing = kLinear, .duration = 0.6f};  // at rest at 0
    // From rest, retarget starts now from the current value, with origin at that value and the
    // whole time. At 5.3 s the tween is 0.3 of 0.6 s through, giving 0.5; at 5.61 s it is past the
    // end and exactly 1.
    retarget(tween, 1, 5.0);
    EXPECT_EQ(tween.start, 5.0);
    EXPECT_EQ(tween.from, 0.0f);
    EXPECT_EQ(tween.to, 1.0f);
    EXPECT_EQ(tween.origin, 0.0f);
    EXPECT_EQ(tween.portion, 1.0f);
    EXPECT_NEAR(value(tween, 5.3), 0.5f, 1e-5);
    EXPECT_EQ(value(tween, 5.61), 1.0f);
}

TEST(Tween, ReversingBeforeTheEndTakesTheShareOfTimeTravelled) {
    struct Case {
        CubicBezier easing;
        double leave_at;  // seconds into a 1 s grow
    };
    const Case cases[] = {{kLinear, 0.25}, {kLinear, 0.5}, {{0.19f, 1.0f, 0.22f, 1.0f}, 0.2}, {kEase, 0.7}};
    for (const Case& c : cases) {
        Tween tween{.easing = c.easing, .duration = 1};
        // Turning back: portion becomes the eased progress reached (duration is 1 s), from becomes
        // the value reached, and origin keeps the first start. For linear at 0.25 s, portion is
        // 0.25, so it is back at 0 after 0.25 s.
        retarget(tween, 1, 0.0);
        const float reached = value(tween, c.leave_at);
        retarget(tween, 0, c.leave_at);
        const float share = cubic_bezier(c.easing, static_cast<float>(c.leave_at));
        EXPECT_NEAR(tween.portion, share, 1e-5) << c.leave_at;
        EXPECT_EQ(tween.origin, 0.0f) << "the way back keeps the original start";
        EXPECT_EQ(tween.from, reached);
        // Back at 0 after `share` seconds, not a whole second.
        EXPECT_GT(value(tween, c.leave_at + share * 0.5), 0.0f);
        EXPECT_EQ(value(tween, c.leave_at + share + 1e-4), 0.0f) << c.leave_at;
    }
}

TEST(Tween, ReversingAShortenedTransitionScalesItsShare) {
    // Half of a transition that itself had only 0.5 of its time: |0.5 × 0.5 + 1 − 0.5| = 0.75.
    Tween tween{.easing = kLinear, .start = 0, .duration = 1, .from = 1, .origin = 0, .portion = 0.5f, .to = 0.5f};
    // At 0.25 s, linear progress through the 0.5 s effective duration is one half, so the reached
    // value is 1 + 0.5 × (0.5 − 1) = 0.75.
    retarget(tween, 0, 0.25);
    EXPECT_NEAR(tween.portion, 0.75f, 1e-6);
    EXPECT_NEAR(tween.from, 0.75f, 1e-6);
}

TEST(Tween, RetargetAfterTheEndOrWithNothingToDoStartsAfresh) {
    Tween finished{.easing = kLinear, .start = 0, .duration = 1, .from = 0, .origin = 0, .portion = 0.3f, .to = 1};
    // Retargeting after the end (2 s > 1 s) gives the whole time again, and the old target 1
    // becomes both origin and from.
    retarget(finished, 0, 2.0);
    EXPECT_EQ(finished.portion, 1.0f);
    EXPECT_EQ(finished.origin, 1.0f);
    EXPECT_EQ(finished.from, 1.0f);

    // Still in its delay with from = to: it had nothing to do, so the new way gets the whole time.
    Tween idle{.easing = kLinear,
               .start = 0,
               .delay = 5,
               .duration = 1,
               .from = 0.5f,
               .origin = 0.2f,
               .portion = 0.4f,
               .to = 0.5f};
    // The idle tween's current value 0.5 becomes its origin, and its portion goes back to 1.
    retarget(idle, 0.2f, 1.0);
    EXPECT_EQ(idle.portion, 1.0f);
    EXPECT_EQ(idle.origin, 0.5f);
}

TEST(Tween, RetargetToTheSameTargetChangesNothing) {
    Tween tween{.easing = kEase, .duration = 0.6f};
    retarget(tween, 1, 1.0);
    const Tween before = tween;
    // Retargeting to the same target changes nothing: start, from and portion are kept, so the
    // value at 1.3 s matches the copy taken before.
    retarget(tween, 1, 1.3);
    EXPECT_EQ(tween.start, before.start);
    EXPECT_EQ(tween.from, before.from);
    EXPECT_EQ(tween.portion, before.portion);
    EXPECT_EQ(value(tween, 1.3), value(before, 1.3));
}

}  // namespace
}  // namespace orvane
