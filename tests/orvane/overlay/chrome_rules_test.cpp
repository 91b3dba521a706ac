// The chrome renderer's rules without a device: how quads batch, how rectangles snap to pixels, which
// instance spans an upload writes, how buffers grow, and how blends fall back and state changes are
// issued when a frame is recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "orvane/overlay/chrome.h"

namespace orvane {
namespace {

// Builds a filled white 10×10 quad at (x, 0) with no border, full opacity and scale 1; integer x
// values land on whole pixels, so each call gives a distinct rect[0] that the batching and upload
// tests can tell apart.
Instance quad(float x, float alpha = 1) {
    return *rect_instance(x, 0, 10, 10, Color{1, 1, 1, alpha}, 0, 1, 1);
}

// Traced: quads 0 and 1 share no image and Normal, giving [0,2); 2 and 3 share image 3, giving
// [2,4); quad 4 keeps image 3 but changes blend, so it opens [4,5); quads 5 and 6 each differ from
// the batch before them. Batch 3 has the same key as batch 0 yet stays separate, because only the
// last batch is extended.
TEST(ChromeBatching, MergesOnlyConsecutiveQuadsOfOneImageAndBlend) {
    std::vector<Instance> instances;
    std::vector<DrawBatch> batches;
    push_instance(instances, batches, quad(0), Blend::Normal, std::nullopt);
    push_instance(instances, batches, quad(1), Blend::Normal, std::nullopt);
    push_instance(instances, batches, quad(2), Blend::Normal, 3u);
    push_instance(instances, batches, quad(3), Blend::Normal, 3u);
    push_instance(instances, batches, quad(4), Blend::Exclusion, 3u);
    push_instance(instances, batches, quad(5), Blend::Normal, std::nullopt);
    push_instance(instances, batches, quad(6), Blend::Normal, 4u);

    ASSERT_EQ(instances.size(), 7u);
    // start is inclusive and end exclusive, so consecutive batches meet with no gap.
    struct Expected {
        std::optional<uint32_t> image;
        uint32_t start, end;
        Blend blend;
    };
    const Expected expected[] = {
        {std::nullopt, 0, 2, Blend::Normal}, {3u, 2, 4, Blend::Normal},           {3u, 4, 5, Blend::Exclusion},
        {std::nullopt, 5, 6, Blend::Normal}, {4u, 6, 7, Blend::Normal},
    };
    ASSERT_EQ(batches.size(), std::size(expected));
    for (size_t i = 0; i < batches.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(batches[i].image, expected[i].image);
        EXPECT_EQ(batches[i].start, expected[i].start);
        EXPECT_EQ(batches[i].end, expected[i].end);
        EXPECT_EQ(batches[i].blend, expected[i].blend);
    }
}

// A filled rectangle has each edge rounded; rect holds left, top, width and height. "edges snap":
// left round(0.4)=0, right round(1.6)=2, width 2; top round(0.6)=1, bottom round(1.8)=2, height 1.
// "scale applies before snapping": left 2.6→3, right 4.6·2=9.2→9, width 6. "tiny filled" would
// round to zero width yet expects 1, so a filled rect keeps at least one pixel.
TEST(ChromeRect, SnapsFilledRectanglesToWholePixelsAndKeepsOutlinesExact) {
    struct Case {
        const char* name;
        float x, y, width, height, border, scale;
        std::array<float, 4> rect;
        float shape_border;
    };
    const Case cases[] = {
        {"tiny filled still covers a pixel", 0.2f, 0.2f, 0.2f, 0.2f, 0, 1, {0, 0, 1, 1}, 0},
        {"halves round away from zero", 0.5f, 1.5f, 2, 2, 0, 1, {1, 2, 2, 2}, 0},
        {"edges snap, not the size", 0.4f, 0.6f, 1.2f, 1.2f, 0, 1, {0, 1, 2, 1}, 0},
        {"scale applies before snapping", 1.3f, 2, 3.3f, 1, 0, 2, {3, 4, 6, 2}, 0},
        {"negative origin", -2.5f, -0.2f, 1, 1, 0, 1, {-3, 0, 1, 1}, 0},
        {"outline is not snapped", 0.2f, 0.2f, 0.2f, 0.2f, 1, 1, {0.2f, 0.2f, 0.2f, 0.2f}, 1},
        {"outline scales its border", 1.25f, 0.5f, 3, 2, 1.5f, 2, {2.5f, 1, 6, 4}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Instance> instance =
            rect_instance(c.x, c.y, c.width, c.height, Color{0.1f, 0.2f, 0.3f, 0.5f}, c.border, 0.5f, c.scale);
        ASSERT_TRUE(instance);
        for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(instance->rect[i], c.rect[i]) << "rect component " << i;
        // Opacity scales only the alpha, 0.5 × 0.5 = 0.25; red, green and blue stay as given.
        EXPECT_EQ(instance->color, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.25f}));
        EXPECT_EQ(instance->data, (std::array<uint32_t, 4>{KIND_RECT, 0, 0, 0}));
        // The second shape component carries the border after scaling (1.5 × 2 = 3 in the last
        // case), and 0 for filled rectangles.
        EXPECT_EQ(instance->shape, (std::array<float, 4>{0, c.shape_border, 0, 0}));
        EXPECT_EQ(instance->uv, (std::array<float, 4>{}));
    }
}

// Each case expects rect_instance to return no value: zero or negative size, NaN width, zero or
// NaN alpha, or zero or negative opacity.
TEST(ChromeRect, InvisibleRectanglesAreNotEmitted) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float width, height, alpha, opacity;
    };
    const Case cases[] = {
        {"zero alpha", 4, 4, 0, 1},        {"zero opacity", 4, 4, 1, 0}, {"negative opacity", 4, 4, 1, -1},
        {"NaN alpha", 4, 4, nan, 1},       {"zero width", 0, 4, 1, 1},   {"negative height", 4, -1, 1, 1},
        {"NaN width", nan, 4, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(rect_instance(0, 0, c.width, c.height, Color{1, 1, 1, c.alpha}, 0, c.opacity, 1));
    }
}

