// The depth pick: the pixel arithmetic and the record transitions on the CPU, then the real pass on
// the device over a small depth target whose every texel holds a known depth: the pick reads the
// texel under the pointer, turns it into the world point of the stored matrix, misses on the
// background, never waits, keeps one pick in flight, survives a failed map and a pick dropped
// with a map pending. On the shared test device; each device test fails on any GPU error it raises.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "orvane/gpu/context.h"
#include "src/gpu/pick/pick.h"
#include "src/scene/camera.h"
#include "support/gpu.h"
#include "orvane/timer/timer.h"

namespace squelm {
namespace {

namespace gpu = orvane::gpu;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// ---- pixel and world point ------------------------------------------------------------------------

TEST(PickPixel, FlooredAndClampedToTheTarget) {
    struct Case {
        std::array<float, 2> ndc;
        std::array<uint32_t, 2> size;
        PickPixel pixel;
    } cases[] = {
        {{0, 0}, {8, 6}, {4, 3}},
        {{-1, 1}, {8, 6}, {0, 0}},  // top-left corner
        {{1, -1}, {8, 6}, {7, 5}},  // the far edge belongs to the last texel
        {{-0.999f, 0.999f}, {8, 6}, {0, 0}},
        {{0.2499f, -0.3334f}, {8, 6}, {4, 4}},  // y grows downward in the texture
        {{-3, 5}, {8, 6}, {0, 0}},              // outside the window
        {{3, -5}, {8, 6}, {7, 5}},
        {{kNaN, kNaN}, {8, 6}, {0, 0}},
        {{kNaN, -1}, {8, 6}, {0, 5}},
        {{-kInf, kInf}, {8, 6}, {0, 0}},
        {{kInf, -kInf}, {8, 6}, {7, 5}},
        {{0.7f, -0.3f}, {1, 1}, {0, 0}},
        {{0.5f, 0.5f}, {1920, 1080}, {1440, 270}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ndc[0] << ", " << c.ndc[1] << " on " << c.size[0] << "x" << c.size[1]);
        EXPECT_EQ(pick_pixel(c.ndc, c.size), c.pixel);
    }
}

TEST(PickPixel, ATexelsCentrePicksThatTexel) {
    constexpr std::array<uint32_t, 2> size{7, 5};
    for (uint32_t y = 0; y < size[1]; ++y) {
        for (uint32_t x = 0; x < size[0]; ++x) {
            const std::array<float, 2> centre = pixel_centre_ndc({x, y}, size);
            EXPECT_EQ(pick_pixel(centre, size), (PickPixel{x, y}));
        }
    }
    const std::array<float, 2> corner = pixel_centre_ndc({0, 0}, {8, 6});
    EXPECT_FLOAT_EQ(corner[0], -0.875f);
    EXPECT_FLOAT_EQ(corner[1], 1.0f - 1.0f / 6.0f);
}

// The scene camera of a 8 x 6 target, looking at the origin from a little above.
struct TestCamera {
    Mat4 view_projection = multiply(jittered_projection(kWideFov, 8.0f / 6.0f, 0, 0), look_at({0.4f, 0.3f, 2.2f}));
    Mat4 inverse_view_projection = inverse(view_projection);
};

// The point must land back on (x, y, depth) through the forward matrix.
void expect_projects_to(const Mat4& view_projection, Vec3 point, std::array<float, 2> ndc, float depth) {
    const Vec4 clip = transform(view_projection, {point.x, point.y, point.z, 1});
    EXPECT_NEAR(clip.x / clip.w, ndc[0], 1e-4f);
    EXPECT_NEAR(clip.y / clip.w, ndc[1], 1e-4f);
    EXPECT_NEAR(clip.z / clip.w, depth, 1e-5f);
}

TEST(PickRecords, MapRequestsAndTheirSettling) {
    const TestCamera camera;
    PickRecords records;
    GrabState grab;
    EXPECT_FALSE(begin_map(records));  // nothing pending
    EXPECT_EQ(records.status.load(), MapStatus::Idle);

    const PickRecord first{
        .present = true, .inverse_view_projection = camera.inverse_view_projection, .ndc = {0.25f, -0.5f}};
    records.pending = first;
    ASSERT_TRUE(begin_map(records));
    EXPECT_EQ(records.status.load(), MapStatus::Requested);
    EXPECT_FALSE(records.pending.present);
    EXPECT_TRUE(records.in_flight.present);
    EXPECT_EQ(records.in_flight.ndc, first.ndc);

    // One in flight at most: a newer pick waits its turn.
    records.pending = {.present = true, .ndc = {0.9f, 0.9f}};
    EXPECT_FALSE(begin_map(records));
    EXPECT_TRUE(records.pending.present);
    EXPECT_EQ(records.in_flight.ndc, first.ndc);

    // A hit: the world point of the stored matrix and pixel centre, whatever the camera does now.
    records.status.store(MapStatus::Mapped);
    finish_map(records, grab, 0.98f);
    EXPECT_TRUE(grab.pick_valid);
    expect_projects_to(camera.view_projection, grab.picked_point, first.ndc, 0.98f);
    EXPECT_EQ(records.status.load(), MapStatus::Idle);
    EXPECT_FALSE(records.in_flight.present);
    const Vec3 hit = grab.picked_point;

    struct Case {
        const char* name;
        std::optional<float> depth;  // none: the map failed
        bool valid;
    } cases[] = {
        {"failed map", std::nullopt, true},  // keeps the last result
        {"background", 1.0f, false},
        {"failed after a miss", std::nullopt, false},
        {"NaN", kNaN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(begin_map(records));  // the waiting pick, then the one put back below
        records.pending = {.present = true, .ndc = {0.9f, 0.9f}};
        finish_map(records, grab, c.depth);
        EXPECT_EQ(grab.pick_valid, c.valid);
        EXPECT_EQ(grab.picked_point, hit);
        EXPECT_EQ(records.status.load(), MapStatus::Idle);
        EXPECT_FALSE(records.in_flight.present);
    }
}

TEST(PickRecords, ACallbackAfterThePickIsGoneWritesLiveMemory) {
    void* hold = nullptr;
    {
        SharedMapStatus status;
        hold = status.share();
        SharedMapStatus moved = std::move(status);
        EXPECT_EQ(status.load(), MapStatus::Idle);  // moved from: holds nothing
        moved.store(MapStatus::Requested);
    }
    SharedMapStatus::deliver(hold, MapStatus::Failed);  // the last holder: frees the status
}

// ---- on the device --------------------------------------------------------------------------------

constexpr uint32_t kWidth = 8;
constexpr uint32_t kHeight = 6;

// Depth of texel (x, y) in the test target: (x + 8 y + 1) / 64, and the background (1) in the two
// right-most columns.
float texel_depth(uint32_t x, uint32_t y) { return x >= 6 ? 1.0f : static_cast<float>(x + kWidth * y + 1) / 64.0f; }

constexpr const char* kDepthWgsl = R"(
@vertex fn vs(@builtin(vertex_index) i: u32) -> @builtin(position) vec4<f32> {
    let corner = vec2<f32>(f32((i << 1u) & 2u), f32(i & 2u));
    return vec4<f32>(corner * 2.0 - 1.0, 0.0, 1.0);
}
struct Out { @builtin(frag_depth) depth: f32 }
@fragment fn fs(@builtin(position) p: vec4<f32>) -> Out {
    let x = u32(p.x);
    let y = u32(p.y);
    var out: Out;
    out.depth = select(f32(x + 8u * y + 1u) / 64.0, 1.0, x >= 6u);
    return out;
}
)";

class PickDevice : public test_support::GpuTest {
protected:
    static void SetUpTestSuite() {
        gpu_ = test_support::shared_gpu();
        if (gpu_ != nullptr) depth_ = new DepthTarget(make_depth_target());
    }
    static void TearDownTestSuite() {
        delete depth_;
        depth_ = nullptr;
    }

    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        auto created = create_pick(*gpu_);
        ASSERT_TRUE(created.ok()) << created.error();
        pick_ = std::make_unique<Pick>(std::move(created).value());
        group_ = make_pick_bind_group(*gpu_, *pick_, depth_->view.get());
    }
    void TearDown() override {
        group_.reset();
        pick_.reset();
        GpuTest::TearDown();
    }

