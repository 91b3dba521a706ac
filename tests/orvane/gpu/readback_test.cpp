// The readback ring: frames come back oldest first with their own pixels and size, at most the
// ring's slots in flight, and a larger frame grows its slot's buffer.
#include "orvane/gpu/readback.h"

#include <gtest/gtest.h>

#include <vector>

#include "orvane/gpu/texture.h"
#include "support/gpu.h"

namespace {

using orvane::ReadbackImage;
using orvane::ReadbackRing;
using test_support::GpuTest;

class ReadbackRingTest : public GpuTest {};

// One frame to render and read back: its size, and a green level that both colours the clear and
// goes to the ring as the tag, so each returned image can be matched to the frame it came from.
struct Frame {
    uint32_t width;
    uint32_t height;
    uint8_t green;  // the clear colour's green level, also the frame's tag
};

// CopySrc lets the ring copy out of the texture and RenderAttachment lets clear_pass draw into it;
// BGRA8 stores blue first, so the red 255 lands in a byte that the unpack's swizzle has to move.
orvane::TextureWithView make_frame_texture(const orvane::GpuContext& gpu, const Frame& frame) {
    return orvane::create_texture(gpu, {
                                           .label = "readback-test",
                                           .usage = WGPUTextureUsage_CopySrc | WGPUTextureUsage_RenderAttachment,
                                           .format = WGPUTextureFormat_BGRA8Unorm,
                                           .width = frame.width,
                                           .height = frame.height,
                                       });
}

// Size is asserted rather than expected because unpacking with a wrong width, height or row pitch
// would read the wrong bytes; only the last pixel is checked, and it sits in the last row after
// every padded row, so a wrong pitch shows up there.
void expect_frame(const ReadbackImage& image, const Frame& frame) {
    EXPECT_EQ(image.tag, frame.green);
    ASSERT_EQ(image.width, frame.width);
    ASSERT_EQ(image.height, frame.height);
    EXPECT_EQ(image.row_bytes, orvane::padded_row_bytes(frame.width));
    std::vector<uint8_t> rgba;
    orvane::unpack_readback(image.padded, image.width, image.height, image.row_bytes, image.bgra, rgba);
    const uint8_t* last = &rgba[rgba.size() - 4];
    EXPECT_EQ(last[0], 255);  // red 1 survives the BGRA swizzle
    EXPECT_EQ(last[1], frame.green);
    EXPECT_EQ(last[2], 0);
}

TEST_F(ReadbackRingTest, FramesComeBackInOrderWithTheirOwnSizeAndPixels) {
    // Sizes change mid-run, including one that grows past every buffer made so far.
    const std::vector<Frame> frames = {{70, 9, 10}, {70, 9, 20}, {65, 3, 30}, {130, 17, 40}, {1, 1, 50}, {130, 17, 60}};
    // Two slots: at most two copies can be in flight, and a third frame has to wait for the oldest
    // to come back and be released.
    ReadbackRing ring("readback-test", 2);
    size_t next_to_read = 0;
    // Returns false when oldest() has nothing ready; otherwise it checks the image against
    // frames[next_to_read] and releases the slot, so a frame returned out of order fails against
    // the wrong entry.
    auto take_oldest = [&](bool wait) {
        std::optional<orvane::Result<ReadbackImage>> image = ring.oldest(gpu(), wait);
        if (!image) return false;
        EXPECT_TRUE(image->ok()) << image->error();
        if (image->ok()) expect_frame(image->value(), frames[next_to_read]);
        ring.release_oldest();
        ++next_to_read;
        return true;
    };
    for (const Frame& frame : frames) {
        if (!ring.has_free_slot()) {
            ASSERT_TRUE(take_oldest(true));
        }
        orvane::TextureWithView texture = make_frame_texture(gpu(), frame);
        auto encoder = test_support::make_encoder(gpu());
        test_support::clear_pass(encoder.get(), texture.view.get(), {1.0, frame.green / 255.0, 0.0, 1.0});
        ring.record_copy(gpu(), encoder.get(), texture.texture.get(), frame.width, frame.height, frame.green);
        // Holds only on the first frame: on every later one the previous frame is still pending as
        // well, so pending() is 2 here.
        if (ring.pending() == 1) {
            EXPECT_EQ(ring.oldest(gpu(), true), std::nullopt) << "a copy not yet submitted can't be read";
        }
        test_support::submit(gpu(), std::move(encoder));
        ring.start_map();
        EXPECT_LE(ring.pending(), 2u);
    }
    while (ring.pending() > 0) ASSERT_TRUE(take_oldest(true));
    EXPECT_EQ(next_to_read, frames.size());
}

TEST_F(ReadbackRingTest, ANonBlockingLookEventuallySeesTheFrameAndDrainEmptiesTheRing) {
    const Frame frame{32, 8, 99};
    ReadbackRing ring("readback-test", 3);
    orvane::TextureWithView texture = make_frame_texture(gpu(), frame);
    for (int i = 0; i < 3; ++i) {
        auto encoder = test_support::make_encoder(gpu());
        test_support::clear_pass(encoder.get(), texture.view.get(), {1.0, frame.green / 255.0, 0.0, 1.0});
        ring.record_copy(gpu(), encoder.get(), texture.texture.get(), frame.width, frame.height, frame.green);
        test_support::submit(gpu(), std::move(encoder));
        ring.start_map();
    }
    EXPECT_FALSE(ring.has_free_slot());
    orvane::wait_idle(gpu());
    // The GPU is done: a look that does not wait must now find the frame mapped.
    std::optional<orvane::Result<ReadbackImage>> image;
    // A hundred tries bound the wait, so a frame that never maps fails the assertion instead of
    // hanging the test.
    for (int attempt = 0; attempt < 100 && !image; ++attempt) image = ring.oldest(gpu(), false);
    ASSERT_TRUE(image && image->ok());
    expect_frame(image->value(), frame);
    // All three copies are still pending here, since the oldest was looked at but not released.
    ring.drain(gpu());
    EXPECT_EQ(ring.pending(), 0u);
    EXPECT_TRUE(ring.has_free_slot());
}

}  // namespace
