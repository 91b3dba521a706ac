// The post chain: its blocks and slot choice on the CPU, then on the real device at 16 x 12 the
// targets and bind groups, the temporal pass, the wipe composite, and the whole chain through the
// final pass against CPU mirrors of the shaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/app/app.h"
#include "orvane/gpu/context.h"
#include "src/gpu/post/post_chain.h"
#include "orvane/overlay/overlay.h"
#include "squelm/gpu/post/post_fixture.h"
#include "src/scene/scene_state.h"
#include "support/gpu.h"
#include "support/offscreen_output.h"

namespace squelm {
namespace {

using testing::Rgb;

// ---- CPU ------------------------------------------------------------------------------------------

// The grade itself is judged by the pictures (the final pass below and the scene references); here,
// which rows move: the grain seed with time, the resolution row with the target size, nothing else.
TEST(PostBlocks, OnlyTheGrainSeedFollowsTimeAndOnlyTheResolutionFollowsSize) {
    // Each call starts from a default Post, so two results differ only where fill_post writes from
    // its arguments.
    auto filled = [](double elapsed, uint32_t width, uint32_t height) {
        Post post;
        fill_post(post, elapsed, width, height);
        return post;
    };
    const Post base = filled(12.25, 320, 200);
    // lens.z carries the elapsed time as a float. 12.25 and 30.5 are exact in float, so EXPECT_EQ
    // compares exactly.
    EXPECT_EQ(base.lens.z, 12.25f);
    // The resolution row is width, height, 1/height and 0, for example 320, 200, 0.005, 0.
    EXPECT_EQ(base.resolution, (Vec4{320, 200, 1.0f / 200, 0}));

    const Post later = filled(30.5, 320, 200);
    EXPECT_EQ(later.lens.z, 30.5f);
    Post later_at_base_time = later;
    later_at_base_time.lens.z = base.lens.z;
    // Once the seed is set back to base's, the later block must equal base byte for byte.
    EXPECT_EQ(std::memcmp(&later_at_base_time, &base, sizeof(Post)), 0) << "only the seed moves with time";

    // Each size with the resolution row it must produce.
    const struct {
        std::array<uint32_t, 2> size;
        Vec4 resolution;
    } sizes[] = {
        {{640, 100}, {640, 100, 1.0f / 100, 0}},
        {{1, 1}, {1, 1, 1, 0}},
        {{0, 0}, {1, 1, 1, 0}},  // an empty target still divides by a whole pixel
    };
    // The {0, 0} case is treated as 1×1, so the row is {1, 1, 1, 0} and no division by zero
    // occurs.
    for (const auto& c : sizes) {
        Post resized = filled(12.25, c.size[0], c.size[1]);
        EXPECT_EQ(resized.resolution, c.resolution) << c.size[0] << "x" << c.size[1];
        // Restoring base's resolution row must leave the whole block byte-equal to base.
        resized.resolution = base.resolution;
        EXPECT_EQ(std::memcmp(&resized, &base, sizeof(Post)), 0) << "only the resolution row follows the size";
    }

    // The wipe block carries the amount and nothing that depends on it.
    for (float amount : {0.0f, 0.25f, 1.0f}) {
        // wipe.x is the amount. After zeroing it, the other three components must equal those
        // built for 0.5, so they cannot depend on the amount.
        Vec4 wipe = wipe_block(amount);
        EXPECT_EQ(wipe.x, amount);
        wipe.x = 0;
        EXPECT_EQ(wipe, (Vec4{0, wipe_block(0.5f).y, wipe_block(0.5f).z, wipe_block(0.5f).w}));
    }
}

TEST(PostBlocks, WipeAmountDropsToZeroOnceTheNextSceneIsIn) {
    SceneState state;
    PostBlocks blocks;  // values only
    state.elapsed = 3.5;
    // Pairs of transition and expected wipe amount. The amount follows the transition below 1 and
    // drops to 0 at exactly 1.0.
    const std::pair<double, float> cases[] = {{0.0, 0.0f}, {0.4, 0.4f}, {0.999, 0.999f}, {1.0, 0.0f}};
    for (auto [transition, amount] : cases) {
        state.transition = transition;
        // Each call refreshes both blocks from the state and the 64×48 size. The post block is
        // checked after the loop with the last call's values.
        update_post_blocks(blocks, state, {64, 48});
        EXPECT_FLOAT_EQ(blocks.wipe.value().x, amount) << "transition " << transition;
    }
    // The elapsed time of 3.5 lands in lens.z, and the size gives 64, 48, 1/48.
    EXPECT_EQ(blocks.post.value().lens.z, 3.5f);
    EXPECT_EQ(blocks.post.value().resolution, (Vec4{64, 48, 1.0f / 48, 0}));
}

TEST(PostBlocks, BloomLevelsHalveRoundingDownAndStopAtOnePixel) {
    struct Case {
        std::array<uint32_t, 2> size;
        std::array<std::array<uint32_t, 2>, 6> levels;
    };
    // Each level halves the one before with integer division, clamped to 1. For 1344×630: 315/2
    // floors to 157, 157/2 to 78, then 39, 19/2 to 9. For 16×12 the levels go 8×6, 4×3, 2×1 and
    // then stay 1×1.
    const Case cases[] = {
        {{1, 1}, {{{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}}},
        {{16, 12}, {{{8, 6}, {4, 3}, {2, 1}, {1, 1}, {1, 1}, {1, 1}}}},
        {{1344, 630}, {{{672, 315}, {336, 157}, {168, 78}, {84, 39}, {42, 19}, {21, 9}}}},
        {{0, 0}, {{{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}}},
    };
    for (const Case& c : cases) {
        // Level 0 is the target size itself, raised to at least 1 on each axis, so {0, 0} gives
        // {1, 1}.
        const std::array<uint32_t, 2> level0 = {std::max(c.size[0], 1u), std::max(c.size[1], 1u)};
        EXPECT_EQ(bloom_level_size(c.size, 0), level0);
        for (uint32_t k = 1; k <= 6; ++k) {
            EXPECT_EQ(bloom_level_size(c.size, k), c.levels[k - 1]) << c.size[0] << "x" << c.size[1] << " level " << k;
        }
    }
}

TEST(PostSlots, OutgoingFollowsTheShownSceneAndIncomingFallsBackToIt) {
    struct Case {
        const char* name;
        // nullopt marks an empty slot: has_scene is false and scene is left at 0.
        std::array<std::optional<uint32_t>, 2> held;  // scene per slot
        uint32_t current, next;
        double transition;
        CompositeSlots expected;
    };
    // The outgoing slot is the one holding the shown scene, which becomes next_scene once
    // transition reaches 1, as in "wipe complete". The incoming slot holds next_scene, or else
    // falls back to the outgoing slot. In the last case, scene 3 is only in slot 1 and scene 4 is
    // nowhere, so both are 1.
    const Case cases[] = {
        {"at rest, next not held", {3, std::nullopt}, 3, 4, 0.0, {0, 0}},
        {"mid wipe", {3, 4}, 3, 4, 0.5, {0, 1}},
        {"mid wipe, slots swapped", {4, 3}, 3, 4, 0.5, {1, 0}},
        {"wipe complete", {3, 4}, 3, 4, 1.0, {1, 1}},
        {"current in slot 1 only", {7, 3}, 3, 4, 0.0, {1, 1}},
    };
    for (const Case& c : cases) {
        SceneState state;
        for (size_t s = 0; s < 2; ++s) {
            state.slots[s].has_scene = c.held[s].has_value();
            state.slots[s].scene = c.held[s].value_or(0);
        }
        state.current_scene = c.current;
        state.next_scene = c.next;
        state.transition = c.transition;
        const CompositeSlots got = composite_slots(state);
        EXPECT_EQ(got.outgoing, c.expected.outgoing) << c.name;
        EXPECT_EQ(got.incoming, c.expected.incoming) << c.name;
    }
}

// ---- GPU ------------------------------------------------------------------------------------------

constexpr std::array<uint32_t, 2> kSize = {16, 12};

// Builds the pipelines and a float copy pass once per suite on the shared device. Each test gets a
// fresh SceneState, PostBlocks and PostTargets built at kSize.
class PostChainTest : public test_support::GpuTest {
protected:
    static void SetUpTestSuite() {
        orvane::GpuContext* shared = test_support::shared_gpu();
        if (shared == nullptr) return;
        // The copy pass renders into RGBA32Float, so read() can return exact float texels of any
        // view it is given.
        pipelines_ = std::make_unique<PostPipelines>(create_post_pipelines(*shared));
        copy_ = std::make_unique<orvane::Pass>(testing::make_test_pass(
            *shared, "post-test/copy", testing::kCopyFragment, testing::kCopyBindings, WGPUTextureFormat_RGBA32Float));
    }
    static void TearDownTestSuite() {
        copy_.reset();
        pipelines_.reset();
    }

    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        // Slot buffers and post blocks must exist before post_buffers gathers them for the bind
        // groups build_post_targets creates.
        create_slot_buffers(state_, gpu().device.get());
        blocks_ = create_post_blocks(gpu().device.get());
        // Fatal on false, because the targets start unbuilt and every test needs them.
        ASSERT_TRUE(build_post_targets(targets_, gpu(), *pipelines_, kSize, kSize, post_buffers(state_, blocks_)));
    }

    const PostPipelines& pipelines() { return *pipelines_; }

    std::vector<float> read(WGPUTextureView view, std::array<uint32_t, 2> size = kSize) {
        // Returns four floats per texel, rows top to bottom, as the indexing in the tests assumes.
        return testing::read_float_texture(gpu(), *copy_, view, size[0], size[1]);
    }

    // Slot `slot` holds `color` in history `history`, which it wrote last.
    void give_history(uint32_t slot, uint32_t history, WGPUColor color) {
        orvane::gpu::CommandEncoder encoder = testing::make_encoder(gpu());
        test_support::clear_pass(encoder.get(), targets_.slots[slot].history[history].view.get(), color);
        testing::submit(gpu(), std::move(encoder));
        state_.slots[slot].history_written = true;
        state_.slots[slot].last_history = history;
    }

    static std::unique_ptr<PostPipelines> pipelines_;
    static std::unique_ptr<orvane::Pass> copy_;

    SceneState state_;
    PostBlocks blocks_;
    PostTargets targets_;
};

std::unique_ptr<PostPipelines> PostChainTest::pipelines_;
std::unique_ptr<orvane::Pass> PostChainTest::copy_;

TEST_F(PostChainTest, PipelinesReadTheBindingsTheyNeed) {
    // Only the downsample leaves a declared binding unread.
    struct Expectation {
        const orvane::Pass* pass;
        std::vector<std::string> unused;
    };
    const Expectation expectations[] = {
        {&pipelines().temporal, {}},        {&pipelines().composite, {}},
        {&pipelines().bloom_prefilter, {}}, {&pipelines().bloom_downsample, {"post"}},
        {&pipelines().bloom_upsample, {}},  {&pipelines().final_pass, {}},
    };
    for (const Expectation& e : expectations) {
        ASSERT_TRUE(e.pass->pipeline) << e.pass->label;
        std::vector<std::string> unused;
        // used_bindings(0) reports, for each binding of group 0, whether the pipeline's shader
        // reads it.
        for (const orvane::UsedBinding& binding : e.pass->used_bindings(0)) {
            if (!binding.used) unused.push_back(binding.name);
        }
        EXPECT_EQ(unused, e.unused) << e.pass->label;
    }
}

TEST_F(PostChainTest, TargetsAndGroupsAreBuiltOncePerSize) {
    for (const SlotTargets& slot : targets_.slots) {
        // Every per-slot texture (colour, depth and both histories) must have a view and be built
        // at kSize.
        for (const orvane::TextureWithView* t : {&slot.color, &slot.depth, &slot.history[0], &slot.history[1]}) {
            EXPECT_TRUE(t->view);
            EXPECT_EQ((std::array{t->width, t->height}), kSize);
        }
        EXPECT_EQ(wgpuTextureGetFormat(slot.depth.texture.get()), WGPUTextureFormat_Depth32Float);
        EXPECT_TRUE(slot.temporal_groups[0] && slot.temporal_groups[1]);
    }
    // The downsample chain has six targets at levels 1..6. The upsample chain below has five, at
    // levels 1..5.
    for (uint32_t k = 1; k <= 6; ++k) {
        EXPECT_EQ((std::array{targets_.bloom_down[k - 1].width, targets_.bloom_down[k - 1].height}),
                  bloom_level_size(kSize, k));
    }
    for (uint32_t k = 1; k <= 5; ++k) {
        EXPECT_EQ((std::array{targets_.bloom_up[k - 1].width, targets_.bloom_up[k - 1].height}),
                  bloom_level_size(kSize, k));
    }
    for (size_t i = 0; i < targets_.composite_groups.size(); ++i) EXPECT_TRUE(targets_.composite_groups[i]) << i;
    // The number of composite bind groups is fixed at 16 for this size.
    EXPECT_EQ(targets_.composite_groups.size(), 16u);

    // Prefilter into down 1, down 2..6, then up 5..1.
    ASSERT_EQ(targets_.bloom_steps.size(), 11u);
    // Step 0 is the prefilter into down[0]. Steps 1..5 downsample into down[i]. Steps 6..10
    // upsample into up[10 − i], so step 6 writes up[4] (level 5) and step 10 writes up[0] (level
    // 1).
    for (size_t i = 0; i < 11; ++i) {
        const BloomStep& step = targets_.bloom_steps[i];
        EXPECT_TRUE(step.group) << i;
        if (i == 0) {
            EXPECT_EQ(step.kind, BloomKind::prefilter);
            EXPECT_EQ(step.target, targets_.bloom_down[0].view.get());
        } else if (i <= 5) {
            EXPECT_EQ(step.kind, BloomKind::downsample) << i;
            EXPECT_EQ(step.target, targets_.bloom_down[i].view.get()) << i;
        } else {
            EXPECT_EQ(step.kind, BloomKind::upsample) << i;
            EXPECT_EQ(step.target, targets_.bloom_up[10 - i].view.get()) << i;
        }
    }
    EXPECT_TRUE(targets_.final_group);

    const PostBuffers buffers = post_buffers(state_, blocks_);
    WGPUTextureView composite = targets_.composite.view.get();
    // With unchanged sizes the build returns false and keeps its textures, checked by the
    // composite view handle staying the same.
    EXPECT_FALSE(build_post_targets(targets_, gpu(), pipelines(), kSize, kSize, buffers));
    EXPECT_EQ(targets_.composite.view.get(), composite);
    // Changing the second size alone rebuilds. Then a 1×1 first size gives a 1×1 composite and
    // clamps bloom level 6 to 1×1.
    EXPECT_TRUE(build_post_targets(targets_, gpu(), pipelines(), kSize, {20, 12}, buffers));
    EXPECT_TRUE(build_post_targets(targets_, gpu(), pipelines(), {1, 1}, {20, 12}, buffers));
    EXPECT_EQ((std::array{targets_.bloom_down[5].width, targets_.bloom_down[5].height}), (std::array{1u, 1u}));
    EXPECT_EQ((std::array{targets_.composite.width, targets_.composite.height}), (std::array{1u, 1u}));
}

// ---- temporal ----

// Column-major; maps every point to clip (x, y, 0, 1).
Mat4 constant_clip(float x, float y) {
    // Only elements 12, 13 and 15 (the last column) are non-zero, so any input point lands at clip
    // (x, y, 0, 1). Because w is 1, that is also its NDC position.
    Mat4 m{};
    m.m[12] = x;
    m.m[13] = y;
    m.m[15] = 1;
    return m;
}

// Y = R/4 + G/2 + B/4, Co = (R − B)/2, Cg = −R/4 + G/2 − B/4. For example, (1, 0, 0) becomes
// (0.25, 0.5, −0.25).
Rgb ycocg(const Rgb& c) {
    return {0.25 * c[0] + 0.5 * c[1] + 0.25 * c[2], 0.5 * c[0] - 0.5 * c[2], -0.25 * c[0] + 0.5 * c[1] - 0.25 * c[2]};
}
// Inverse of ycocg: R = Y + Co − Cg, G = Y + Cg, B = Y − Co − Cg. Applied to (0.25, 0.5, −0.25)
// this gives back (1, 0, 0).
Rgb rgb(const Rgb& c) { return {c[0] + c[1] - c[2], c[0] + c[2], c[0] - c[1] - c[2]}; }
// Divides by 1 + luminance, so a colour of luminance 3 is scaled by 1/4 to a luminance of 0.75.
Rgb compress(const Rgb& c) {
    const double l = 1 + testing::luminance(c);
    return {c[0] / l, c[1] / l, c[2] / l};
}
Rgb expand(const Rgb& c) {
    // Divides by 1 − luminance, so 0.75 is scaled by 4 back to 3. The 1e-4 floor keeps the divisor
    // positive at or past a luminance of 1, where the result can exceed kHalfMax.
    const double l = std::max(1 - testing::luminance(c), 1e-4);
    return {c[0] / l, c[1] / l, c[2] / l};
}

// rgba16float's largest finite value.
constexpr double kHalfMax = 65504;

// What the pass makes of a texel it reads: NaN as 0, within 0..kHalfMax.
Rgb finite_colour(const Rgb& c) {
    Rgb out;
    // NaN becomes 0, negative values and −infinity clamp to 0, and +infinity or anything above
    // clamps to kHalfMax.
    for (int k = 0; k < 3; ++k) out[k] = std::isnan(c[k]) ? 0.0 : std::clamp(c[k], 0.0, kHalfMax);
    return out;
}

struct TemporalPixel {
    // The expanded blend clamped to 0..kHalfMax.
    Rgb written;                  // what the pass stores
    Rgb unclamped;                // the blend expanded without the final clamp
    double compressed_luminance;  // of the blend, before expanding
};

// One pixel of the temporal pass: its 3 x 3 neighbourhood (centre at 4) and the history sample.
TemporalPixel temporal_pixel(const std::array<Rgb, 9>& neighbourhood, const Rgb& history, double weight) {
    // low and high start far outside any value, so the first texel sets both; sum and sum_sq
    // accumulate the per-channel moments.
    Rgb low{1e5, 1e5, 1e5}, high{-1e5, -1e5, -1e5}, sum{}, sum_sq{};
    for (const Rgb& texel : neighbourhood) {
        // Every texel is sanitised, compressed and moved into YCoCg before the box and moments are
        // taken, in the same order as for the history and centre.
        const Rgb c = ycocg(compress(finite_colour(texel)));
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], c[k]);
            high[k] = std::max(high[k], c[k]);
            sum[k] += c[k];
            sum_sq[k] += c[k] * c[k];
        }
    }
    const Rgb past_raw = ycocg(compress(finite_colour(history)));
    const Rgb centre = ycocg(compress(finite_colour(neighbourhood[4])));
    Rgb result;
    for (int k = 0; k < 3; ++k) {
        const double mean = sum[k] / 9;
        // The variance comes from the moments and is floored at 0, because rounding can make it
        // slightly negative.
        const double deviation = std::sqrt(std::max(sum_sq[k] / 9 - mean * mean, 0.0));
        // The history is clamped to the intersection of the min–max box and mean ± 1.25
        // deviations, channel by channel. Where the two do not overlap, std::clamp's precondition
        // lo ≤ hi is not met.
        const double past = std::clamp(past_raw[k], std::max(low[k], mean - 1.25 * deviation),
                                       std::min(high[k], mean + 1.25 * deviation));
        // Linear blend: a weight of 0 returns the centre and a weight of 1 the clipped history.
        result[k] = centre[k] + (past - centre[k]) * weight;
    }
    const Rgb blended = rgb(result);
    TemporalPixel pixel{
        .written = {}, .unclamped = expand(blended), .compressed_luminance = testing::luminance(blended)};
    // Only this clamp separates written from unclamped.
    for (int k = 0; k < 3; ++k) pixel.written[k] = std::clamp(pixel.unclamped[k], 0.0, kHalfMax);
    return pixel;
}