TEST(ChromeUpload, WritesOnlyTheChangedSpan) {
    std::vector<Instance> base;
    for (int i = 0; i < 8; ++i) base.push_back(quad(static_cast<float>(i)));
    // Copies the base frame and changes only the red of each listed instance, leaving positions
    // and count alone.
    auto changed = [&](std::initializer_list<size_t> at) {
        std::vector<Instance> list = base;
        for (size_t i : at) list[i].color[0] = 0.5f;
        return list;
    };
    // Taking const vector references lets the tests pass {} as an empty frame.
    auto span = [](const std::vector<Instance>& before, const std::vector<Instance>& after) {
        return changed_span(before, after);
    };

    EXPECT_FALSE(span(base, base)) << "identical frames upload nothing";
    EXPECT_FALSE(span({}, {}));

    std::optional<UploadSpan> one = span(base, changed({5}));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->first, 5u);
    EXPECT_EQ(one->count, 1u);

    // Changes at 2 and 6 give one span of 6 − 2 + 1 = 5, so the unchanged 3 to 5 are rewritten as
    // part of it.
    std::optional<UploadSpan> between = span(base, changed({2, 6}));
    ASSERT_TRUE(between);
    EXPECT_EQ(between->first, 2u);
    EXPECT_EQ(between->count, 5u);

    // A different count writes from the first change to the new end.
    std::vector<Instance> longer = base;
    longer.push_back(quad(20));
    // Only one quad appended: the first difference is the new index 8, and the count is 9 − 8 = 1.
    std::optional<UploadSpan> appended = span(base, longer);
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->first, 8u);
    EXPECT_EQ(appended->count, 1u);

    // Instance 3 changed and the frame cut to 6: count 6 − 3 = 3, ending at the new size rather
    // than the old 8.
    std::vector<Instance> shorter = changed({3});
    shorter.resize(6);
    std::optional<UploadSpan> shrunk = span(base, shorter);
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(shrunk->first, 3u);
    EXPECT_EQ(shrunk->count, 3u);

    // Dropping trailing instances while the kept ones match needs no span; only the count shrinks.
    std::vector<Instance> prefix(base.begin(), base.begin() + 4);
    EXPECT_FALSE(span(base, prefix)) << "a shorter unchanged prefix needs no write";

    // From an empty previous frame every instance is new: first 0, count 8.
    std::optional<UploadSpan> fresh = span({}, base);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->first, 0u);
    EXPECT_EQ(fresh->count, 8u);
}

