// The viewport rule (scale cap, render size, rem) and the machine report.
#include <gtest/gtest.h>

#include "orvane/app/app.h"

namespace orvane {
namespace {

// The default descriptor caps the scale at 2, so the 3x factor drops to 2 and the render size is
// the logical size times the capped scale: 800 times 2 is 1600 and 500 times 2 is 1000. The
// default rem is 16.
TEST(Viewport, ScaleIsCappedAndRenderSizeFollows) {
    AppDescriptor descriptor;
    // A 2400x1500 surface at scale factor 3.
    Viewport v = compute_viewport(2400.0f / 3.0f, 1500.0f / 3.0f, 3.0f, descriptor);
    EXPECT_EQ(v.logical_width, 800.0f);
    EXPECT_EQ(v.logical_height, 500.0f);
    EXPECT_EQ(v.scale, 2.0f);
    EXPECT_EQ(v.width, 1600u);
    EXPECT_EQ(v.height, 1000u);
    EXPECT_EQ(v.rem, 16.0f);
}

TEST(Viewport, RoundingSaturationAndMinimum) {
    AppDescriptor descriptor;
    // With no cap the given scale passes unchanged, so the cases below test only the rounding of
    // logical size times scale.
    descriptor.max_scale.reset();
    struct Case {
        float w, h, scale;
        uint32_t width, height;
    } cases[] = {
        {0.25f, 0.75f, 2.0f, 1, 2},    // 0.5 rounds away from zero; 1.5 -> 2
        {0.0f, 0.0f, 1.0f, 1, 1},      // never below one pixel
        {-50.0f, 10.0f, 1.0f, 1, 10},  // negative saturates to 0, then raised to 1
        {1e30f, 1e30f, 1.0f, 4294967295u, 4294967295u},
    };
    // Rounding is half away from zero (0.25 times 2 is 0.5, giving 1), results below one pixel are
    // raised to 1, negatives saturate to 0 first, and 1e30 saturates at the u32 maximum.
    for (const Case& c : cases) {
        Viewport v = compute_viewport(c.w, c.h, c.scale, descriptor);
        EXPECT_EQ(v.width, c.width) << c.w;
        EXPECT_EQ(v.height, c.height) << c.h;
    }
}

TEST(Viewport, NanCapIsIgnored) {
    AppDescriptor descriptor;
    descriptor.max_scale = std::numeric_limits<float>::quiet_NaN();
    // A comparison with NaN is always false, so a NaN cap never lowers the scale and 3.0 stays.
    EXPECT_EQ(compute_viewport(100, 100, 3.0f, descriptor).scale, 3.0f);
}

// cpu_max_scale applies only to a CPU adapter, and then the lower of the two caps is used, with an
// absent or NaN cap ignored. Only the render width changes: 1440 times 0.75 is 1080 and 1440 times
// 0.5 is 720, while the logical width stays 1440.
TEST(Viewport, CpuAdaptersTakeTheLowerCap) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::optional<float> max_scale;
        std::optional<float> cpu_max_scale;
        WGPUAdapterType adapter;
        float scale;  // of a 1440x900 window at scale factor 1
        uint32_t width;
    } cases[] = {
        {"a GPU keeps the usual cap", 2.0f, 0.75f, WGPUAdapterType_DiscreteGPU, 1.0f, 1440},
        {"an unknown adapter too (headless runs pass none)", 2.0f, 0.75f, WGPUAdapterType_Unknown, 1.0f, 1440},
        {"a CPU adapter draws fewer pixels", 2.0f, 0.75f, WGPUAdapterType_CPU, 0.75f, 1080},
        {"without a CPU cap, the usual one", 2.0f, std::nullopt, WGPUAdapterType_CPU, 1.0f, 1440},
        {"a NaN CPU cap caps nothing", 2.0f, nan, WGPUAdapterType_CPU, 1.0f, 1440},
        {"the CPU cap without the usual one", std::nullopt, 0.5f, WGPUAdapterType_CPU, 0.5f, 720},
        {"the CPU cap over a NaN usual one", nan, 0.5f, WGPUAdapterType_CPU, 0.5f, 720},
        {"the lower of the two", 0.5f, 0.75f, WGPUAdapterType_CPU, 0.5f, 720},
    };
    for (const Case& c : cases) {
        AppDescriptor descriptor;
        descriptor.max_scale = c.max_scale;
        descriptor.cpu_max_scale = c.cpu_max_scale;
        const Viewport v = compute_viewport(1440, 900, 1.0f, descriptor, c.adapter);
        EXPECT_EQ(v.scale, c.scale) << c.name;
        EXPECT_EQ(v.width, c.width) << c.name;
        EXPECT_EQ(v.logical_width, 1440.0f) << c.name;
    }
}

// Per the expectations, widths up to 768 give rem as 10 times the width over 390, and wider ones
// 10 times the width over 1440: 700 gives about 17.95 and 1000 about 6.94.
TEST(Viewport, ResponsiveRem) {
    AppDescriptor descriptor;
    descriptor.responsive_rem = ResponsiveRem{768, 1440, 390};
    EXPECT_FLOAT_EQ(compute_viewport(700, 500, 1, descriptor).rem, 10.0f * 700 / 390);
    EXPECT_FLOAT_EQ(compute_viewport(768, 500, 1, descriptor).rem, 10.0f * 768 / 390);
    EXPECT_FLOAT_EQ(compute_viewport(1000, 500, 1, descriptor).rem, 10.0f * 1000 / 1440);
}

// query_machine should report at least one thread and positive memory, where the usable share is
// never above the total.
TEST(Machine, ReportsThreadsAndMemory) {
    Machine machine = query_machine();
    EXPECT_GE(machine.threads, 1u);
    EXPECT_GT(machine.memory_gib, 0.0);
    EXPECT_GT(machine.usable_memory_gib, 0.0);
    EXPECT_LE(machine.usable_memory_gib, machine.memory_gib);
}

}  // namespace
}  // namespace orvane
