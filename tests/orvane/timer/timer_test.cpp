// The GPU pass timer: the interval math on tick arrays, then the whole slot cycle on the real device
// (lavapipe has timestamp queries): writes handed out, resolved, read back and turned into records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "orvane/app/app.h"
#include "orvane/app/args.h"
#include "orvane/gpu/context.h"
#include "support/gpu.h"
#include "orvane/timer/timer.h"

namespace orvane {
namespace {

// ---- interval math ----------------------------------------------------------

// With a period of 1e6 ns per tick, one tick reads as one millisecond.
constexpr double kTickIsMs = 1'000'000.0;

struct ExpectedRecord {
    std::vector<PassTime> passes;
    double busy_ms = 0;
    double span_ms = 0;
};

struct IntervalCase {
    const char* name;
    std::vector<PassTicks> passes;
    std::optional<ExpectedRecord> expected;
};

TEST(FrameRecordFromTicks, Examples) {
    using Passes = std::vector<PassTime>;
    const IntervalCase cases[] = {
        {"overlapping passes",
         {{"a", 10, 20}, {"b", 15, 30}},
         ExpectedRecord{.passes = Passes{{"a", 10}, {"b", 10}}, .busy_ms = 20, .span_ms = 20}},
        {"a gap between passes",
         {{"a", 10, 20}, {"b", 30, 40}},
         ExpectedRecord{.passes = Passes{{"a", 10}, {"b", 10}}, .busy_ms = 20, .span_ms = 30}},
        {"one label twice sums",
         {{"x", 10, 20}, {"y", 20, 25}, {"x", 30, 45}},
         ExpectedRecord{.passes = Passes{{"x", 25}, {"y", 5}}, .busy_ms = 30, .span_ms = 35}},
        {"a pass hidden behind an earlier one counts 0",
         {{"a", 10, 40}, {"b", 15, 20}},
         ExpectedRecord{.passes = Passes{{"a", 30}, {"b", 0}}, .busy_ms = 30, .span_ms = 30}},
        {"the union does not depend on recording order",
         {{"a", 30, 40}, {"b", 10, 20}, {"c", 15, 25}},
         ExpectedRecord{.passes = Passes{{"a", 10}, {"b", 0}, {"c", 0}}, .busy_ms = 25, .span_ms = 30}},
        {"a start of 0 is ignored everywhere",
         {{"a", 0, 50}, {"b", 10, 20}},
         ExpectedRecord{.passes = Passes{{"b", 10}}, .busy_ms = 10, .span_ms = 10}},
        {"a pass running backwards is ignored",
         {{"a", 30, 20}, {"b", 10, 20}},
         ExpectedRecord{.passes = Passes{{"b", 10}}, .busy_ms = 10, .span_ms = 10}},
        {"all timestamps equal", {{"a", 5, 5}, {"b", 5, 5}}, std::nullopt},
        {"nothing written", {{"a", 0, 0}}, std::nullopt},
        {"no passes", {}, std::nullopt},
    };
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE(c.name);
        GpuRecords records;
        const bool appended = append_frame_record(c.passes, kTickIsMs, records);
        ASSERT_EQ(appended, c.expected.has_value());
        ASSERT_EQ(records.frames.size(), appended ? 1u : 0u);
        if (!appended) {
            EXPECT_TRUE(records.passes.empty());
            continue;
        }
        const std::span<const PassTime> passes = records.passes_of(records.frames[0]);
        EXPECT_EQ(std::vector<PassTime>(passes.begin(), passes.end()), c.expected->passes);
        EXPECT_EQ(records.frames[0].busy_ms, c.expected->busy_ms);
        EXPECT_EQ(records.frames[0].span_ms, c.expected->span_ms);
    }
}

TEST(FrameRecordFromTicks, TicksBecomeMilliseconds) {
    const PassTicks pass{"a", 1'000'000'000, 1'002'500'000};
    GpuRecords records;
    ASSERT_TRUE(append_frame_record(std::span(&pass, 1), 1.0, records));
    EXPECT_DOUBLE_EQ(records.frames[0].busy_ms, 2.5);
    EXPECT_DOUBLE_EQ(records.passes[0].ms, 2.5);
}

TEST(FrameRecordFromTicks, FramesFollowEachOtherInTheFlatLists) {
    // A second frame's entries start where the first frame's end, and its labels are the same
    // interned copies, whatever string the pass was timed under.
    const std::string label = "post/temporal";
    const PassTicks first[] = {{label, 10, 20}, {"cloud", 20, 30}};
    const PassTicks second[] = {{"cloud", 40, 45}};
    GpuRecords records;
    ASSERT_TRUE(append_frame_record(first, 1.0, records));
    ASSERT_TRUE(append_frame_record(second, 1.0, records));
    ASSERT_EQ(records.frames.size(), 2u);
    EXPECT_EQ(records.frames[1].first_pass, 2u);
    ASSERT_EQ(records.passes_of(records.frames[1]).size(), 1u);
    EXPECT_EQ(records.passes_of(records.frames[1])[0].label.data(), records.passes[1].label.data());
    EXPECT_NE(records.passes[0].label.data(), label.data());
    EXPECT_EQ(records.passes[0].label, "post/temporal");
}

TEST(GpuTimerWanted, StatisticsOrBenchUnlessSwitchedOff) {
    Args windowed;
    Args stats;
    stats.stats = true;
    Args bench;
    bench.mode = BenchMode{};

    EXPECT_FALSE(gpu_timer_wanted(statistics_enabled(windowed), false));
    EXPECT_TRUE(gpu_timer_wanted(statistics_enabled(stats), false));
    EXPECT_TRUE(gpu_timer_wanted(statistics_enabled(bench), false));
    EXPECT_FALSE(gpu_timer_wanted(statistics_enabled(bench), true));
    EXPECT_FALSE(gpu_timer_wanted(statistics_enabled(stats), true));
}

// ---- on the device ------------------------------------------------------------

// On the shared device, which is made with exact timestamps.
class GpuTimerDevice : public test_support::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        gpu = test_support::shared_gpu();
        timer = GpuTimer::create(*gpu);
        if (!timer) GTEST_SKIP() << "the adapter has no timestamp queries";

