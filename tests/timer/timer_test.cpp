// The GPU pass timer: the interval math on tick arrays, then the whole slot cycle on the real device
// (lavapipe has timestamp queries): writes handed out, resolved, read back and turned into records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gpu/context.h"
#include "runner/app.h"
#include "runner/args.h"
#include "timer/timer.h"

namespace orvane {
namespace {

// ---- interval math ----------------------------------------------------------

// With a period of 1e6 ns per tick, one tick reads as one millisecond.
constexpr double kTickIsMs = 1'000'000.0;

struct IntervalCase {
    const char* name;
    std::vector<PassTicks> passes;
    std::optional<GpuFrameRecord> expected;
};

TEST(FrameRecordFromTicks, Examples) {
    using Passes = std::vector<std::pair<std::string, double>>;
    const IntervalCase cases[] = {
        {"overlapping passes", {{"a", 10, 20}, {"b", 15, 30}},
         GpuFrameRecord{.passes = Passes{{"a", 10}, {"b", 10}}, .busy_ms = 20, .span_ms = 20}},
        {"a gap between passes", {{"a", 10, 20}, {"b", 30, 40}},
         GpuFrameRecord{.passes = Passes{{"a", 10}, {"b", 10}}, .busy_ms = 20, .span_ms = 30}},
        {"one label twice sums", {{"x", 10, 20}, {"y", 20, 25}, {"x", 30, 45}},
         GpuFrameRecord{.passes = Passes{{"x", 25}, {"y", 5}}, .busy_ms = 30, .span_ms = 35}},
        {"a pass hidden behind an earlier one counts 0", {{"a", 10, 40}, {"b", 15, 20}},
         GpuFrameRecord{.passes = Passes{{"a", 30}, {"b", 0}}, .busy_ms = 30, .span_ms = 30}},
        {"the union does not depend on recording order", {{"a", 30, 40}, {"b", 10, 20}, {"c", 15, 25}},
         GpuFrameRecord{.passes = Passes{{"a", 10}, {"b", 0}, {"c", 0}}, .busy_ms = 25, .span_ms = 30}},
        {"a start of 0 is ignored everywhere", {{"a", 0, 50}, {"b", 10, 20}},
         GpuFrameRecord{.passes = Passes{{"b", 10}}, .busy_ms = 10, .span_ms = 10}},
        {"a pass running backwards is ignored", {{"a", 30, 20}, {"b", 10, 20}},
         GpuFrameRecord{.passes = Passes{{"b", 10}}, .busy_ms = 10, .span_ms = 10}},
        {"all timestamps equal", {{"a", 5, 5}, {"b", 5, 5}}, std::nullopt},
        {"nothing written", {{"a", 0, 0}}, std::nullopt},
        {"no passes", {}, std::nullopt},
    };
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<GpuFrameRecord> record = frame_record_from_ticks(c.passes, kTickIsMs);
        ASSERT_EQ(record.has_value(), c.expected.has_value());
        if (!record) continue;
        EXPECT_EQ(record->passes, c.expected->passes);
        EXPECT_EQ(record->busy_ms, c.expected->busy_ms);
        EXPECT_EQ(record->span_ms, c.expected->span_ms);
    }
}

TEST(FrameRecordFromTicks, TicksBecomeMilliseconds) {
    const PassTicks pass{"a", 1'000'000'000, 1'002'500'000};
    std::optional<GpuFrameRecord> record = frame_record_from_ticks(std::span(&pass, 1), 1.0);
    ASSERT_TRUE(record);
    EXPECT_DOUBLE_EQ(record->busy_ms, 2.5);
    EXPECT_DOUBLE_EQ(record->passes[0].second, 2.5);
}

TEST(GpuTimerWanted, StatisticsOrBenchUnlessSwitchedOff) {
    Args windowed;
    Args stats;
    stats.stats = true;
    Args bench;
    bench.mode = BenchMode{};
    const char* saved = std::getenv("ORVANE_NO_GPU_TIMER");
    const std::string saved_value = saved ? saved : "";

    ::unsetenv("ORVANE_NO_GPU_TIMER");
    EXPECT_FALSE(gpu_timer_wanted(windowed));
    EXPECT_TRUE(gpu_timer_wanted(stats));
    EXPECT_TRUE(gpu_timer_wanted(bench));
    ::setenv("ORVANE_NO_GPU_TIMER", "0", 1);
    EXPECT_TRUE(gpu_timer_wanted(bench));
    ::setenv("ORVANE_NO_GPU_TIMER", "1", 1);
    EXPECT_FALSE(gpu_timer_wanted(bench));
    EXPECT_FALSE(gpu_timer_wanted(stats));

    if (saved) {
        ::setenv("ORVANE_NO_GPU_TIMER", saved_value.c_str(), 1);
    } else {
        ::unsetenv("ORVANE_NO_GPU_TIMER");
    }
}

// ---- on the device ------------------------------------------------------------

class GpuTimerDevice : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = create_gpu(descriptor, nullptr, {.exact_timestamps = true});
        ASSERT_TRUE(created.ok()) << created.error();
        gpu = std::move(created).value();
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

    AppDescriptor descriptor;
    std::unique_ptr<GpuContext> gpu;
    std::unique_ptr<GpuTimer> timer;
    gpu::Texture texture;
    gpu::TextureView view;
    std::vector<GpuFrameRecord> records;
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
    ASSERT_EQ(records.size(), 4u);
    for (const GpuFrameRecord& record : records) {
        ASSERT_EQ(record.passes.size(), 2u);
        EXPECT_EQ(record.passes[0].first, "second-clear");
        EXPECT_EQ(record.passes[1].first, "first-clear");
        double sum = 0;
        for (const auto& [label, ms] : record.passes) {
            EXPECT_GE(ms, 0.0) << label;
            sum += ms;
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

    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].passes.size(), 2u);
    EXPECT_EQ(records[0].passes[0].first, "first");
    EXPECT_EQ(records[0].passes[1].first, "middle-or-last");
    EXPECT_LE(records[0].busy_ms, records[0].span_ms);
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
    EXPECT_EQ(records.size(), 4u);
    EXPECT_TRUE(timer->frame_open());
}

}  // namespace
}  // namespace orvane
