// The chrome renderer on the real device: quads drawn into a small texture and read back pixel by
// pixel (snapping, opacity, outlines, capsules, exclusion and its fallback, difference, sRGB targets,
// images and tinted masks), and the instance buffer's growth and change-only uploads across frames.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "orvane/gpu/context.h"
#include "orvane/gpu/texture.h"
#include "orvane/overlay/chrome.h"
#include "support/chrome_draw.h"
#include "support/gpu.h"

namespace orvane {
namespace {

// The target is small so each test can read it back and check single pixels.
constexpr uint32_t kWidth = 16;
constexpr uint32_t kHeight = 8;

class ChromeGpuTest : public test_support::GpuTest {
protected:
    TextureWithView make_target(WGPUTextureFormat format) {
        return test_support::make_readable_target(gpu(), format, kWidth, kHeight);
    }

    // Draws the frame's quads over clear and returns the target's pixels as tightly packed RGBA
    // rows, kWidth pixels each.
    std::vector<uint8_t> draw(ChromeRenderer& chrome, const TextureWithView& target, Color clear) {
        return test_support::draw_chrome(gpu(), chrome, target, kWidth, kHeight, clear);
    }

    // Returns the pixel at (x, y) in those rows. For example, (3, 2) starts at byte (2 * 16 + 3) *
    // 4 = 140.
    static std::array<int, 4> at(const std::vector<uint8_t>& rgba, uint32_t x, uint32_t y) {
        const size_t i = (size_t{y} * kWidth + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }

    // Each channel may be off by one step, to allow for rounding between the shader's floats and
    // 8-bit storage.
    static void expect_near(const std::array<int, 4>& got, const std::array<int, 4>& want, const char* what) {
        for (size_t c = 0; c < 4; ++c) {
            EXPECT_LE(std::abs(got[c] - want[c]), 1)
                << what << ": channel " << c << " is " << got[c] << ", expected " << want[c];
        }
    }
};

TEST_F(ChromeGpuTest, DrawsSnappedRectanglesWithOpacityOutlinesAndCapsules) {
    ChromeRenderer chrome(gpu(), WGPUTextureFormat_RGBA8Unorm);
    TextureWithView target = make_target(WGPUTextureFormat_RGBA8Unorm);

    chrome.begin_frame(1);
    // Snapped from (0.6, 0.6, 2.9 x 2.0) to the pixels x 1..3, y 1..2.
    chrome.rect(0.6f, 0.6f, 2.9f, 2.0f, Color{1, 0, 0, 1});
    // Half opacity scales the green quad's coverage, so 255 * 0.5 over black stores about 128.
    chrome.set_opacity(0.5f);
    chrome.rect(5, 1, 2, 2, Color{0, 1, 0, 1});
    // Opacity goes back to full so the outline and the capsule are drawn opaque.
    chrome.set_opacity(1);
    // An outline one pixel wide around a 5 x 4 box at x 9..13, y 0..3: the middle stays clear.
    chrome.rect(9, 0, 5, 4, Color{0, 0, 1, 1}, 1);
    // A radius far beyond half the height: drawn as a capsule of radius 2, whose corner pixels keep
    // about 0.38 coverage; an unlimited radius would leave nothing at all.
    Instance capsule = *rect_instance(0, 4, 8, 4, Color{1, 1, 1, 1}, 0, 1, 1);
    // shape[0] is the corner radius, and 100 is far above the quad's half-height of 2.
    capsule.shape[0] = 100;
    chrome.push(capsule);
    ASSERT_EQ(chrome.batches().size(), 1u) << "every quad here shares the blank image and normal blend";

    const std::vector<uint8_t> rgba = draw(chrome, target, Color{0, 0, 0, 1});
    const std::array<int, 4> black{0, 0, 0, 255};
    expect_near(at(rgba, 1, 1), {255, 0, 0, 255}, "filled top-left");
    expect_near(at(rgba, 3, 2), {255, 0, 0, 255}, "filled bottom-right");
    // The four neighbours just outside the snapped block at x 1..3, y 1..2 stay black, so snapping
    // neither grew nor shifted it.
    expect_near(at(rgba, 0, 1), black, "left of the filled rect");
    expect_near(at(rgba, 4, 1), black, "right of the filled rect");
    expect_near(at(rgba, 1, 0), black, "above the filled rect");
    expect_near(at(rgba, 1, 3), black, "below the filled rect");
    expect_near(at(rgba, 5, 1), {0, 128, 0, 255}, "half opacity over black");
    expect_near(at(rgba, 9, 0), {0, 0, 255, 255}, "outline corner");
    expect_near(at(rgba, 13, 3), {0, 0, 255, 255}, "outline far corner");
    // The outline is one pixel wide, so (11, 2) in the middle of the box keeps the clear colour.
    expect_near(at(rgba, 11, 2), black, "inside the outline");
    expect_near(at(rgba, 4, 6), {255, 255, 255, 255}, "capsule middle");
    // Coverage of about 0.38 of white over black stores 0.38 * 255, about 97.
    expect_near(at(rgba, 0, 4), {97, 97, 97, 255}, "capsule corner");
    expect_near(at(rgba, 7, 7), {97, 97, 97, 255}, "capsule far corner");
}

TEST_F(ChromeGpuTest, ExclusionInvertsWhatLiesBelowAndDifferenceFallsBackToIt) {
    ChromeRenderer chrome(gpu(), WGPUTextureFormat_RGBA8Unorm);
    TextureWithView target = make_target(WGPUTextureFormat_RGBA8Unorm);
    const Color gray{0.25f, 0.25f, 0.25f, 1};

    chrome.begin_frame(1);
    // Each of the three white quads uses a different blend, on the 4-pixel column strips x 0..3,
    // 4..7 and 8..11; x 12..15 is left untouched.
    chrome.set_blend(Blend::Exclusion);
    chrome.rect(0, 0, 4, 8, Color{1, 1, 1, 1});
    chrome.set_blend(Blend::Difference);
    chrome.rect(4, 0, 4, 8, Color{1, 1, 1, 1});
    chrome.set_blend(Blend::Normal);
    chrome.rect(8, 0, 4, 8, Color{1, 1, 1, 1});

    // stderr is captured to check the warning printed when Difference is drawn with no backdrop
    // set.
    testing::internal::CaptureStderr();
    const std::vector<uint8_t> rgba = draw(chrome, target, gray);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("[orvane-native] Blend::Difference needs overlay.set_backdrop("), std::string::npos)
        << printed;