        WGPUTextureDescriptor texture_descriptor{
            .label = gpu::to_wgpu_string("timer-test-target"),
            .usage = WGPUTextureUsage_RenderAttachment,
            .dimension = WGPUTextureDimension_2D,
            .size = {64, 64, 1},
            .format = WGPUTextureFormat_RGBA8Unorm,
            .mipLevelCount = 1,
            .sampleCount = 1,
        };
        texture = gpu::Texture(wgpuDeviceCreateTexture(gpu->device.get(), &texture_descriptor));
        view = gpu::TextureView(wgpuTextureCreateView(texture.get(), nullptr));
    }

    // A clear pass, timed when the timer hands out writes for it.
    void clear_pass(WGPUCommandEncoder encoder, const std::optional<WGPUPassTimestampWrites>& writes) {
        WGPURenderPassColorAttachment color{
            .view = view.get(),
            .loadOp = WGPULoadOp_Clear,
            .storeOp = WGPUStoreOp_Store,
            .clearValue = {0.1, 0.2, 0.3, 1.0},
        };
        WGPURenderPassDescriptor descriptor{
            .colorAttachmentCount = 1,
            .colorAttachments = &color,
            .timestampWrites = writes ? &*writes : nullptr,
        };
        gpu::RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder, &descriptor));
        wgpuRenderPassEncoderEnd(pass.get());
    }

    // One frame as the render step runs it: passes, end frame, one submission with the resolve, request.
    void frame(const std::vector<std::string>& labels, bool request = true) {
        WGPUCommandEncoderDescriptor encoder_descriptor{.label = gpu::to_wgpu_string("timer-test-frame")};
        gpu::CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(gpu->device.get(), &encoder_descriptor));
        for (const std::string& label : labels) clear_pass(encoder.get(), timer->begin_timed_pass(label));
        timer->end_frame();
        gpu::CommandBuffer resolve = timer->resolve(*gpu);
        gpu::CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), nullptr));
        const WGPUCommandBuffer submitted[] = {commands.get(), resolve.get()};
        wgpuQueueSubmit(gpu->queue.get(), resolve ? 2 : 1, submitted);
        if (request) timer->request_readbacks();
    }

    GpuContext* gpu = nullptr;  // the shared device
    std::unique_ptr<GpuTimer> timer;
    gpu::Texture texture;
    gpu::TextureView view;
    GpuRecords records;
};