// The temporal pass over a whole kSize frame, for a history that is one colour everywhere and
// reprojects on screen.
std::vector<TemporalPixel> temporal_mirror_pixels(const std::vector<float>& current, const Rgb& history,
                                                  double weight) {
    const int w = static_cast<int>(kSize[0]);
    const int h = static_cast<int>(kSize[1]);
    auto at = [&](int x, int y) {
        // Coordinates are clamped to the frame, so border pixels repeat their edge texels in the
        // neighbourhood. Each texel is four floats, and alpha is ignored.
        const size_t i = (size_t(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)) * 4;
        return Rgb{current[i], current[i + 1], current[i + 2]};
    };
    std::vector<TemporalPixel> out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::array<Rgb, 9> neighbourhood;
            for (int dy = -1; dy <= 1; ++dy) {
                // Row-major 3×3 with the centre at index 4, the layout temporal_pixel expects.
                for (int dx = -1; dx <= 1; ++dx) neighbourhood[(dy + 1) * 3 + dx + 1] = at(x + dx, y + dy);
            }
            out.push_back(temporal_pixel(neighbourhood, history, weight));
        }
    }
    return out;
}

std::vector<float> temporal_mirror(const std::vector<float>& current, const Rgb& history, double weight) {
    std::vector<float> out;
    for (const TemporalPixel& pixel : temporal_mirror_pixels(current, history, weight)) {
        // Alpha is written as 1, matching four floats per texel in the device read back.
        out.insert(out.end(), {float(pixel.written[0]), float(pixel.written[1]), float(pixel.written[2]), 1.0f});
    }
    return out;
}