    // Exclusion is a + b - 2ab: 0.25 + 1 - 2 * 0.25 * 1 = 0.75, stored as 191.
    expect_near(at(rgba, 1, 1), {191, 191, 191, 255}, "exclusion of white over a quarter gray");
    expect_near(at(rgba, 5, 1), {191, 191, 191, 255}, "difference without a backdrop draws exclusion");
    // Returning to Normal after the exclusion batches draws plain white again, so the earlier
    // blend does not carry into later batches.
    expect_near(at(rgba, 9, 1), {255, 255, 255, 255}, "a normal batch after it is over-composited again");
    // The clear colour of 0.25 is stored as 64.
    expect_near(at(rgba, 13, 1), {64, 64, 64, 255}, "untouched");

    // The fallback is announced once per renderer.
    testing::internal::CaptureStderr();
    draw(chrome, target, gray);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ChromeGpuTest, DifferenceWithABackdropDrawsTheDistanceToIt) {
    ChromeRenderer chrome(gpu(), WGPUTextureFormat_RGBA8Unorm);
    TextureWithView target = make_target(WGPUTextureFormat_RGBA8Unorm);
    // The backdrop needs render-attachment usage so the clear pass can fill it, and
    // texture-binding usage so the chrome can sample it.
    TextureWithView backdrop = create_texture(
        gpu(), TextureSpec{.label = "chrome-test-backdrop",
                           .usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding,
                           .format = WGPUTextureFormat_RGBA8Unorm,
                           .width = kWidth,
                           .height = kHeight});
    {
        gpu::CommandEncoder encoder = test_support::make_encoder(gpu());
        // It is filled with (0.25, 1, 0) in its own submission before the chrome frame.
        test_support::clear_pass(encoder.get(), backdrop.view.get(), WGPUColor{0.25, 1, 0, 1});
        test_support::submit(gpu(), std::move(encoder));
    }
    // Set before begin_frame, so the Difference quad below reads this backdrop instead of falling
    // back.
    chrome.set_backdrop(backdrop.view.get());

    chrome.begin_frame(1);
    chrome.set_blend(Blend::Difference);
    chrome.rect(0, 0, 4, 4, Color{1, 0.5f, 0, 1});
    testing::internal::CaptureStderr();
    const std::vector<uint8_t> rgba = draw(chrome, target, Color{0, 0, 0, 1});
    // With a backdrop set, no fallback warning is printed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Each channel is |backdrop - colour|: |0.25 - 1| = 0.75 stores 191, |1 - 0.5| = 0.5 stores
    // 128, and |0 - 0| stores 0.
    expect_near(at(rgba, 2, 2), {191, 128, 0, 255}, "|backdrop - colour|");
    // Outside the quad the target keeps its black clear; the backdrop is read only under the quad.
    expect_near(at(rgba, 6, 2), {0, 0, 0, 255}, "outside the quad");
}

TEST_F(ChromeGpuTest, SrgbTargetsReceiveLinearValues) {
    ChromeRenderer chrome(gpu(), WGPUTextureFormat_RGBA8UnormSrgb);
    TextureWithView target = make_target(WGPUTextureFormat_RGBA8UnormSrgb);
    chrome.begin_frame(1);
    chrome.rect(0, 0, 4, 4, Color{0.5f, 0.5f, 0.5f, 1});
    const std::vector<uint8_t> rgba = draw(chrome, target, Color{0, 0, 0, 1});
    // Decoded to linear in the shader and encoded back by the target: the straight sRGB value again.
    expect_near(at(rgba, 1, 1), {128, 128, 128, 255}, "mid gray on an sRGB target");
}

TEST_F(ChromeGpuTest, ImagesAreUnpremultipliedMasksTintAndMissingTexturesDrawBlank) {
    ChromeRenderer chrome(gpu(), WGPUTextureFormat_RGBA8Unorm);
    TextureWithView target = make_target(WGPUTextureFormat_RGBA8Unorm);
    // A premultiplied half-transparent red, every texel alike so sampling anywhere reads it.
    TextureWithView image = create_texture(gpu(), TextureSpec{.label = "chrome-test-image",
                                                              .usage = WGPUTextureUsage_TextureBinding |
                                                                       WGPUTextureUsage_CopyDst,
                                                              .format = WGPUTextureFormat_RGBA8Unorm,
                                                              .width = 2,
                                                              .height = 2});
    // Four RGBA texels of (128, 0, 0, 128), which is red premultiplied by alpha 0.5.
    const std::vector<uint8_t> texels = {128, 0, 0, 128, 128, 0, 0, 128, 128, 0, 0, 128, 128, 0, 0, 128};
    const WGPUTexelCopyTextureInfo destination{.texture = image.texture.get(), .aspect = WGPUTextureAspect_All};
    // Two texels of four bytes make 8 bytes per row, over 2 rows.
    const WGPUTexelCopyBufferLayout layout{.offset = 0, .bytesPerRow = 8, .rowsPerImage = 2};
    const WGPUExtent3D extent{.width = 2, .height = 2, .depthOrArrayLayers = 1};
    wgpuQueueWriteTexture(gpu().queue.get(), &destination, texels.data(), texels.size(), &layout, &extent);
    // The image is registered as id 0; the pushes below pass that id, 7, or no id at all.
    chrome.set_image(0, image.view.get());

    // Builds a 3 by 4 quad at x that samples the whole image, with data[0] set to the kind that
    // picks image or tinted mask.
    auto quad = [](float x, uint32_t kind, Color color) {
        Instance instance = *rect_instance(x, 0, 3, 4, color, 0, 1, 1);
        instance.uv = {0, 0, 1, 1};
        instance.data[0] = kind;
        return instance;
    };
    chrome.begin_frame(1);
    // The instance colour's rgb is ignored for images; its alpha is the opacity.
    chrome.push(quad(0, KIND_IMAGE, Color{0, 0, 1, 1}), 0u);
    chrome.push(quad(3, KIND_TINTED_IMAGE, Color{0, 1, 0, 1}), 0u);
    // With no image id the blank image is used, which the check below reads as a white texel.
    chrome.push(quad(6, KIND_TINTED_IMAGE, Color{0, 1, 0, 1}));
    chrome.push(quad(9, KIND_TINTED_IMAGE, Color{0, 1, 0, 1}), 7u);  // registered nowhere
    // Colour alpha 0.5 on top of the texel's 0.5 coverage gives 255 * 0.25, about 64 red.
    chrome.push(quad(12, KIND_IMAGE, Color{1, 1, 1, 0.5f}), 0u);
    ASSERT_EQ(chrome.batches().size(), 4u);

    const std::vector<uint8_t> rgba = draw(chrome, target, Color{0, 0, 0, 1});
    expect_near(at(rgba, 1, 1), {128, 0, 0, 255}, "image: full red at half coverage");
    expect_near(at(rgba, 4, 1), {0, 128, 0, 255}, "tinted by the texel's alpha");
    expect_near(at(rgba, 7, 1), {0, 255, 0, 255}, "tinted with no image: the white texel");
    expect_near(at(rgba, 10, 1), {0, 255, 0, 255}, "tinted with an image not uploaded: the white texel");
    expect_near(at(rgba, 13, 1), {64, 0, 0, 255}, "image at half opacity");
}

TEST_F(ChromeGpuTest, UploadsOnlyChangesAndGrowsTheInstanceBufferByPowersOfTwo) {
    ChromeRenderer chrome(gpu(), WGPUTextureFormat_RGBA8Unorm);
    TextureWithView target = make_target(WGPUTextureFormat_RGBA8Unorm);
    const Color clear{0, 0, 0, 1};

    // Nothing drawn: nothing bound or drawn, the target keeps its clear colour.
    chrome.begin_frame(1);
    // With nothing pushed, nothing is uploaded and the target keeps its clear colour.
    std::vector<uint8_t> rgba = draw(chrome, target, clear);
    EXPECT_EQ(chrome.last_instance_upload(), 0u);
    expect_near(at(rgba, 3, 3), {0, 0, 0, 255}, "empty frame");

    // Pushes count - 1 blue 1-pixel quads stacked at the origin, then one white quad at (last_x,
    // 4), which is the only quad that can differ between frames.
    auto frame = [&](int count, float last_x) {
        chrome.begin_frame(1);
        for (int i = 0; i + 1 < count; ++i) chrome.rect(0, 0, 1, 1, Color{0, 0, 1, 1});
        chrome.rect(last_x, 4, 1, 1, Color{1, 1, 1, 1});
        return draw(chrome, target, clear);
    };
    // 257 quads do not fit in 256, so the buffer grows to the next power of two, 512, and all 257
    // instances are written.
    rgba = frame(257, 2);
    EXPECT_EQ(chrome.instance_capacity(), 512u);
    EXPECT_EQ(chrome.last_instance_upload(), 257u * kInstanceBytes);
    expect_near(at(rgba, 2, 4), {255, 255, 255, 255}, "the 257th quad is drawn");

    // The instances match the previous frame byte for byte, so nothing is written and the buffer
    // still holds them.
    rgba = frame(257, 2);
    EXPECT_EQ(chrome.last_instance_upload(), 0u) << "an identical frame uploads nothing";
    expect_near(at(rgba, 2, 4), {255, 255, 255, 255}, "the identical frame draws the same");

    // Fewer instances: the buffer stays, and only the changed last quad is written.
    rgba = frame(100, 6);
    EXPECT_EQ(chrome.instance_capacity(), 512u);
    EXPECT_EQ(chrome.last_instance_upload(), 1u * kInstanceBytes);
    expect_near(at(rgba, 6, 4), {255, 255, 255, 255}, "the moved quad");
    // (2, 4) is black again because only 100 instances are drawn, not the 257 left over in the
    // buffer.
    expect_near(at(rgba, 2, 4), {0, 0, 0, 255}, "where it was");
}

}  // namespace
}  // namespace orvane