// Float fields compare as floats, so signed zeros match and NaN never equals itself, while data
// words must match exactly.
TEST(ChromeUpload, ComparesFloatsAsFloatsAndWordsBitwise) {
    Instance a = quad(1);
    Instance b = a;
    a.shape[2] = 0.0f;
    b.shape[2] = -0.0f;
    EXPECT_TRUE(same_instance(a, b)) << "-0 equals +0";

    Instance nan = quad(1);
    nan.uv[3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(same_instance(nan, nan)) << "a NaN always counts as a change";

    Instance word = quad(1);
    word.data[2] = 7;
    EXPECT_FALSE(same_instance(quad(1), word));
}

// Capacity doubles from the current value until it covers the need: 256 for 1025 goes 512, 1024,
// 2048 since 1024 < 1025. A need at or below the current capacity returns it unchanged, as 512 for
// 3 shows.
TEST(ChromeUpload, CapacityGrowsToPowersOfTwoAndNeverShrinks) {
    EXPECT_EQ(grown_capacity(256, 257), 512u);
    EXPECT_EQ(grown_capacity(256, 256), 256u);
    EXPECT_EQ(grown_capacity(512, 3), 512u);
    EXPECT_EQ(grown_capacity(256, 1025), 2048u);
    EXPECT_EQ(grown_capacity(16384, 16385), 32768u);
}

// Difference resolves to Exclusion without a backdrop and to itself with one, an out-of-range
// value to Normal; two fallbacks on one resolver print a single warning.
TEST(ChromeBlend, DifferenceWithoutBackdropWarnsOnceAndDrawsExclusion) {
    BlendResolver resolver;
    // Capturing stderr around all six calls lets the test require the whole output to be exactly
    // one line.
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolver.resolve(Blend::Difference, false), Blend::Exclusion);
    EXPECT_EQ(resolver.resolve(Blend::Normal, false), Blend::Normal);
    EXPECT_EQ(resolver.resolve(Blend::Difference, false), Blend::Exclusion);
    EXPECT_EQ(resolver.resolve(Blend::Difference, true), Blend::Difference);
    EXPECT_EQ(resolver.resolve(Blend::Exclusion, true), Blend::Exclusion);
    EXPECT_EQ(resolver.resolve(static_cast<Blend>(9), false), Blend::Normal);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed,
              "[orvane-native] Blend::Difference needs overlay.set_backdrop(\u2026): drawing Blend::Exclusion until "
              "it has one\n");

    // A renderer made again (after a device loss) may say it once more.
    BlendResolver rebuilt;
    testing::internal::CaptureStderr();
    rebuilt.resolve(Blend::Difference, false);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

// Collects the steps walk_batches reports, using a fresh resolver each call so earlier warnings
// don't carry over, and discards stderr so fallback warnings stay out of test output.
std::vector<RecordStep> walk(const std::vector<DrawBatch>& batches, bool has_backdrop,
                             const std::vector<uint32_t>& ready_images) {
    BlendResolver resolver;
    std::vector<RecordStep> steps;
    // An image counts as uploaded only when its index is in ready_images.
    auto ready = [&](uint32_t index) {
        return std::find(ready_images.begin(), ready_images.end(), index) != ready_images.end();
    };
    testing::internal::CaptureStderr();
    walk_batches(batches, has_backdrop, resolver, ready, [&](const RecordStep& step) { steps.push_back(step); });
    testing::internal::GetCapturedStderr();
    return steps;
}

