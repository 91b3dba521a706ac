// The frame count of a length in seconds.
#include "orvane/headless/frame_plan.h"

#include <cmath>
#include <limits>

namespace orvane {

uint64_t capture_frame_count(double at, double fps) {
    double frames = std::round(at * fps);
    if (!(frames >= 1.0)) return 1;  // also NaN
    if (frames >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(frames);
}

}  // namespace orvane