// Three columns that repeat: a neighbourhood so far apart in hue that a corner of its clipping box
// lies outside all of its colours (brighter, with negative channels), and a history that clips
// into that corner.
const std::array<Rgb, 3> kHarshColumns = {Rgb{0.5, 1000, 65504}, Rgb{1000, 100, 4}, Rgb{0.5, 100, 1000}};
const Rgb kHarshHistory = {0, 4, 1000};

TEST_F(PostChainTest, TemporalBlendsOnlyAValidHistoryThatReprojectsStrictlyInside) {
    struct Case {
        const char* name;
        float valid;    // blend.y
        Mat4 previous;  // previousViewProjection
        double weight;  // what the mirror expects
    };
    // Edge reprojections expect the history to be dropped (weight 0); one just inside the edges
    // keeps it at 0.88.
    const Case cases[] = {
        {"no valid history", 0, identity_matrix(), 0},
        {"valid history, same view", 1, identity_matrix(), 0.88},
        {"reprojects onto the left edge", 1, constant_clip(-1, 0), 0},
        {"reprojects onto the bottom edge", 1, constant_clip(0, -1), 0},
        {"reprojects just inside", 1, constant_clip(-0.999f, 0.999f), 0.88},
    };
    const Rgb history = {0.05, 4.0, 0.5};
    orvane::Pass pattern =
        testing::make_test_pass(gpu(), "post-test/pattern", testing::kPatternFragment, {}, kSceneColorFormat);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slot 1 is reset every case so record_temporal always starts from history index 0 with
        // nothing written.
        SceneSlot& slot = state_.slots[1];
        slot.history_index = 0;
        slot.history_written = slot.rendered = slot.history_valid = false;
        // The inverse matrix is identity, and the previous one is chosen by the case.
        // constant_clip sends every pixel's history lookup to one NDC point.
        slot.frame.value().inverseViewProjection = identity_matrix();
        slot.frame.value().previousViewProjection = c.previous;
        slot.frame.upload(gpu().queue.get());
        // blend.x carries kTemporalBlend, and blend.y marks whether the history is valid.
        slot.blend.value() = {kTemporalBlend, c.valid, 0, 0};

        const SlotTargets& t = targets_.slots[1];
        orvane::gpu::CommandEncoder encoder = testing::make_encoder(gpu());
        // The colour gets the pattern, depth is cleared to 1, and history[1] is filled with the
        // history colour. The temporal pass reads that history and writes history[0].
        pattern.run(encoder.get(), t.color.view.get(), nullptr, std::nullopt, nullptr);
        testing::clear_depth(encoder.get(), t.depth.view.get(), 1.0f);
        test_support::clear_pass(encoder.get(), t.history[1].view.get(), {history[0], history[1], history[2], 1});
        record_temporal(gpu(), encoder.get(), 1, slot, pipelines(), targets_, nullptr);
        testing::submit(gpu(), std::move(encoder));

        // With history_index starting at 0, the pass writes history[0], records it as last_history
        // and moves history_index on to 1.
        EXPECT_EQ(slot.history_index, 1u);
        EXPECT_EQ(slot.last_history, 0u);
        EXPECT_TRUE(slot.history_written && slot.rendered && slot.history_valid);

        const std::vector<float> current = read(t.color.view.get());
        const std::vector<float> written = read(t.history[0].view.get());
        const std::vector<float> expected = temporal_mirror(current, history, c.weight);
        int mismatches = 0;
        for (size_t i = 0; i < written.size(); ++i) {
            // Without the history the frame comes through up to the last bit of its half float
            // (render targets may round toward zero).
            const float tolerance =
                c.weight == 0 ? 1e-6f + 1e-3f * std::abs(expected[i]) : 2e-3f + 2e-3f * std::abs(expected[i]);
            // Every mismatch is counted, but only the first five are reported.
            if (std::abs(written[i] - expected[i]) > tolerance && ++mismatches <= 5) {
                ADD_FAILURE() << "texel " << i / 4 << " channel " << i % 4 << ": " << written[i] << " vs "
                              << expected[i];
            }
        }
        if (c.weight != 0) {
            // When the history is blended in, the output must differ from the frame somewhere.
            EXPECT_NE(written, current) << "the history left no trace";
        }
    }
}

