// The adaptive render scale on its own: both rules, the CPU budget, and whole runs on model devices
// whose frame time follows the scene's pixels. How the scene rebuilds its targets and drops its
// histories after a change is tested with the scene state.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "src/scene/adaptive_scale.h"

namespace squelm {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The scale with the frame count the scene would hand it; the count moves only where a test says.
struct Governed {
    AdaptiveScale adaptive;
    uint64_t frame = 0;
};

bool adapt(Governed& governed, float dt, float frame_delta, bool windowed) {
    return adapt_render_scale(governed.adaptive, governed.frame, dt, frame_delta, windowed);
}

float clamped(float delta) { return std::min(delta, kMaxFrameDelta); }

TEST(AdaptiveScale, SlowFramesShrinkFastFramesGrow) {
    Governed state;
    state.frame = 30;
    state.adaptive.average_delta = 0.05f;
    for (int i = 0; i < 45; ++i) ASSERT_FALSE(adapt(state, 0.05f, 0.05f, true)) << i;
    EXPECT_TRUE(adapt(state, 0.05f, 0.05f, true));
    EXPECT_FLOAT_EQ(state.adaptive.scale, 0.85f);
    EXPECT_EQ(state.adaptive.slow_frames, 0u);

    state.adaptive.scale = 0.5f;
    for (int i = 0; i < 45; ++i) adapt(state, 0.05f, 0.05f, true);
    EXPECT_TRUE(adapt(state, 0.05f, 0.05f, true));
    EXPECT_EQ(state.adaptive.scale, 0.45f);  // clamped
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(adapt(state, 0.05f, 0.05f, true));

    state.adaptive.average_delta = 0.008f;
    for (int i = 0; i < 240; ++i) ASSERT_FALSE(adapt(state, 0.008f, 0.008f, true)) << i;
    EXPECT_TRUE(adapt(state, 0.008f, 0.008f, true));
    EXPECT_FLOAT_EQ(state.adaptive.scale, 0.495f);

    state.adaptive.scale = 0.95f;
    for (int i = 0; i < 240; ++i) adapt(state, 0.008f, 0.008f, true);
    EXPECT_TRUE(adapt(state, 0.008f, 0.008f, true));
    EXPECT_EQ(state.adaptive.scale, 1.0f);  // clamped
    for (int i = 0; i < 300; ++i) EXPECT_FALSE(adapt(state, 0.008f, 0.008f, true));
}

TEST(AdaptiveScale, NotBeforeFrame30NorHeadlessNorWhenFixed) {
    Governed early;
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(adapt(early, 0.05f, 0.05f, true));
    EXPECT_EQ(early.adaptive.slow_frames, 0u);
    EXPECT_GT(early.adaptive.average_delta, 0.04f);  // the average runs from the first frame

    Governed headless;
    headless.frame = 30;
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(adapt(headless, 0.05f, 0.05f, false));
    EXPECT_EQ(headless.adaptive.average_delta, 1.0f / 60.0f);

    Governed fixed{.adaptive = {.enabled = false}};  // --render fixes the scale
    fixed.frame = 30;
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(adapt(fixed, 0.05f, 0.05f, true));
    EXPECT_EQ(fixed.adaptive.scale, 1.0f);
}

// A device whose frame time follows the scene's pixels: `fixed` seconds that no scale changes (the
// passes at the output size, presenting, the CPU side) plus `full` seconds at render scale 1 times
// the square of the scale. Two frames are in flight, so a frame's time shows two frames later.
struct Device {
    float fixed;
    float full;
    float frame_time(float scale) const { return fixed + full * scale * scale; }
};

// What a windowed run on `device` saw over `seconds` of wall time: the frame deltas and the scale
// after each frame's adaptation, with the clock at each.
struct WindowedRun {
    std::vector<double> clock;
    std::vector<float> delta;
    std::vector<float> scale;
    int changes = 0;
};

WindowedRun run_on(Governed& state, Device device, double seconds) {
    WindowedRun run;
    std::array<float, 2> in_flight{device.frame_time(state.adaptive.scale), device.frame_time(state.adaptive.scale)};
    for (double clock = 0; clock < seconds;) {
        const float delta = in_flight[0];
        clock += delta;
        run.changes += adapt(state, clamped(delta), delta, true);
        state.frame += 1;
        in_flight = {in_flight[1], device.frame_time(state.adaptive.scale)};
        run.clock.push_back(clock);
        run.delta.push_back(delta);
        run.scale.push_back(state.adaptive.scale);
    }
    return run;
}

TEST(AdaptiveScale, SlowDevicesReachTheirScaleWithinSeconds) {
    struct Case {
        const char* name;
        bool cpu;
        Device device;
        double settled_by;  // seconds of wall time, from the first frame
        float frame_limit;  // every frame after that is at most this long ...
        float lowest;       // ... and the scale stays within these
        float highest;
    };
    const Case cases[] = {
        // 1.2 s a frame at full scale, as this machine class renders a full-grown blob at 1440x900.
        {"a CPU needing its floor", true, {0.03f, 1.2f}, 5, 0.1f, 0.2f, 0.2f},
        {"a CPU content at its start", true, {0.02f, 0.25f}, 0, 0.1f, 0.5f, 0.5f},
        {"a CPU with room to grow", true, {0.01f, 0.03f}, 5, 0.05f, 1, 1},
        // Growing toward the aim lands inside the band, not above it.
        {"a CPU with a little room", true, {0.015f, 0.1f}, 3, 1.0f / 12.0f, 0.6f, 0.7f},
        {"a CPU too slow at any size", true, {0.3f, 2}, 5, 0.5f, 0.2f, 0.2f},
        {"a GPU at 5 frames a second", false, {0.005f, 0.2f}, 4, 0.05f, 0.45f, 0.45f},
        {"a GPU at 15 frames a second", false, {0.004f, 0.063f}, 4, 0.05f, 0.45f, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Governed state;
        if (c.cpu) use_cpu_budget(state.adaptive);
        const WindowedRun run = run_on(state, c.device, 60);
        for (size_t i = 0; i < run.clock.size(); ++i) {
            ASSERT_GE(run.scale[i], render_scale_floor(state.adaptive)) << "frame " << i;
            if (run.clock[i] < c.settled_by) continue;
            ASSERT_LE(run.delta[i], c.frame_limit) << "frame " << i << " at " << run.clock[i] << " s";
            ASSERT_GE(run.scale[i], c.lowest) << "frame " << i << " at " << run.clock[i] << " s";
            ASSERT_LE(run.scale[i], c.highest) << "frame " << i << " at " << run.clock[i] << " s";
        }
        // Settled means settled: no swinging back and forth for the rest of the minute.
        EXPECT_LE(run.changes, 8);
    }
}

TEST(AdaptiveScale, UnderAFrameCapTheScaleAimsAtTheCappedRate) {
    // The host sleeps until each frame is due, so the delta is the interval whenever the frame's
    // own time is shorter; the scale is judged by that own time.
    struct Case {
        const char* name;
        bool cpu;
        Device device;
        float cap;      // frames a second
        float lowest;   // the scale after 20 s stays within these
        float highest;
    };
    const Case cases[] = {
        // Uncapped this device sits at its floor (0.2); at 5 frames a second it can afford more.
        {"a CPU capped at 5", true, {0.02f, 1.2f}, 5, 0.3f, 0.42f},
        // A delta of 1/30 s would count as slow frames for the frame-count rule and shrink the scale.
        {"a GPU capped at 30", false, {0.004f, 0.02f}, 30, 1, 1},
        // Uncapped this one drops to the floor (0.45) chasing 50 frames a second.
        {"a slow GPU capped at 10", false, {0.005f, 0.2f}, 10, 0.55f, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Governed state;
        if (c.cpu) use_cpu_budget(state.adaptive);
        const float interval = 1.0f / c.cap;
        double clock = 0;
        while (clock < 20) {
            const float busy = c.device.frame_time(state.adaptive.scale);
            const float delta = std::max(interval, busy);
            clock += delta;
            adapt_render_scale(state.adaptive, state.frame, clamped(delta), delta, true,
                               {.interval = interval, .busy = busy});
            state.frame += 1;
        }
        EXPECT_GE(state.adaptive.scale, c.lowest);
        EXPECT_LE(state.adaptive.scale, c.highest);
    }

    // A cap faster than the budget's aim changes nothing.
    Governed capped;
    Governed uncapped;
    for (int i = 0; i < 600; ++i) {
        const float delta = i % 7 == 0 ? 0.04f : kFrame;
        const bool a = adapt_render_scale(capped.adaptive, capped.frame++, clamped(delta), delta, true,
                                          {.interval = 1.0f / 144.0f, .busy = 0.001f});
        const bool b = adapt(uncapped, clamped(delta), delta, true);
        uncapped.frame += 1;
        ASSERT_EQ(a, b) << i;
        ASSERT_EQ(capped.adaptive.scale, uncapped.adaptive.scale) << i;
    }
}

TEST(AdaptiveScale, OneStallIsNotASlowDevice) {
    // A GPU at 60 frames a second stalls once for 1.5 s (and for 0.3 s twice in a row later): the
    // frame-count rule alone goes on, as if the stalls were the clamped 50 ms.
    Governed state;
    Governed counted;
    for (int i = 0; i < 400; ++i) {
        const float delta = i == 100 ? 1.5f : i == 200 || i == 201 ? 0.3f : kFrame;
        EXPECT_FALSE(adapt(state, clamped(delta), delta, true)) << i;
        adapt(counted, clamped(delta), clamped(delta), true);
        state.frame += 1;
        counted.frame += 1;
        EXPECT_EQ(state.adaptive.fast_frames, counted.adaptive.fast_frames) << i;
    }
    EXPECT_EQ(state.adaptive.scale, 1.0f);
}

TEST(AdaptiveScale, CpuBudgetOnlyWithAdaptiveScaling) {
    Governed state;
    EXPECT_EQ(render_scale_floor(state.adaptive), 0.45f);
    use_cpu_budget(state.adaptive);
    EXPECT_TRUE(state.adaptive.cpu_adapter);
    EXPECT_EQ(state.adaptive.scale, 0.5f);
    EXPECT_EQ(state.adaptive.march_fraction, MarchFraction::quarter);
    EXPECT_LT(render_scale_floor(state.adaptive), 0.45f);

    Governed fixed{.adaptive = {.enabled = false}};  // --render fixes the scale
    use_cpu_budget(fixed.adaptive);
    EXPECT_FALSE(fixed.adaptive.cpu_adapter);
    EXPECT_EQ(fixed.adaptive.scale, 1.0f);
    EXPECT_EQ(fixed.adaptive.march_fraction, MarchFraction::all);
    // A stall that no clock can measure (negative, NaN) is no frame time at all.
    for (float delta : {-1.0f, std::nanf(""), 0.0f}) {
        adapt(state, 0, delta, true);
        EXPECT_EQ(state.adaptive.frame_seconds, 1.0f / 60.0f) << delta;
    }
}

}  // namespace
}  // namespace squelm
