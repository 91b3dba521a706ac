// A retargetable transition: a value eased from `from` to `to` along a cubic Bézier over a duration
// after a delay. Retargeting mid-way starts from the current value; reversing before the end takes
// only the share of the duration needed to go back. Plain data, no clock of its own.
#pragma once

#include <limits>

#include "orvane/core/values.h"

namespace orvane {

struct Tween {
    CubicBezier easing{0.25f, 0.1f, 0.25f, 1.0f};
    double start = -std::numeric_limits<double>::infinity();  // never started: already at `to`
    float delay = 0, duration = 0, from = 0, origin = 0, portion = 1, to = 0;
};

// The un-eased progress at `now`, 0..1 (1 once the transition is over).
float progress(const Tween& tween, double now);
// The eased value at `now`.
float value(const Tween& tween, double now);
// Heads for `target` from the value at `now`; the same target again changes nothing.
void retarget(Tween& tween, float target, double now);

}  // namespace orvane