// Ramps across and down: every pixel lies inside its neighbourhood's clipping box, and a history
// fetched a fraction of a pixel off-centre reads a different value.
constexpr std::string_view kRampFragment = R"(
@fragment
fn fs_ramp(in: FullscreenVertex) -> @location(0) vec4<f32> {
    let p = floor(in.position.xy);
    return vec4<f32>(p.x * 0.25, p.y * 0.25, 0.5, 1.0);
}
)";

// A still camera over two frames with different jitter offsets: the history is fetched at each
// pixel's own centre, so a history equal to the frame comes through as it was. Fetched off-centre,
// it would be re-filtered (a mix of neighbours) every frame.
TEST_F(PostChainTest, StillCameraFetchesTheHistoryAtThePixelCentres) {
    SceneSlot& slot = state_.slots[0];
    slot.history_index = 0;
    slot.history_written = slot.rendered = slot.history_valid = false;
    CameraState camera;
    // The second evaluation leaves its result in the frame block. The assertion ensures a non-zero
    // jitter, without which centred and off-centre fetches could not be told apart.
    evaluate(camera, kPalettes[0], 0.0, 3.0, {}, 0, kSize[0], kSize[1], slot.frame.value());
    evaluate(camera, kPalettes[0], 0.0, 3.0, {}, 1, kSize[0], kSize[1], slot.frame.value());
    ASSERT_NE(slot.frame.value().jitter.x, 0.0f);
    slot.frame.upload(gpu().queue.get());
    slot.blend.value() = {kTemporalBlend, 1, 0, 0};

    orvane::Pass ramp = testing::make_test_pass(gpu(), "post-test/ramp", kRampFragment, {}, kSceneColorFormat);
    const SlotTargets& t = targets_.slots[0];
    orvane::gpu::CommandEncoder encoder = testing::make_encoder(gpu());
    // The same ramp goes into the colour and into history[1], so the history equals the frame
    // exactly.
    ramp.run(encoder.get(), t.color.view.get(), nullptr, std::nullopt, nullptr);
    ramp.run(encoder.get(), t.history[1].view.get(), nullptr, std::nullopt, nullptr);
    testing::clear_depth(encoder.get(), t.depth.view.get(), 0.97f);
    record_temporal(gpu(), encoder.get(), 0, slot, pipelines(), targets_, nullptr);
    testing::submit(gpu(), std::move(encoder));

    const std::vector<float> current = read(t.color.view.get());
    const std::vector<float> written = read(t.history[0].view.get());
    int mismatches = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        // history[0] must equal the frame texel for texel within 2e-3 absolute plus 2e-3 relative.
        if (std::abs(written[i] - current[i]) > 2e-3f + 2e-3f * std::abs(current[i]) && ++mismatches <= 5) {
            ADD_FAILURE() << "texel " << i / 4 << " channel " << i % 4 << ": " << written[i] << " vs " << current[i];
        }
    }
}

