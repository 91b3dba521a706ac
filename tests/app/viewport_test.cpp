// The viewport rule (scale cap, render size, rem) and the machine report.
#include <gtest/gtest.h>

#include "app/app.h"

namespace orvane {
namespace {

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
    // With no cap, every case uses its own scale unchanged.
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
    for (const Case& c : cases) {
        Viewport v = compute_viewport(c.w, c.h, c.scale, descriptor);
        EXPECT_EQ(v.width, c.width) << c.w;
        EXPECT_EQ(v.height, c.height) << c.h;
    }
}

TEST(Viewport, NanCapIsIgnored) {
    AppDescriptor descriptor;
    descriptor.max_scale = std::numeric_limits<float>::quiet_NaN();
    // A NaN cap behaves as no cap, so the requested scale of 3 stays.
    EXPECT_EQ(compute_viewport(100, 100, 3.0f, descriptor).scale, 3.0f);
}

TEST(Viewport, ResponsiveRem) {
    AppDescriptor descriptor;
    descriptor.responsive_rem = ResponsiveRem{768, 1440, 390};
    // Rem is 10 times the logical width over a reference width. At 700 and at 768 the reference is
    // 390, while at 1000 it is 1440.
    EXPECT_FLOAT_EQ(compute_viewport(700, 500, 1, descriptor).rem, 10.0f * 700 / 390);
    EXPECT_FLOAT_EQ(compute_viewport(768, 500, 1, descriptor).rem, 10.0f * 768 / 390);
    EXPECT_FLOAT_EQ(compute_viewport(1000, 500, 1, descriptor).rem, 10.0f * 1000 / 1440);
}

TEST(Machine, ReportsThreadsAndMemory) {
    Machine machine = query_machine();
    EXPECT_GE(machine.threads, 1u);
    EXPECT_GT(machine.memory_gib, 0.0);
}

}  // namespace
}  // namespace orvane
