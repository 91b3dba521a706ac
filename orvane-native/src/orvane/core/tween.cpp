// Tween timing: the delay and duration shrink with the portion of a reversed transition, and a
// transition with no duration jumps once its delay is over.
#include "orvane/core/tween.h"

#include <algorithm>
#include <cmath>

#include "orvane/core/easing.h"

namespace orvane {

namespace {
double elapsed(const Tween& tween, double now) {
    return now - tween.start - std::min(tween.portion, 1.0f) * static_cast<double>(tween.delay);
}
double span(const Tween& tween) { return static_cast<double>(tween.duration) * tween.portion; }
}  // namespace

float progress(const Tween& tween, double now) {
    const double passed = elapsed(tween, now);
    const double length = span(tween);
    if (!(length > 0)) return passed >= 0 ? 1.0f : 0.0f;
    const double s = passed / length;
    if (!(s > 0)) return 0.0f;  // also a NaN from an infinite length
    return static_cast<float>(std::min(s, 1.0));
}

float value(const Tween& tween, double now) {
    return tween.from + (tween.to - tween.from) * cubic_bezier(tween.easing, progress(tween, now));
}

void retarget(Tween& tween, float target, double now) {
    if (target == tween.to) return;
    const float current = value(tween, now);
    const float s = progress(tween, now);
    // progress() is 1 exactly when the transition is over (a zero length included).
    const bool finished = s >= 1.0f;
    if (finished || tween.to == tween.from) {
        tween.portion = 1;
        tween.origin = current;
    } else if (target == tween.origin) {
        // Going back the way it came: only as much time as the way already travelled.
        const float p = tween.portion;
        tween.portion = std::min(1.0f, std::fabs(cubic_bezier(tween.easing, s) * p + 1.0f - p));
    } else {
        tween.portion = 1;
        tween.origin = current;
    }
    tween.from = current;
    tween.to = target;
    tween.start = now;
}

}  // namespace orvane