// The ramp as the blob pass marches a quarter of it into a half-size target: texel (i, j) holds the
// ramp at scene pixel (2i, 2j) + `phase`.
std::string marched_ramp_fragment(std::array<uint32_t, 2> phase) {
    // The phase is spliced in as a WGSL constant, with ".0" appended to make the integer a float
    // literal: phase {1, 0} gives vec2<f32>(1.0, 0.0).
    return "const kPhase = vec2<f32>(" + std::to_string(phase[0]) + ".0, " + std::to_string(phase[1]) + ".0);\n" +
           R"(
@fragment
fn fs_marched_ramp(in: FullscreenVertex) -> @location(0) vec4<f32> {
    let p = floor(in.position.xy) * 2.0 + kPhase;
    return vec4<f32>(p.x * 0.25, p.y * 0.25, 0.5, 1.0);
}
)";
}

// A quarter of the pixels marched, a still camera: a marched pixel blends its sample in, the others
// carry their history over, or without one are filled from the marched samples around them. On a
// ramp every way gives the ramp back (the history equals the frame, the filling is linear), as long
// as each pixel finds its own sample and its own history texel. Pixels on the border are left out:
// without a history they can only repeat the nearest sample.
TEST_F(PostChainTest, AMarchedQuarterIsRebuiltInPlace) {
    // Half of kSize per axis, 8×6, the size of the marched colour a quarter layout fills.
    const std::array<uint32_t, 2> march_size = {kSize[0] / 2, kSize[1] / 2};
    // Rebuilt with the march size as an extra argument, so the temporal pass reads the colour at
    // that size.
    ASSERT_TRUE(build_post_targets(targets_, gpu(), pipelines(), kSize, kSize, post_buffers(state_, blocks_),
                                   march_size));
    orvane::Pass ramp = testing::make_test_pass(gpu(), "post-test/ramp", kRampFragment, {}, kSceneColorFormat);
    for (const bool valid : {true, false}) {
        for (uint64_t index = 0; index < 4; ++index) {
            // The frame before is evaluated with the layout of index + 3, and then the current
            // frame with the layout of index.
            const MarchLayout previous = march_layout(MarchFraction::quarter, index + 3, kSize);
            const MarchLayout layout = march_layout(MarchFraction::quarter, index, kSize);
            SCOPED_TRACE(std::string(valid ? "with" : "without") + " a history, phase " +
                         std::to_string(layout.phase[0]) + "," + std::to_string(layout.phase[1]));
            SceneSlot& slot = state_.slots[1];
            slot.history_index = 0;
            CameraState camera;
            evaluate(camera, kPalettes[0], 0.0, 3.0, {}, index + 3, kSize[0], kSize[1], slot.frame.value(), previous);
            evaluate(camera, kPalettes[0], 0.0, 3.0, {}, index, kSize[0], kSize[1], slot.frame.value(), layout);
            slot.frame.upload(gpu().queue.get());
            // blend.z and blend.w carry the phase, so the pass knows which pixels the marched
            // texels stand for.
            slot.blend.value() = {kTemporalBlend, valid ? 1.0f : 0.0f, float(layout.phase[0]), float(layout.phase[1])};

            orvane::Pass marched = testing::make_test_pass(gpu(), "post-test/marched-ramp",
                                                           marched_ramp_fragment(layout.phase), {}, kSceneColorFormat);
            const SlotTargets& t = targets_.slots[1];
            orvane::gpu::CommandEncoder encoder = testing::make_encoder(gpu());
            // The colour holds only the marched samples, while history[1] holds the
            // full-resolution ramp.
            marched.run(encoder.get(), t.color.view.get(), nullptr, std::nullopt, nullptr);
            ramp.run(encoder.get(), t.history[1].view.get(), nullptr, std::nullopt, nullptr);
            testing::clear_depth(encoder.get(), t.depth.view.get(), 0.97f);
            record_temporal(gpu(), encoder.get(), 1, slot, pipelines(), targets_, nullptr);
            testing::submit(gpu(), std::move(encoder));

            const std::vector<float> written = read(t.history[0].view.get());
            int mismatches = 0;
            // Border rows and columns are skipped, as the comment above the test explains.
            for (uint32_t y = 1; y + 1 < kSize[1]; ++y) {
                for (uint32_t x = 1; x + 1 < kSize[0]; ++x) {
                    // The ramp at pixel (x, y) is (x/4, y/4, 0.5): for example, (5, 3) gives
                    // (1.25, 0.75, 0.5).
                    const float expected[3] = {float(x) * 0.25f, float(y) * 0.25f, 0.5f};
                    for (int k = 0; k < 3; ++k) {
                        const float value = written[(size_t(y) * kSize[0] + x) * 4 + k];
                        // 3e-3 absolute plus 3e-3 relative, with only the first five misses
                        // reported.
                        if (std::abs(value - expected[k]) > 3e-3f + 3e-3f * expected[k] && ++mismatches <= 5) {
                            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << value << " vs "
                                          << expected[k];
                        }
                    }
                }
            }
        }
    }
}

// kHarshColumns repeated across the frame; `broken` also puts NaN, infinity and a negative colour
// into three texels of the middle row.
std::string harsh_fragment(bool broken) {
    // kBroken is spliced in as a WGSL constant, so one shader source serves both the plain and the
    // broken frame.
    return std::string("const kBroken = ") + (broken ? "true" : "false") + R"(;
@fragment
fn fs_harsh(in: FullscreenVertex) -> @location(0) vec4<f32> {
    let p = vec2<u32>(in.position.xy);
    var columns = array<vec3<f32>, 3>(vec3<f32>(0.5, 1000.0, 65504.0), vec3<f32>(1000.0, 100.0, 4.0),
                                      vec3<f32>(0.5, 100.0, 1000.0));
    var colour = columns[p.x % 3u];
    // Built at run time: a constant NaN or infinity does not compile.
    let nan = bitcast<f32>(p.x | 0x7fc00000u);
    let inf = bitcast<f32>((p.x & 0u) | 0x7f800000u);
    if (kBroken && p.y == 6u) {
        if (p.x == 4u) { colour = vec3<f32>(nan, 1.0, 1.0); }
        if (p.x == 8u) { colour = vec3<f32>(inf, inf, 0.0); }
        if (p.x == 12u) { colour = vec3<f32>(-50.0, 2.0, -inf); }
    }
    return vec4<f32>(colour, 1.0);
}
)";
}