    struct DepthTarget {
        gpu::Texture texture;
        gpu::TextureView view;
    };

    // An 8 x 6 depth32float texture filled with texel_depth by a depth-only pass.
    static DepthTarget make_depth_target() {
        DepthTarget target;
        const WGPUTextureDescriptor texture_descriptor{
            .label = gpu::to_wgpu_string("test-depth"),
            .usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding,
            .dimension = WGPUTextureDimension_2D,
            .size = {kWidth, kHeight, 1},
            .format = WGPUTextureFormat_Depth32Float,
            .mipLevelCount = 1,
            .sampleCount = 1,
        };
        target.texture = gpu::Texture(wgpuDeviceCreateTexture(gpu_->device.get(), &texture_descriptor));
        target.view = gpu::TextureView(wgpuTextureCreateView(target.texture.get(), nullptr));

        gpu::ShaderModule module = orvane::create_shader_module(*gpu_, "test-depth", kDepthWgsl);
        constexpr WGPUStencilFaceState keep{
            .compare = WGPUCompareFunction_Always,
            .failOp = WGPUStencilOperation_Keep,
            .depthFailOp = WGPUStencilOperation_Keep,
            .passOp = WGPUStencilOperation_Keep,
        };
        const WGPUDepthStencilState depth_state{
            .format = WGPUTextureFormat_Depth32Float,
            .depthWriteEnabled = WGPUOptionalBool_True,
            .depthCompare = WGPUCompareFunction_Always,
            .stencilFront = keep,
            .stencilBack = keep,
            .stencilReadMask = 0,
            .stencilWriteMask = 0,
        };
        const WGPUFragmentState fragment{.module = module.get(), .entryPoint = gpu::to_wgpu_string("fs")};
        const WGPURenderPipelineDescriptor pipeline_descriptor{
            .label = gpu::to_wgpu_string("test-depth"),
            .vertex = {.module = module.get(), .entryPoint = gpu::to_wgpu_string("vs")},
            .primitive = {.topology = WGPUPrimitiveTopology_TriangleList},
            .depthStencil = &depth_state,
            .multisample = {.count = 1, .mask = 0xFFFFFFFF, .alphaToCoverageEnabled = 0},
            .fragment = &fragment,
        };
        gpu::RenderPipeline pipeline(wgpuDeviceCreateRenderPipeline(gpu_->device.get(), &pipeline_descriptor));

        const WGPURenderPassDepthStencilAttachment depth{
            .view = target.view.get(),
            .depthLoadOp = WGPULoadOp_Clear,
            .depthStoreOp = WGPUStoreOp_Store,
            .depthClearValue = 0.5f,
        };
        const WGPURenderPassDescriptor pass_descriptor{.depthStencilAttachment = &depth};
        gpu::CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(gpu_->device.get(), nullptr));
        gpu::RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
        wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
        wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
        wgpuRenderPassEncoderEnd(pass.get());
        submit(encoder);
        return target;
    }