TEST_F(GpuTimerDevice, FramesComeBackAsRecords) {
    // Nothing is timed before the first collect opens a frame.
    EXPECT_FALSE(timer->frame_open());
    EXPECT_FALSE(timer->begin_timed_pass("early"));

    timer->collect(*gpu, records);
    ASSERT_TRUE(timer->frame_open());
    // The first frame opened is slot 1; pass i uses queries 2i and 2i + 1 of it.
    WGPUCommandEncoderDescriptor encoder_descriptor{.label = gpu::to_wgpu_string("timer-test-first")};
    gpu::CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(gpu->device.get(), &encoder_descriptor));
    auto first = timer->begin_timed_pass("second-clear");
    auto second = timer->begin_timed_pass("first-clear");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->beginningOfPassWriteIndex, 256u);
    EXPECT_EQ(first->endOfPassWriteIndex, 257u);
    EXPECT_EQ(second->beginningOfPassWriteIndex, 258u);
    EXPECT_EQ(second->endOfPassWriteIndex, 259u);
    clear_pass(encoder.get(), first);
    clear_pass(encoder.get(), second);
    timer->end_frame();
    EXPECT_FALSE(timer->begin_timed_pass("after the end"));
    gpu::CommandBuffer resolve = timer->resolve(*gpu);
    ASSERT_TRUE(resolve);
    EXPECT_FALSE(timer->resolve(*gpu));  // each slot is resolved once
    gpu::CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), nullptr));
    const WGPUCommandBuffer submitted[] = {commands.get(), resolve.get()};
    wgpuQueueSubmit(gpu->queue.get(), 2, submitted);
    timer->request_readbacks();

    // More frames run as the runner runs them, waiting for the GPU so the records arrive.
    for (int i = 0; i < 3; ++i) {
        timer->collect(*gpu, records);
        frame({"second-clear", "first-clear"});
        wait_idle(*gpu);
    }
    timer->wait_for_readbacks(*gpu);
    timer->collect(*gpu, records);
    ASSERT_EQ(records.frames.size(), 4u);
    for (const GpuFrameRecord& record : records.frames) {
        const std::span<const PassTime> passes = records.passes_of(record);
        ASSERT_EQ(passes.size(), 2u);
        EXPECT_EQ(passes[0].label, "second-clear");
        EXPECT_EQ(passes[1].label, "first-clear");
        double sum = 0;
        for (const PassTime& pass : passes) {
            EXPECT_GE(pass.ms, 0.0) << pass.label;
            sum += pass.ms;
        }
        EXPECT_GT(record.span_ms, 0.0);
        EXPECT_LE(record.busy_ms, record.span_ms);
        // Passes that run one after the other add up to the busy time.
        EXPECT_NEAR(sum, record.busy_ms, 1e-9);
    }
}

TEST_F(GpuTimerDevice, TheHundredTwentyNinthPassRunsUntimed) {
    timer->collect(*gpu, records);
    WGPUCommandEncoderDescriptor encoder_descriptor{.label = gpu::to_wgpu_string("timer-test-many")};
    gpu::CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(gpu->device.get(), &encoder_descriptor));
    // Only the first and the last timed pass are recorded; the other 126 queries are never written
    // and read back as 0, so they stay out of the record.
    for (uint32_t i = 0; i < kMaxTimedPasses; ++i) {
        auto writes = timer->begin_timed_pass(i == 0 ? "first" : "middle-or-last");
        ASSERT_TRUE(writes) << "pass " << i;
        if (i == 0 || i + 1 == kMaxTimedPasses) clear_pass(encoder.get(), writes);
    }
    EXPECT_FALSE(timer->begin_timed_pass("one too many"));
    clear_pass(encoder.get(), std::nullopt);  // it runs all the same, untimed
    timer->end_frame();
    gpu::CommandBuffer resolve = timer->resolve(*gpu);
    ASSERT_TRUE(resolve);
    gpu::CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), nullptr));
    const WGPUCommandBuffer submitted[] = {commands.get(), resolve.get()};
    wgpuQueueSubmit(gpu->queue.get(), 2, submitted);
    timer->request_readbacks();
    wait_idle(*gpu);
    timer->wait_for_readbacks(*gpu);
    timer->collect(*gpu, records);

    ASSERT_EQ(records.frames.size(), 1u);
    const std::span<const PassTime> passes = records.passes_of(records.frames[0]);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].label, "first");
    EXPECT_EQ(passes[1].label, "middle-or-last");
    EXPECT_LE(records.frames[0].busy_ms, records.frames[0].span_ms);
}

TEST_F(GpuTimerDevice, FramesGoUntimedWhileEverySlotWaits) {
    // Four frames resolved but never read back fill all four slots.
    for (int i = 0; i < 4; ++i) {
        timer->collect(*gpu, records);
        ASSERT_TRUE(timer->frame_open()) << "frame " << i;
        frame({"clear"}, /*request=*/false);
    }
    timer->collect(*gpu, records);
    EXPECT_FALSE(timer->frame_open());
    EXPECT_FALSE(timer->begin_timed_pass("clear"));
    frame({"clear"}, /*request=*/false);  // untimed: nothing to resolve

    // Once read back, every held frame becomes a record and timing resumes.
    timer->request_readbacks();
    wait_idle(*gpu);
    timer->wait_for_readbacks(*gpu);
    timer->collect(*gpu, records);
    EXPECT_EQ(records.frames.size(), 4u);
    EXPECT_TRUE(timer->frame_open());
}

}  // namespace
}  // namespace orvane
