// The adaptive render scale's two rules: a count of slow or fast frames while frames stay within
// the scene's delta clamp, and the measured wall time of frames beyond it, against a budget that
// depends on whether the device is a GPU or a software rasteriser.
#include "src/scene/adaptive_scale.h"

#include <algorithm>
#include <cmath>

namespace squelm {

namespace {

// Weight of each new frame delta in the running average the scale follows.
constexpr float kDeltaAverageWeight = 0.05f;
// Frames after start before the scale may move, so start-up hitches don't count.
constexpr uint64_t kAdaptAfterFrames = 30;
// Average deltas above this (slower than 45 fps) count as slow frames ...
constexpr float kSlowAverageDelta = 1.0f / 45.0f;
// ... and below this (faster than 57 fps) as fast ones; in between, both counts hold.
constexpr float kFastAverageDelta = 1.0f / 57.0f;
// Slow frames in a row before the scale shrinks, and fast ones before it grows; growing waits
// longer, so the scale does not swing back and forth.
constexpr uint32_t kSlowFramesToShrink = 46;
constexpr uint32_t kFastFramesToGrow = 241;
// Each step multiplies the scale by one of these, within [kMinRenderScale, kMaxRenderScale].
constexpr float kShrinkFactor = 0.85f;
constexpr float kGrowFactor = 1.1f;
constexpr float kMinRenderScale = 0.45f;
constexpr float kMaxRenderScale = 1.0f;

// ---- judged by time --------------------------------------------------------------------------------
// How far back the frame-time average looks: a frame's weight is its share of this time.
constexpr float kFrameTimeConstant = 0.2f;
// One frame longer than this (a dragged window, a suspended machine) counts as this long, so a
// single stall cannot throw the scale to its floor.
constexpr float kLongestFrame = 2.0f;
// After a change the frames in flight at the old size finish first; only then is the new size
// measured. And only frames slow one after another count: one stall is not a slow device.
constexpr uint32_t kSettleFrames = 3;
// The largest step down at once: the cost model below is rough, and a stall can mislead it.
constexpr float kDeepestStep = 0.5f;
// Frames that stay below the fast line this long let the scale grow: toward the aim, by at least
// kGrowFactor and at most kWidestGrowth at once.
constexpr float kGrowAfterSeconds = 1.0f;
constexpr float kWidestGrowth = 1.5f;

// What the frame time is judged against. Once `slow` frames have come in a row and the average is
// above it, the scale steps to where the frame time would be `aim`; an average below `fast` for a
// while grows it. `settle` is the least wall time between changes.
struct FrameBudget {
    float slow;
    float aim;
    float fast;
    float settle;
    float floor;
};

// A GPU is judged by time only when its frames outrun the clamp, and only downwards, aiming inside
// the frame-count band; growing stays with the frame-count rule. Its settling second also keeps
// start-up hitches from counting.
constexpr FrameBudget kGpuBudget{
    .slow = kMaxFrameDelta, .aim = 0.02f, .fast = 0, .settle = 1.0f, .floor = kMinRenderScale};
// A software rasteriser on a few cores reaches 45 frames a second at no useful size: it aims for 15,
// steps down below 12 and grows while it holds 20. Below 0.45 the blob is softer but still itself.
constexpr FrameBudget kCpuBudget{
    .slow = 1.0f / 12.0f, .aim = 1.0f / 15.0f, .fast = 1.0f / 20.0f, .settle = 0.4f, .floor = 0.2f};
constexpr float kCpuStartScale = 0.5f;

// Under a cap the aim sits a little inside the interval, so frames near it keep the rate; growing
// waits until frames take well under it.
constexpr float kCappedSlow = 1.15f;
constexpr float kCappedAim = 0.85f;
constexpr float kCappedFast = 0.6f;

FrameBudget budget_of(const AdaptiveScale& adaptive) {
    const FrameBudget& base = adaptive.cpu_adapter ? kCpuBudget : kGpuBudget;
    if (!adaptive.cap_interval) return base;
    const float interval = *adaptive.cap_interval;
    return FrameBudget{.slow = interval * kCappedSlow,
                       .aim = interval * kCappedAim,
                       .fast = interval * kCappedFast,
                       .settle = base.settle,
                       .floor = base.floor};
}

void set_render_scale(AdaptiveScale& adaptive, float scale) {
    adaptive.scale = scale;
    adaptive.slow_frames = 0;
    adaptive.fast_frames = 0;
    adaptive.seconds_at_scale = 0;
    adaptive.frames_at_scale = 0;
    adaptive.slow_streak = 0;
    adaptive.fast_seconds = 0;
}

void measure_frame(AdaptiveScale& adaptive, float frame_delta) {
    // A delta that is no time at all (the first frame, a clock hiccup) measures nothing.
    const float seconds = std::isfinite(frame_delta) && frame_delta > 0 ? std::min(frame_delta, kLongestFrame) : 0.0f;
    adaptive.frame_seconds += (seconds - adaptive.frame_seconds) * (1.0f - std::exp(-seconds / kFrameTimeConstant));
    adaptive.seconds_at_scale += seconds;
    adaptive.frames_at_scale += 1;
    const FrameBudget budget = budget_of(adaptive);
    adaptive.slow_streak = seconds > budget.slow ? adaptive.slow_streak + 1 : 0;
    adaptive.fast_seconds = adaptive.frame_seconds < budget.fast ? adaptive.fast_seconds + seconds : 0.0f;
}

// Cost follows the scene targets' pixels, the square of the scale; the passes that run at the
// output size do not change with it, so a step down may fall short (the next settles the rest)
// and a step up lands below the aim.
bool adapt_by_time(AdaptiveScale& adaptive) {
    const FrameBudget budget = budget_of(adaptive);
    if (adaptive.frames_at_scale < kSettleFrames || adaptive.seconds_at_scale < budget.settle) return false;
    const float scale = adaptive.scale;
    if (adaptive.slow_streak >= kSettleFrames && adaptive.frame_seconds > budget.slow && scale > budget.floor) {
        const float wanted = scale * std::sqrt(budget.aim / adaptive.frame_seconds);
        const float step = std::clamp(wanted, scale * kDeepestStep, scale * kShrinkFactor);
        set_render_scale(adaptive, std::max(step, budget.floor));
        return true;
    }
    if (adaptive.fast_seconds >= kGrowAfterSeconds && scale < kMaxRenderScale) {
        const float growth = std::clamp(std::sqrt(budget.aim / adaptive.frame_seconds), kGrowFactor, kWidestGrowth);
        set_render_scale(adaptive, std::min(scale * growth, kMaxRenderScale));
        return true;
    }
    return false;
}

}  // namespace

bool adapt_render_scale(AdaptiveScale& adaptive, uint64_t frame, float dt, float frame_delta, bool windowed,
                        const FramePacing& pacing) {
    if (!windowed) return false;
    const FrameBudget& uncapped = adaptive.cpu_adapter ? kCpuBudget : kGpuBudget;
    // A cap faster than the aim changes nothing: the budget stays the display's.
    const bool capped = pacing.interval && std::isfinite(*pacing.interval) && *pacing.interval * kCappedAim > uncapped.aim;
    adaptive.cap_interval = capped ? pacing.interval : std::nullopt;
    adaptive.average_delta += (dt - adaptive.average_delta) * kDeltaAverageWeight;
    measure_frame(adaptive, capped ? pacing.busy : frame_delta);
    if (!adaptive.enabled) return false;
    if (adapt_by_time(adaptive)) return true;
    // Frames within the clamp never make a slow run, so there the frame-count rule alone acts; a
    // cap holds the delta itself, so there it has nothing to count.
    if (adaptive.cpu_adapter || capped || frame < kAdaptAfterFrames) return false;

    if (adaptive.average_delta > kSlowAverageDelta) {
        adaptive.slow_frames += 1;
        adaptive.fast_frames = 0;
    } else if (adaptive.average_delta < kFastAverageDelta) {
        adaptive.fast_frames += 1;
        adaptive.slow_frames = 0;
    }
    if (adaptive.slow_frames >= kSlowFramesToShrink && adaptive.scale > kMinRenderScale) {
        set_render_scale(adaptive, std::max(adaptive.scale * kShrinkFactor, kMinRenderScale));
        return true;
    }
    if (adaptive.fast_frames >= kFastFramesToGrow && adaptive.scale < kMaxRenderScale) {
        set_render_scale(adaptive, std::min(adaptive.scale * kGrowFactor, kMaxRenderScale));
        return true;
    }
    return false;
}

void use_cpu_budget(AdaptiveScale& adaptive) {
    if (!adaptive.enabled) return;
    adaptive.cpu_adapter = true;
    set_render_scale(adaptive, kCpuStartScale);
    // March a quarter of the pixels each frame; the temporal pass rebuilds the rest.
    adaptive.march_fraction = MarchFraction::quarter;
}

float render_scale_floor(const AdaptiveScale& adaptive) { return budget_of(adaptive).floor; }

}  // namespace squelm