    static void submit(gpu::CommandEncoder& encoder) {
        gpu::CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), nullptr));
        WGPUCommandBuffer raw = commands.get();
        wgpuQueueSubmit(gpu_->queue.get(), 1, &raw);
    }

    // Records one pick at `ndc` in its own command buffer and submits it. False when skipped.
    bool record(std::array<float, 2> ndc, const Mat4& inverse_view_projection, orvane::GpuTimer* timer = nullptr) {
        gpu::CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(gpu_->device.get(), nullptr));
        const bool recorded = record_pick(*pick_, gpu_->queue.get(), encoder.get(), group_.get(), {kWidth, kHeight},
                                          ndc, inverse_view_projection, timer);
        if (timer != nullptr) timer->end_frame();
        gpu::CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), nullptr));
        gpu::CommandBuffer resolve = timer != nullptr ? timer->resolve(*gpu_) : gpu::CommandBuffer{};
        const WGPUCommandBuffer submitted[] = {commands.get(), resolve.get()};
        wgpuQueueSubmit(gpu_->queue.get(), resolve ? 2 : 1, submitted);
        return recorded;
    }

    // The test's wait, as the host's device poll would eventually deliver it.
    void wait_for_map() { orvane::wait_for(*gpu_, pick_->map_future); }

    // A whole pick: record, submit, request, wait, collect.
    void pick_at(std::array<float, 2> ndc, const Mat4& inverse_view_projection) {
        ASSERT_TRUE(record(ndc, inverse_view_projection));
        request_map(*pick_);
        wait_for_map();
        collect(*pick_, grab_);
    }

    static orvane::GpuContext* gpu_;  // the shared device
    static DepthTarget* depth_;
    std::unique_ptr<Pick> pick_;
    gpu::BindGroup group_;
    GrabState grab_;
    TestCamera camera_;
};

