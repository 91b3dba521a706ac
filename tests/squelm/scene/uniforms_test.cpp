// What the frame step writes into the uniform rows, and the write-only-when-changed rule, on the
// real device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "orvane/app/app.h"
#include "orvane/gpu/context.h"
#include "src/scene/grab.h"
#include "src/scene/scene_state.h"
#include "src/scene/uniforms.h"
#include "support/gpu.h"

namespace squelm {
namespace {

// What lands in each row of a rendered scene's Frame after pointer input: the smoothed pointer and
// its motion in `pointer`, the render scale and the pointer's activity in `jitter`, the clock in
// `time`, the target size in `resolution`. Every value is told apart from its neighbours, so a value
// written into the wrong row or component shows.
TEST(FrameRows, PointerInputLandsInThePointerAndJitterRows) {
    SceneState state = initial_scene_state({}, false);
    const orvane::Viewport viewport{.logical_width = 400, .logical_height = 200, .width = 400, .height = 200};
    orvane::Input input;
    orvane::pointer_move(input, 300, 150, 0.0);  // NDC (0.5, -0.5)
    handle_events(state, input.pointer_events, viewport, {});
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < 20; ++i) smooth_pointer(state, dt);
    state.adaptive_scale.scale = 0.85f;
    state.elapsed = 3.5;
    state.frame_counter = 42;
    update_transition(state);
    assign_slots(state);
    ASSERT_EQ(state.active_count, 1u);
    const std::array<uint32_t, 2> target = {64, 40};
    update_active_entries(state, dt, target);
    const Frame& frame = state.slots[state.active[0].slot].frame.value();

    // The smoothed pointer has come most of the way in 20 frames; the motion is the whole move.
    EXPECT_GT(frame.pointer.x, 0.25f);
    EXPECT_LT(frame.pointer.x, 0.5f);
    EXPECT_FLOAT_EQ(frame.pointer.y, -frame.pointer.x);
    EXPECT_EQ(frame.pointer.z, 0.5f);
    EXPECT_EQ(frame.pointer.w, -0.5f);
    // A moving pointer is active: its activity rises from 0 toward 1 and lands in jitter.w.
    EXPECT_GT(frame.jitter.w, 0.2f);
    EXPECT_LT(frame.jitter.w, 1.0f);
    EXPECT_EQ(frame.jitter.z, 0.85f);
    EXPECT_EQ(frame.time, (Vec4{3.5f, dt, 42.0f, 64.0f / 40.0f}));
    EXPECT_EQ(frame.resolution, (Vec4{64, 40, 1.0f / 64, 1.0f / 40}));

    // A pointer gone for long is inactive; its last position stays where it was.
    orvane::end_frame(input);
    orvane::pointer_leave(input, 1.0);
    handle_events(state, input.pointer_events, viewport, {});
    for (int i = 0; i < 600; ++i) smooth_pointer(state, dt);
    update_active_entries(state, dt, target);
    const Frame& idle = state.slots[state.active[0].slot].frame.value();
    EXPECT_LT(idle.jitter.w, 0.01f);
    EXPECT_NEAR(idle.pointer.x, 0.5f, 1e-3f);
    EXPECT_NEAR(idle.pointer.y, -0.5f, 1e-3f);
    EXPECT_EQ(idle.jitter.z, 0.85f);
}

TEST(UniformBlockRule, ChangeDetectionComparesFloats) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> base = {0, 2, 3, 4};
    struct Case {
        std::vector<float> current;
        bool has_uploaded;
        bool changed;
    } cases[] = {
        {{0, 2, 3, 4}, false, true},  // never written
        {{0, 2, 3, 4}, true, false},     {{0, 2, 3, 4.0001f}, true, true},
        {{-0.0f, 2, 3, 4}, true, false},  // equal as floats though the bits differ
        {{nan, 2, 3, 4}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(block_changed(c.current, base, c.has_uploaded), c.changed);
    }
    // A written NaN is never equal to itself: the block keeps uploading.
    const std::vector<float> with_nan = {nan, 2, 3, 4};
    EXPECT_TRUE(block_changed(with_nan, with_nan, true));
}

TEST(UniformBlockRule, WithoutBufferHoldsValueAndNeverUploads) {
    UniformBlock<Vec4> block;
    block.value() = {1, 2, 3, 4};
    EXPECT_TRUE(block.needs_upload());
    EXPECT_FALSE(block.upload(nullptr));
    EXPECT_EQ(block.value(), (Vec4{1, 2, 3, 4}));
}

using UniformBlockGpu = test_support::GpuTest;

TEST_F(UniformBlockGpu, WritesOnlyWhenAFloatChanged) {
    WGPUQueue queue = gpu().queue.get();

    UniformBlock<Frame> block(gpu().device.get(), "frame");
    ASSERT_NE(block.buffer(), nullptr);
    EXPECT_EQ(wgpuBufferGetSize(block.buffer()), 400u);
    EXPECT_EQ(block.label(), "frame");

    EXPECT_TRUE(block.upload(queue));  // first write, even of zeros
    EXPECT_FALSE(block.upload(queue));
    block.value().time.x = 0.0f;  // rewriting the same value is no change
    EXPECT_FALSE(block.upload(queue));
    block.value().jitter.w = 0.5f;
    EXPECT_TRUE(block.upload(queue));
    EXPECT_FALSE(block.upload(queue));
    block.value().camera.x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(block.upload(queue));
    EXPECT_TRUE(block.upload(queue));
}

}  // namespace
}  // namespace squelm