// The harsh neighbourhood through the mirror, then the shader on the device against the mirror: the
// blend leaves the half-float range before the final clamp, and what the pass writes is what the
// mirror says, finite and non-negative.
TEST_F(PostChainTest, AHarshNeighbourhoodStaysFiniteAndNonNegative) {
    // Three identical rows of the three columns, so the centre (index 4) is kHarshColumns[1].
    const std::array<Rgb, 9> neighbourhood = {kHarshColumns[0], kHarshColumns[1], kHarshColumns[2],
                                              kHarshColumns[0], kHarshColumns[1], kHarshColumns[2],
                                              kHarshColumns[0], kHarshColumns[1], kHarshColumns[2]};
    const TemporalPixel pixel = temporal_pixel(neighbourhood, kHarshHistory, kTemporalBlend);
    // The blend's compressed luminance passes 1, where expanding divides by its 1e-4 floor and
    // leaves the half-float range (stored as infinity, NaN in the next frame's compress).
    EXPECT_GT(pixel.compressed_luminance, 1.0);
    // The blend expands beyond the half-float range before the final clamp.
    EXPECT_GT(*std::max_element(pixel.unclamped.begin(), pixel.unclamped.end()), kHalfMax);
    for (double v : pixel.written) {
        EXPECT_TRUE(std::isfinite(v) && v >= 0 && v <= kHalfMax) << v;
    }
    // Fed back as the next frame's history, it stays in range.
    const TemporalPixel next = temporal_pixel(neighbourhood, pixel.written, kTemporalBlend);
    for (double v : next.written) EXPECT_TRUE(std::isfinite(v) && v >= 0 && v <= kHalfMax) << v;

    // A NaN or infinite texel counts as 0 or the largest half: the neighbourhood keeps its range.
    std::array<Rgb, 9> broken = neighbourhood;
    // finite_colour turns these into 0, kHalfMax and 0. The history's NaN becomes 0 the same way.
    broken[4] = {std::nan(""), INFINITY, -INFINITY};
    for (double v : temporal_pixel(broken, {std::nan(""), 1, 1}, kTemporalBlend).written) {
        EXPECT_TRUE(std::isfinite(v) && v >= 0 && v <= kHalfMax) << v;
    }

    // The same columns across a frame on the device, over the same history.
    orvane::Pass harsh = testing::make_test_pass(gpu(), "post-test/harsh", harsh_fragment(false), {}, kSceneColorFormat);
    // Slot 0 is reset and given identity matrices, so the history reprojects onto each pixel
    // itself.
    SceneSlot& slot = state_.slots[0];
    slot.history_index = 0;
    slot.history_written = slot.rendered = slot.history_valid = false;
    slot.frame.value().inverseViewProjection = identity_matrix();
    slot.frame.value().previousViewProjection = identity_matrix();
    slot.frame.upload(gpu().queue.get());
    slot.blend.value() = {kTemporalBlend, 1, 0, 0};
    const SlotTargets& t = targets_.slots[0];
    orvane::gpu::CommandEncoder encoder = testing::make_encoder(gpu());
    harsh.run(encoder.get(), t.color.view.get(), nullptr, std::nullopt, nullptr);
    testing::clear_depth(encoder.get(), t.depth.view.get(), 1.0f);
    test_support::clear_pass(encoder.get(), t.history[1].view.get(),
                             {kHarshHistory[0], kHarshHistory[1], kHarshHistory[2], 1});
    // Reads history[1], cleared to kHarshHistory, and writes history[0].
    record_temporal(gpu(), encoder.get(), 0, slot, pipelines(), targets_, nullptr);
    testing::submit(gpu(), std::move(encoder));
    const std::vector<float> current = read(t.color.view.get());
    const std::vector<float> written = read(t.history[0].view.get());
    // The mirror runs on the colour read back from the device, so it sees the frame as stored in
    // kSceneColorFormat.
    const std::vector<TemporalPixel> mirror = temporal_mirror_pixels(current, kHarshHistory, kTemporalBlend);
    ASSERT_EQ(written.size(), mirror.size() * 4);
    int compared = 0;
    int mismatches = 0;
    for (size_t i = 0; i < mirror.size(); ++i) {
        // Within a hair of a compressed luminance of 1 the expansion divides by almost nothing, where
        // float and double part ways; the rest must agree.
        if (std::abs(mirror[i].compressed_luminance - 1.0) < 1e-3) continue;
        ++compared;
        for (int k = 0; k < 3; ++k) {
            const double expected = mirror[i].written[k];
            const double tolerance = 2e-3 + 2e-3 * std::abs(expected);
            if (std::abs(written[i * 4 + k] - expected) > tolerance && ++mismatches <= 5) {
                ADD_FAILURE() << "texel " << i << " channel " << k << ": " << written[i * 4 + k] << " vs " << expected
                              << " (compressed luminance " << mirror[i].compressed_luminance << ")";
            }
        }
    }
    // At least half the pixels must have been compared, so the skip cannot hollow the check out.
    EXPECT_GT(compared, int(mirror.size() / 2));
    // At least one compared pixel must really pass the clamp, or the test would not exercise it.
    EXPECT_TRUE(std::any_of(mirror.begin(), mirror.end(), [](const TemporalPixel& p) {
        return p.compressed_luminance > 1.0 + 1e-3 && *std::max_element(p.unclamped.begin(), p.unclamped.end()) > kHalfMax;
    })) << "the frame reaches the clamp";
}