orvane::GpuContext* PickDevice::gpu_ = nullptr;
PickDevice::DepthTarget* PickDevice::depth_ = nullptr;

TEST_F(PickDevice, ReadsTheDepthUnderThePointerAsAWorldPoint) {
    struct Case {
        const char* name;
        std::array<float, 2> ndc;
        PickPixel pixel;
    } cases[] = {
        {"inside", pixel_centre_ndc({2, 3}, {kWidth, kHeight}), {2, 3}},
        {"off the top-left corner", {-3, 5}, {0, 0}},
        {"bottom row", {-0.1f, -0.95f}, {3, 5}},
        {"background", {3, -5}, {7, 5}},
        {"last blob column", {0.4f, 0.1f}, {5, 2}},
        {"background again", {0.6f, 0.9f}, {6, 0}},
    };
    std::optional<Vec3> last_hit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pick_at(c.ndc, camera_.inverse_view_projection);
        const float depth = texel_depth(c.pixel.x, c.pixel.y);
        if (depth < 1.0f) {
            EXPECT_TRUE(grab_.pick_valid);
            // Picked at the texel's centre, whatever the pointer's position inside it.
            expect_projects_to(camera_.view_projection, grab_.picked_point,
                               pixel_centre_ndc(c.pixel, {kWidth, kHeight}), depth);
            last_hit = grab_.picked_point;
        } else {
            EXPECT_FALSE(grab_.pick_valid);
            ASSERT_TRUE(last_hit.has_value());
            EXPECT_EQ(grab_.picked_point, *last_hit);
        }
        EXPECT_EQ(pick_->records.status.load(), MapStatus::Idle);
    }
}

TEST_F(PickDevice, NothingWaitsAndOnePickIsInFlight) {
    ASSERT_TRUE(record({0, 0}, camera_.inverse_view_projection));
    request_map(*pick_);
    EXPECT_EQ(pick_->records.status.load(), MapStatus::Requested);
    const uint64_t requested = pick_->map_future.id;

    // The callback only runs when events are processed: the update sees the map still pending.
    collect(*pick_, grab_);
    EXPECT_TRUE(pick_->records.in_flight.present);
    EXPECT_FALSE(grab_.pick_valid);
    // A second pick is not recorded, and no second map requested.
    EXPECT_FALSE(record({-0.5f, 0.5f}, camera_.inverse_view_projection));
    EXPECT_FALSE(pick_->records.pending.present);
    request_map(*pick_);
    EXPECT_EQ(pick_->map_future.id, requested);

    wait_for_map();
    EXPECT_EQ(pick_->records.status.load(), MapStatus::Mapped);
    collect(*pick_, grab_);
    EXPECT_TRUE(grab_.pick_valid);
    expect_projects_to(camera_.view_projection, grab_.picked_point, pixel_centre_ndc({4, 3}, {kWidth, kHeight}),
                       texel_depth(4, 3));
    // Settled: the next pick records and maps again.
    EXPECT_TRUE(record({-0.5f, 0.5f}, camera_.inverse_view_projection));
    request_map(*pick_);
    EXPECT_NE(pick_->map_future.id, requested);
    wait_for_map();
    collect(*pick_, grab_);
    expect_projects_to(camera_.view_projection, grab_.picked_point, pixel_centre_ndc({2, 1}, {kWidth, kHeight}),
                       texel_depth(2, 1));
}