using Kind = RecordStep::Kind;

// Seven steps: one Pipeline for Normal since no batch changes blend, then for each batch an Image
// step, as the binding goes 1 → blank → 2, followed by its Draw; the last Draw carries [2,4).
TEST(ChromeRecord, ChangesPipelineAndImageOnlyWhereTheyChange) {
    // image 1, a plain rectangle, image 2, all normal: the pipeline is set once, the image goes
    // image -> blank -> image.
    const std::vector<DrawBatch> batches = {
        {.image = 1u, .end = 1, .start = 0, .blend = Blend::Normal},
        {.image = std::nullopt, .end = 2, .start = 1, .blend = Blend::Normal},
        {.image = 2u, .end = 4, .start = 2, .blend = Blend::Normal},
    };
    const std::vector<RecordStep> steps = walk(batches, false, {1, 2});
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps[0].kind, Kind::Pipeline);
    EXPECT_EQ(steps[0].blend, Blend::Normal);
    EXPECT_EQ(steps[1].kind, Kind::Image);
    EXPECT_EQ(steps[1].image, 1u);
    EXPECT_EQ(steps[2].kind, Kind::Draw);
    EXPECT_EQ(steps[3].kind, Kind::Image);
    EXPECT_EQ(steps[3].image, std::nullopt);
    EXPECT_EQ(steps[4].kind, Kind::Draw);
    EXPECT_EQ(steps[5].kind, Kind::Image);
    EXPECT_EQ(steps[5].image, 2u);
    EXPECT_EQ(steps[6].kind, Kind::Draw);
    EXPECT_EQ(steps[6].start, 2u);
    EXPECT_EQ(steps[6].end, 4u);
}

// Without a backdrop the first Difference resolves to Exclusion, the same as the second batch, so
// only two Pipeline steps appear. Image 5 isn't ready, so the last batch reuses the blank binding
// and only the first batch emits an Image step.
TEST(ChromeRecord, DifferenceFallsBackAndANormalBatchSwitchesBack) {
    const std::vector<DrawBatch> batches = {
        {.end = 1, .start = 0, .blend = Blend::Difference},
        {.end = 2, .start = 1, .blend = Blend::Exclusion},
        {.end = 3, .start = 2, .blend = Blend::Normal},
        {.image = 5u, .end = 4, .start = 3, .blend = Blend::Normal},
    };
    std::vector<Blend> pipelines;
    std::vector<std::optional<uint32_t>> images;
    for (const RecordStep& step : walk(batches, false, {})) {
        if (step.kind == Kind::Pipeline) pipelines.push_back(step.blend);
        if (step.kind == Kind::Image) images.push_back(step.image);
    }
    // The fallen-back difference and the exclusion share a pipeline; an image without an uploaded
    // texture stays on the blank one, so the image binding is made once.
    EXPECT_EQ(pipelines, (std::vector<Blend>{Blend::Exclusion, Blend::Normal}));
    EXPECT_EQ(images, (std::vector<std::optional<uint32_t>>{std::nullopt}));

    // With a backdrop Difference stays itself, so all three blends differ and each gets a Pipeline
    // step.
    std::vector<Blend> with_backdrop;
    for (const RecordStep& step : walk(batches, true, {})) {
        if (step.kind == Kind::Pipeline) with_backdrop.push_back(step.blend);
    }
    EXPECT_EQ(with_backdrop, (std::vector<Blend>{Blend::Difference, Blend::Exclusion, Blend::Normal}));
}

// With no batches not even the first pipeline or blank binding is recorded.
TEST(ChromeRecord, NoBatchesRecordNothing) { EXPECT_TRUE(walk({}, false, {}).empty()); }

}  // namespace
}  // namespace orvane