TEST_F(PostChainTest, TemporalWritesFiniteNonNegativeColoursWhateverTheFrame) {
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "with NaN, infinite and negative texels" : "harsh columns");
        orvane::Pass harsh =
            testing::make_test_pass(gpu(), "post-test/harsh", harsh_fragment(broken), {}, kSceneColorFormat);
        SceneSlot& slot = state_.slots[0];
        slot.history_index = 0;
        slot.history_written = slot.rendered = slot.history_valid = false;
        slot.frame.value().inverseViewProjection = identity_matrix();
        slot.frame.value().previousViewProjection = identity_matrix();
        slot.frame.upload(gpu().queue.get());
        slot.blend.value() = {kTemporalBlend, 1, 0, 0};

        const SlotTargets& t = targets_.slots[0];
        orvane::gpu::CommandEncoder encoder = testing::make_encoder(gpu());
        harsh.run(encoder.get(), t.color.view.get(), nullptr, std::nullopt, nullptr);
        testing::clear_depth(encoder.get(), t.depth.view.get(), 1.0f);
        test_support::clear_pass(encoder.get(), t.history[1].view.get(),
                                 {kHarshHistory[0], kHarshHistory[1], kHarshHistory[2], 1});
        record_temporal(gpu(), encoder.get(), 0, slot, pipelines(), targets_, nullptr);
        testing::submit(gpu(), std::move(encoder));
        const std::vector<float> current = read(t.color.view.get());
        // The first frame writes history[0].
        const std::vector<float> first = read(t.history[0].view.get());

        // The mirror confirms that the frame reaches blends beyond the half-float range.
        const std::vector<TemporalPixel> mirror = temporal_mirror_pixels(current, kHarshHistory, kTemporalBlend);
        EXPECT_TRUE(std::any_of(mirror.begin(), mirror.end(), [](const TemporalPixel& pixel) {
            return pixel.compressed_luminance > 1.0 &&
                   *std::max_element(pixel.unclamped.begin(), pixel.unclamped.end()) > kHalfMax;
        }));

        // Then a second frame blends that history in.
        encoder = testing::make_encoder(gpu());
        record_temporal(gpu(), encoder.get(), 0, slot, pipelines(), targets_, nullptr);
        testing::submit(gpu(), std::move(encoder));
        const std::vector<float> second = read(t.history[1].view.get());

        for (const auto* written : {&first, &second}) {
            const char* frame = written == &first ? "first" : "second";
            int non_finite = 0;
            int negative = 0;
            for (size_t i = 0; i < written->size(); ++i) {
                const float v = (*written)[i];
                // Any value outside 0..kHalfMax or not finite is reported, and only the first few
                // of those. The final expectations count non-finite and negative values
                // separately.
                const bool bad = !(std::isfinite(v) && v >= 0 && v <= kHalfMax);
                non_finite += !std::isfinite(v);
                negative += v < 0;
                if (bad && non_finite + negative <= 3) {
                    ADD_FAILURE() << frame << " frame, texel " << i / 4 << " channel " << i % 4 << ": " << v;
                }
            }
            EXPECT_EQ(non_finite, 0) << frame << " frame";
            EXPECT_EQ(negative, 0) << frame << " frame";
        }
    }
}

// ---- composite ----

TEST_F(PostChainTest, CompositeShowsTheOutgoingHistoryAndWipesToTheIncoming) {
    // One colour per scene, so every pixel of each history is that colour.
    const Rgb from = {0.75, 2.5, 0.125};
    const Rgb to = {3.0, 0.25, 1.5};
    for (float amount : {0.0f, 0.5f, 0.9f}) {
        SCOPED_TRACE(amount);
        // Decoys in the histories the composite must not read.
        give_history(0, 0, {9, 9, 9, 1});
        give_history(1, 1, {7, 7, 7, 1});
        give_history(0, 1, {from[0], from[1], from[2], 1});
        give_history(1, 0, {to[0], to[1], to[2], 1});
        fill_post(blocks_.post.value(), 1.0, kSize[0], kSize[1]);
        blocks_.wipe.value() = wipe_block(amount);

        orvane::gpu::CommandEncoder encoder = testing::make_encoder(gpu());
        const ChainSource source = record_composite_and_bloom(gpu(), encoder.get(), {.outgoing = 0, .incoming = 1},
                                                              state_.slots, blocks_, pipelines(), targets_, nullptr);
        testing::submit(gpu(), std::move(encoder));
        ASSERT_TRUE(source.ran);
        // Without a wipe the composite is skipped and the chain reads the outgoing history itself.
        EXPECT_EQ(source.history, amount == 0 ? std::optional<uint32_t>(1) : std::nullopt);
        const std::vector<float> got = read(source.history ? targets_.slots[0].history[1].view.get()
                                                           : targets_.composite.view.get());

        // Both scenes are one colour each, so the parallax shift changes nothing.
        const double a = amount, s = blocks_.wipe.value().z;  // the edge's slant
        int mismatches = 0;
        for (uint32_t y = 0; y < kSize[1]; ++y) {
            for (uint32_t x = 0; x < kSize[0]; ++x) {
                // Pixel centres in 0..1, with v growing downward.
                const double u = (x + 0.5) / kSize[0], v = (y + 0.5) / kSize[1];
                // The edge's height at column u. At a = 0.5 and u = 0.5 it is 1 + 0.5s − 0.5(1 +
                // s) = 0.5, halfway down.
                const double edge = 1 + 0.5 * s - a * (1 + s) + (u - 0.5) * s;
                // Feathered over 1.5 pixels of height, 0.125 in v at 12 rows.
                const double feather = 1.5 / kSize[1];
                // Pixels well below the edge show `to`, and those well above it `from`. At a = 0
                // nothing is revealed.
                const double reveal = a > 0 ? testing::smoothstep(edge - feather, edge + feather, v) : 0;
                // The outgoing side darkens by up to 40% at the edge, falling off exponentially
                // with distance above it. There is no shadow below an amount of 0.0001.
                const double shadow = a >= 0.0001 ? 1 - 0.4 * std::exp(-30 * std::max(edge - v, 0.0)) : 1;
                for (int ch = 0; ch < 3; ++ch) {
                    // The outgoing colour also dims with the amount, to 55% at 0.9.
                    const double expected = from[ch] * (1 - 0.5 * a) * shadow * (1 - reveal) + to[ch] * reveal;
                    const float value = got[(size_t(y) * kSize[0] + x) * 4 + ch];
                    // Without a wipe the outgoing history comes through bit for bit.
                    const double tolerance = a == 0 ? 0 : 3e-3 * std::max(1.0, expected);
                    if (std::abs(value - expected) > tolerance && ++mismatches <= 5) {
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << ch << ": " << value << " vs "
                                      << expected;
                    }
                }
            }
        }
    }
}

TEST_F(PostChainTest, NothingIsCompositedBeforeTheOutgoingSlotHasAHistory) {
    // Only slot 1 has a history. The fresh slot 0, the outgoing one, has none.
    give_history(1, 0, {1, 1, 1, 1});
    orvane::gpu::CommandEncoder encoder = testing::make_encoder(gpu());
    EXPECT_FALSE(record_composite_and_bloom(gpu(), encoder.get(), {.outgoing = 0, .incoming = 1}, state_.slots, blocks_,
                                            pipelines(), targets_, nullptr)
                     .ran);
    testing::submit(gpu(), std::move(encoder));
    // The post block is still marked for upload because the composite did not run.
    EXPECT_TRUE(blocks_.post.needs_upload()) << "Post is uploaded only when the composite runs";
}

// ---- the whole chain through the final pass ----