TEST_F(PickDevice, AFailedMapKeepsTheLastResultAndTheNextPickWorks) {
    pick_at({0, 0}, camera_.inverse_view_projection);
    ASSERT_TRUE(grab_.pick_valid);
    const Vec3 hit = grab_.picked_point;

    // Unmapping while the map is pending aborts it: the callback reports a failure.
    ASSERT_TRUE(record({0.9f, -0.9f}, camera_.inverse_view_projection));  // background
    request_map(*pick_);
    wgpuBufferUnmap(pick_->readback.get());
    wait_for_map();
    EXPECT_EQ(pick_->records.status.load(), MapStatus::Failed);
    collect(*pick_, grab_);
    EXPECT_TRUE(grab_.pick_valid);
    EXPECT_EQ(grab_.picked_point, hit);
    EXPECT_EQ(pick_->records.status.load(), MapStatus::Idle);
    EXPECT_FALSE(pick_->records.in_flight.present);

    pick_at({0.9f, -0.9f}, camera_.inverse_view_projection);
    EXPECT_FALSE(grab_.pick_valid);
    pick_at({-0.7f, 0.7f}, camera_.inverse_view_projection);
    EXPECT_TRUE(grab_.pick_valid);
    expect_projects_to(camera_.view_projection, grab_.picked_point, pixel_centre_ndc({1, 0}, {kWidth, kHeight}),
                       texel_depth(1, 0));
}

TEST_F(PickDevice, APickDroppedWithAMapPendingIsHarmless) {
    // As after a device loss: the pick goes while its map is pending; the callback still comes.
    ASSERT_TRUE(record({0, 0}, camera_.inverse_view_projection));
    request_map(*pick_);
    group_.reset();
    pick_.reset();
    orvane::wait_idle(*gpu_);
    wgpuInstanceProcessEvents(gpu_->instance.get());
}

TEST_F(PickDevice, ThePickPassIsTimed) {
    std::unique_ptr<orvane::GpuTimer> timer = orvane::GpuTimer::create(*gpu_);
    if (!timer) GTEST_SKIP() << "the adapter has no timestamp queries";
    orvane::GpuRecords records;
    timer->collect(*gpu_, records);  // opens the first frame
    ASSERT_TRUE(record({0, 0}, camera_.inverse_view_projection, timer.get()));
    timer->request_readbacks();
    timer->wait_for_readbacks(*gpu_);
    timer->collect(*gpu_, records);
    ASSERT_EQ(records.frames.size(), 1u);
    const auto passes = records.passes_of(records.frames[0]);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].label, "pick");
    EXPECT_GE(passes[0].ms, 0.0);
}

TEST_F(PickDevice, ABrokenShaderIsAFailureNotAStop) {
    auto broken = create_pick(*gpu_, "@compute @workgroup_size(1) fn main() { let x: f32 = true; }");
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().find("the pick pipeline doesn't compile: "), std::string::npos) << broken.error();
    EXPECT_EQ(broken.error().find('\n'), std::string::npos) << "one line";
}

}  // namespace
}  // namespace squelm
