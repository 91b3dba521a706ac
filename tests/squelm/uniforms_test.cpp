// Uniform block layouts byte by byte, and the write-only-when-changed rule, on the real device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "app/app.h"
#include "gpu/context.h"
#include "squelm/uniforms.h"

namespace squelm {
namespace {

// Copies the four bytes at a byte offset rather than casting the pointer, so reads at any offset
// stay clear of aliasing rules; offset 4 is the second float of the block.
template <typename T>
float float_at(const T& block, size_t offset) {
    float value;
    std::memcpy(&value, reinterpret_cast<const std::byte*>(&block) + offset, sizeof value);
    return value;
}

// Each matrix takes 64 bytes, so the byte offsets follow from the row order: viewProjection m[1]
// is at 4, inverseViewProjection m[15] at 64+60=124, view m[12] at 128+48=176, projection m[8] at
// 192+32=224, and previousViewProjection at 256. The vector rows then run from 320 in steps of 16:
// camera, resolution, time, pointer and jitter, which ends at 400.
TEST(UniformLayout, FrameRowsLandWhereTheShaderReadsThem) {
    Frame frame;
    frame.viewProjection.m[1] = 1.5f;             // column 0, row 1
    frame.inverseViewProjection.m[15] = 2.5f;     // last element of the second matrix
    frame.view.m[12] = 3.5f;                      // translation x
    frame.projection.m[8] = 4.5f;                 // jitter x in the third column
    frame.previousViewProjection.m[0] = 5.5f;
    frame.camera = {6, 7, 8, 9};
    frame.resolution = {10, 11, 12, 13};
    frame.time = {14, 15, 16, 17};
    frame.pointer = {18, 19, 20, 21};
    frame.jitter = {22, 23, 24, 25};

    struct Case {
        size_t offset;
        float value;
    } cases[] = {
        {4, 1.5f},   {124, 2.5f}, {176, 3.5f}, {224, 4.5f}, {256, 5.5f}, {320, 6},  {332, 9},
        {336, 10},   {348, 13},   {352, 14},   {360, 16},   {368, 18},   {380, 21}, {384, 22},
        {396, 25},
    };
    for (const Case& c : cases) EXPECT_EQ(float_at(frame, c.offset), c.value) << "offset " << c.offset;
    // The untouched first element must still read zero, so the 1.5 written to m[1] did not land at
    // offset 0.
    EXPECT_EQ(float_at(frame, 0), 0.0f);
    EXPECT_EQ(sizeof(Frame), 400u);
}

// The offsets place background at 0, sheen at 48 (z at 56), state at 64, grab at 80 (w at 92) and
// pull at 96 (w at 108): seven 16-byte rows.
TEST(UniformLayout, LookRowsInShaderOrder) {
    Look look;
    look.background = {1, 0, 0, 1};
    look.sheen = {0, 0, 3, 1};
    look.state = {0.25f, 7, 0, 0};
    look.grab = {0, 0, 0, 0.3f};
    look.pull = {0, 0, 0, 0.75f};
    EXPECT_EQ(float_at(look, 0), 1.0f);
    EXPECT_EQ(float_at(look, 56), 3.0f);
    EXPECT_EQ(float_at(look, 64), 0.25f);
    EXPECT_EQ(float_at(look, 68), 7.0f);
    EXPECT_EQ(float_at(look, 92), 0.3f);
    EXPECT_EQ(float_at(look, 108), 0.75f);
    EXPECT_EQ(sizeof(Look), 112u);
}

// A block counts as changed when it was never uploaded or any float compares unequal, so float
// equality, not the bits, decides.
TEST(UniformBlockRule, ChangeDetectionComparesFloats) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> base = {0, 2, 3, 4};
    struct Case {
        std::vector<float> current;
        bool has_uploaded;
        bool changed;
    } cases[] = {
        {{0, 2, 3, 4}, false, true},  // never written
        {{0, 2, 3, 4}, true, false},
        {{0, 2, 3, 4.0001f}, true, true},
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

// With no buffer, upload reports no write even while needs_upload is true, and the held value is
// left as set.
TEST(UniformBlockRule, WithoutBufferHoldsValueAndNeverUploads) {
    UniformBlock<Vec4> block;
    block.value() = {1, 2, 3, 4};
    EXPECT_TRUE(block.needs_upload());
    EXPECT_FALSE(block.upload(nullptr));
    EXPECT_EQ(block.value(), (Vec4{1, 2, 3, 4}));
}

TEST(UniformBlockGpu, WritesOnlyWhenAFloatChanged) {
    auto gpu = orvane::create_gpu(orvane::GpuSettings{}, nullptr);
    ASSERT_TRUE(gpu.ok()) << gpu.error();
    WGPUQueue queue = (*gpu)->queue.get();

    UniformBlock<Frame> block((*gpu)->device.get(), "frame");
    ASSERT_NE(block.buffer(), nullptr);
    // The buffer size equals sizeof(Frame), so the whole block is written in one piece.
    EXPECT_EQ(wgpuBufferGetSize(block.buffer()), 400u);
    EXPECT_EQ(block.label(), "frame");

    // has_uploaded starts false, so the first call writes even an all-zero block.
    EXPECT_TRUE(block.upload(queue));  // first write, even of zeros
    EXPECT_FALSE(block.upload(queue));
    block.value().time.x = 0.0f;  // rewriting the same value is no change
    EXPECT_FALSE(block.upload(queue));
    block.value().jitter.w = 0.5f;
    EXPECT_TRUE(block.upload(queue));
    EXPECT_FALSE(block.upload(queue));
    block.value().camera.x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(block.upload(queue));
    // NaN never compares equal to itself, so every later call writes again.
    EXPECT_TRUE(block.upload(queue));
}

}  // namespace
}  // namespace squelm