Rgb agx(const Rgb& colour) {
    // Both matrices are stored column by column: apply adds columns[c][r]·v[c] into row r.
    const double inset[3][3] = {{0.842479062253094, 0.0423282422610123, 0.0423756549057051},
                                {0.0784335999999992, 0.878468636469772, 0.0784336},
                                {0.0792237451477643, 0.0791661274605434, 0.879142973793104}};
    const double outset[3][3] = {{1.19687900512017, -0.0528968517574562, -0.0529716355144438},
                                 {-0.0980208811401368, 1.15190312990417, -0.0980434501171241},
                                 {-0.0990297440797205, -0.0989611768448433, 1.15107367264116}};
    auto apply = [](const double(&columns)[3][3], const Rgb& v) {
        Rgb out{};
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 3; ++r) out[r] += columns[c][r] * v[c];
        }
        return out;
    };
    // Negative channels are clamped to 0 before the inset.
    Rgb v = apply(inset, {std::max(colour[0], 0.0), std::max(colour[1], 0.0), std::max(colour[2], 0.0)});
    for (double& x : v) {
        // log2 with a floor of 1e-10, clamped to the same interval that the next line maps onto
        // 0..1, then shaped by the polynomial below.
        x = std::clamp(std::log2(std::max(x, 1e-10)), -12.47393, 4.026069);
        x = (x + 12.47393) / (4.026069 + 12.47393);
        x = 15.5 * std::pow(x, 6) - 40.14 * std::pow(x, 5) + 31.96 * std::pow(x, 4) - 6.868 * std::pow(x, 3) +
            0.4298 * x * x + 0.1191 * x - 0.00232;
    }
    v = apply(outset, v);
    // Negatives are clamped to 0 before raising to 2.2.
    for (double& x : v) x = std::pow(std::max(x, 0.0), 2.2);
    return v;
}

// The final pass for a composite that is `scene` everywhere and a bloom that is `bloom` everywhere,
// output the size of the scene targets; 0..255 per channel before rounding.
Rgb final_mirror(const Post& post, const Rgb& scene, const Rgb& bloom, uint32_t x, uint32_t y) {
    const double width = post.resolution.x, height = post.resolution.y;
    const double u = (x + 0.5) / width, v = (y + 0.5) / height;
    // Distance from the centre in units of height, with the horizontal offset scaled by
    // width/height.
    const double r = std::hypot((u - 0.5) * width / height, v - 0.5);
    Rgb c;
    for (int k = 0; k < 3; ++k) {
        // The scene plus bloom weighted by bloom.x, all scaled by grade.x.
        c[k] = (scene[k] + bloom[k] * post.bloom.x) * post.grade.x;
        // The vignette darkens by up to grade.w, ramping over radii from 0.35 to 1.2.
        c[k] *= 1 - testing::smoothstep(0.35, 1.2, r) * post.grade.w;
    }
    c = agx(c);
    const double grey = testing::luminance(c);  // lift and gain are 1
    // Pixel indices are recomputed in float, as the shader derives them from u and v.
    const float fx = std::floor(float(u) * post.resolution.x), fy = std::floor(float(v) * post.resolution.y);
    // Only the fractional part of the seed is used: a seed of 0.37 stays 0.37, and 12.25 gives
    // 0.25.
    const float seed_shift = post.lens.z - std::floor(post.lens.z);
    const float sx = fx + seed_shift * 1931.0f, sy = fy + seed_shift * 2713.0f;
    // Two hashes at offset positions, summed and shifted by −1, scaled by lens.y below.
    const double grain = double(testing::hash12(sx, sy)) + testing::hash12(sx + 71.3f, sy + 71.3f) - 1;
    // A one-step dither: the hash centred on 0 and divided by 255.
    const double dither = (testing::hash12(sx + 13.1f, sy + 13.1f) - 0.5) / 255;
    Rgb out;
    for (int k = 0; k < 3; ++k) {
        // Saturation by grade.z around the grey, clamped to 0..1.
        double e = std::clamp(grey + (c[k] - grey) * post.grade.z, 0.0, 1.0);
        // The sRGB transfer: linear below 0.0031308, otherwise the 1/2.4 power curve.
        e = e <= 0.0031308 ? 12.92 * e : 1.055 * std::pow(e, 1 / 2.4) - 0.055;
        // Contrast by grade.y around 0.5.
        e = (e - 0.5) * post.grade.y + 0.5;
        // Returned unrounded in 0..255, compared with the device's bytes within 2.
        out[k] = std::clamp(e + grain * post.lens.y + dither, 0.0, 1.0) * 255;
    }
    return out;
}

TEST_F(PostChainTest, FinalPassMatchesTheGradeOfTheWholeChain) {
    // A constant scene blooms into 6 x its knee-weighted self: six levels, each adding the one below.
    struct Case {
        const char* name;
        Rgb scene;
        bool composite_ran;
        Rgb bloom;
    };
    // "no composite yet" expects black: the chain does not run, so nothing reaches the output.
    const Case cases[] = {
        {"black", {0, 0, 0}, true, {0, 0, 0}},
        {"below the bloom threshold", {0.3, 0.2, 0.1}, true, {0, 0, 0}},
        {"fully past the knee", {2.0, 1.5, 1.0}, true, {12.0, 9.0, 6.0}},
        {"no composite yet", {2.0, 1.5, 1.0}, false, {0, 0, 0}},
    };
    // FrameTarget needs an overlay, and the test checks that the final pass draws it.
    orvane::Overlay overlay(gpu());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        give_history(0, 1, {c.scene[0], c.scene[1], c.scene[2], 1});
        // Without a written history the chain does not run, matching composite_ran being false.
        if (!c.composite_ran) state_.slots[0].history_written = false;
        fill_post(blocks_.post.value(), 0.37, kSize[0], kSize[1]);
        // A wipe of 0 keeps the composite off, so the chain reads slot 0's history directly.
        blocks_.wipe.value() = wipe_block(0);

        test_support::OffscreenOutput output(gpu(), kSize[0], kSize[1]);
        orvane::FrameTarget target(gpu(), nullptr, overlay, 1.0, 1.0f / 60, orvane::Viewport{}, {}, output);
        const ChainSource chain = record_composite_and_bloom(gpu(), target.encoder(), composite_slots(state_),
                                                             state_.slots, blocks_, pipelines(), targets_, nullptr);
        EXPECT_EQ(chain.ran, c.composite_ran);
        record_final(target, chain, pipelines(), targets_);
        EXPECT_TRUE(target.overlay_drawn);
        target.submit();

        const std::vector<uint8_t> pixels =
            test_support::read_rgba(gpu(), output.target.texture.get(), kSize[0], kSize[1]);
        // Eight-bit RGBA, four bytes per pixel, read back from the offscreen target.
        ASSERT_EQ(pixels.size(), size_t{kSize[0]} * kSize[1] * 4);
        int mismatches = 0;
        for (uint32_t y = 0; y < kSize[1]; ++y) {
            for (uint32_t x = 0; x < kSize[0]; ++x) {
                const Rgb expected =
                    c.composite_ran ? final_mirror(blocks_.post.value(), c.scene, c.bloom, x, y) : Rgb{0, 0, 0};
                for (int k = 0; k < 3; ++k) {
                    const int value = pixels[(size_t(y) * kSize[0] + x) * 4 + k];
                    // Up to 2 levels out of 255 are allowed, for rounding, float differences and
                    // the hash.
                    if (std::abs(value - expected[k]) > 2.0 && ++mismatches <= 5) {
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << value << " vs "
                                      << expected[k];
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace squelm
