// The "cloud" pass on the real device at a tiny size: what lies outside the bounding sphere is the
// vignetted background at depth 1, the centre hits the blob, the dither depends only on the frame
// counter, and a grab without a pull leaves the field untouched. Also the pipeline's failure path
// and the timed pass.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "orvane/app/app.h"
#include "orvane/assets/shader_program.h"
#include "squelm/gpu/cloud/cloud_fixture.h"
#include "src/gpu/cloud/cloud_pass.h"
#include "src/gpu/cloud/parameters.h"
#include "support/gpu.h"
#include "orvane/timer/timer.h"

namespace squelm {
namespace {

namespace gpu = orvane::gpu;

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 40;

// Scene 0 ("Violet") at rest, as the application fills it at time 0 with growth 0.
struct Scene : testing::RestingScene {
    Scene() : testing::RestingScene(testing::resting_scene(kWidth, kHeight)) {}
};

float channel(const Vec4& colour, int c) { return c == 0 ? colour.x : c == 1 ? colour.y : colour.z; }

struct Image {
    std::vector<float> color;  // rgba per pixel
    std::vector<float> depth;
};

class CloudPassTest : public test_support::GpuTest {
protected:
    static void SetUpTestSuite() {
        if (test_support::shared_gpu() == nullptr) return;
        auto cloud = create_cloud(*test_support::shared_gpu());
        ASSERT_TRUE(cloud.ok()) << cloud.error();
        cloud_ = std::make_unique<Cloud>(std::move(cloud).value());
    }
    static void TearDownTestSuite() { cloud_.reset(); }
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(cloud_, nullptr) << "the cloud was not created";
    }

    static gpu::Buffer uniform_buffer(const char* label, const void* bytes, size_t size) {
        const WGPUBufferDescriptor descriptor{
            .label = gpu::to_wgpu_string(label),
            .usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
            .size = size,
        };
        gpu::Buffer buffer(wgpuDeviceCreateBuffer(gpu().device.get(), &descriptor));
        wgpuQueueWriteBuffer(gpu().queue.get(), buffer.get(), 0, bytes, size);
        return buffer;
    }

    static gpu::Texture target(WGPUTextureFormat format, uint32_t width, uint32_t height) {
        const WGPUTextureDescriptor descriptor{
            .label = gpu::to_wgpu_string("test-target"),
            .usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc,
            .dimension = WGPUTextureDimension_2D,
            .size = {width, height, 1},
            .format = format,
        };
        return gpu::Texture(wgpuDeviceCreateTexture(gpu().device.get(), &descriptor));
    }

    // Renders one pass with the given blocks and reads colour and depth back.
    static Image render(const Frame& frame, const Look& look, uint32_t width = kWidth,
                        uint32_t height = kHeight, orvane::GpuTimer* timer = nullptr) {
        gpu::Buffer frame_buffer = uniform_buffer("frame", &frame, sizeof frame);
        gpu::Buffer look_buffer = uniform_buffer("look", &look, sizeof look);
        gpu::BindGroup bind_group = make_cloud_bind_group(gpu(), cloud_->pipeline.get(), frame_buffer.get(),
                                                          cloud_->parameters.get(), look_buffer.get(), cloud_->volume);
        gpu::Texture color = target(kCloudColorFormat, width, height);
        gpu::Texture depth = target(kCloudDepthFormat, width, height);
        gpu::TextureView color_view(wgpuTextureCreateView(color.get(), nullptr));
        gpu::TextureView depth_view(wgpuTextureCreateView(depth.get(), nullptr));

        gpu::CommandEncoder encoder = test_support::make_encoder(gpu(), "cloud-test");
        record_cloud_pass(encoder.get(), color_view.get(), depth_view.get(), bind_group.get(), cloud_->pipeline.get(),
                          timer);
        if (timer != nullptr) timer->end_frame();
        const WGPUCommandBufferDescriptor finished{.label = gpu::to_wgpu_string("cloud-test")};
        gpu::CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), &finished));
        std::vector<WGPUCommandBuffer> submission{commands.get()};
        gpu::CommandBuffer resolve;
        if (timer != nullptr && (resolve = timer->resolve(gpu()))) submission.push_back(resolve.get());
        wgpuQueueSubmit(gpu().queue.get(), submission.size(), submission.data());

        Image image;
        image.color = testing::decode_half_floats(test_support::read_texture(gpu(), color.get(), {width, height, 1}, 8));
        const std::vector<uint8_t> depth_bytes =
            test_support::read_texture(gpu(), depth.get(), {width, height, 1}, 4, WGPUTextureAspect_DepthOnly);
        image.depth.resize(depth_bytes.size() / 4);
        std::memcpy(image.depth.data(), depth_bytes.data(), depth_bytes.size());
        return image;
    }

    static std::unique_ptr<Cloud> cloud_;
};

std::unique_ptr<Cloud> CloudPassTest::cloud_;

// The ray through the centre of pixel (x, y) against a sphere of radius `radius` at the origin:
// b and h of the shader's test (no hit when h < 0).
struct SphereTest {
    std::array<double, 3> direction;
    double b, h;
};

SphereTest sphere_test(const CameraState& camera, uint32_t x, uint32_t y, double radius) {
    const double u = (x + 0.5) / kWidth, v = (y + 0.5) / kHeight;
    const Vec3 far = unproject(camera.inverse_view_projection, float(2 * u - 1), float(1 - 2 * v), 1.0f);
    const std::array<double, 3> o{camera.eye.x, camera.eye.y, camera.eye.z};
    std::array<double, 3> d{far.x - o[0], far.y - o[1], far.z - o[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& c : d) c /= length;
    const double b = o[0] * d[0] + o[1] * d[1] + o[2] * d[2];
    const double g = o[0] * o[0] + o[1] * o[1] + o[2] * o[2] - radius * radius;
    return {d, b, b * b - g};
}

double depth_of(const CameraState& camera, const std::array<double, 3>& p) {
    const Vec4 k = transform(camera.view_projection, {float(p[0]), float(p[1]), float(p[2]), 1.0f});
    return double(k.z) / double(k.w);
}

TEST_F(CloudPassTest, OutsideTheBoundIsTheBackgroundAtDepthOne) {
    const Scene scene;
    const Image image = render(scene.frame, scene.look);
    // Growth 0: reach 0.5 whatever the radius parameter says, so the bound is 0.55.
    const double bound = 0.55;
    int outside = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            if (sphere_test(scene.camera, x, y, bound).h > -0.01) continue;  // keep clear of the edge
            ++outside;
            const size_t i = size_t{y} * kWidth + x;
            const double du = (x + 0.5) / kWidth - 0.5, dv = (y + 0.5) / kHeight - 0.5;
            const double vignette = 0.9 - 1.4 * (du * du + dv * dv);
            for (int c = 0; c < 3; ++c) {
                const double expected = channel(scene.look.background, c) * vignette;
                // Equal up to the rounding of the half-float target (one unit in the last place).
                EXPECT_NEAR(image.color[i * 4 + c], expected, expected * 0x1p-10)
                    << "pixel " << x << "," << y << " channel " << c;
            }
            EXPECT_EQ(image.color[i * 4 + 3], 1.0f);
            EXPECT_EQ(image.depth[i], 1.0f) << "pixel " << x << "," << y;
        }
    }
    EXPECT_GT(outside, int(kWidth * kHeight / 4));
}

TEST_F(CloudPassTest, CentreHitsTheBlobInsideTheBound) {
    const Scene scene;
    const Image image = render(scene.frame, scene.look);
    const uint32_t x = kWidth / 2, y = kHeight / 2;
    const size_t i = size_t{y} * kWidth + x;
    const SphereTest ray = sphere_test(scene.camera, x, y, 0.55);
    ASSERT_GT(ray.h, 0.0);
    auto point = [&](double t) {
        return std::array<double, 3>{scene.camera.eye.x + ray.direction[0] * t,
                                     scene.camera.eye.y + ray.direction[1] * t,
                                     scene.camera.eye.z + ray.direction[2] * t};
    };
    const double near_depth = depth_of(scene.camera, point(-ray.b - std::sqrt(ray.h)));
    const double far_depth = depth_of(scene.camera, point(-ray.b + std::sqrt(ray.h)));
    EXPECT_GE(image.depth[i], near_depth - 1e-6);
    EXPECT_LE(image.depth[i], far_depth + 1e-6);
    EXPECT_LT(image.depth[i], 1.0f);

    const double du = (x + 0.5) / kWidth - 0.5, dv = (y + 0.5) / kHeight - 0.5;
    const double vignette = 0.9 - 1.4 * (du * du + dv * dv);
    double difference = 0;
    for (int c = 0; c < 3; ++c) {
        const float value = image.color[i * 4 + c];
        EXPECT_TRUE(std::isfinite(value) && value >= 0.0f) << "channel " << c << ": " << value;
        difference += std::abs(value - channel(scene.look.background, c) * vignette);
    }
    EXPECT_GT(difference, 0.01) << "the centre shows the background";
    EXPECT_EQ(image.color[i * 4 + 3], 1.0f);
}

// The dither is a function of the frame counter alone: the same counter repeats the image exactly,
// another one moves the march's start.
TEST_F(CloudPassTest, FrameCounterDrivesTheDither) {
    Scene scene;
    const Image first = render(scene.frame, scene.look);
    const Image again = render(scene.frame, scene.look);
    EXPECT_EQ(first.color, again.color);
    EXPECT_EQ(first.depth, again.depth);

    scene.frame.time.z = 1.0f;
    const Image next = render(scene.frame, scene.look);
    EXPECT_NE(first.color, next.color);
    EXPECT_NE(first.depth, next.depth);
}

// A grab point without a pull is not a strand and bends nothing: the image is exactly the one
// without a grab. The same grab with a pull changes it.
TEST_F(CloudPassTest, GrabWithoutPullLeavesTheBlobAlone) {
    Scene scene;
    const Image untouched = render(scene.frame, scene.look);

    const float grab_point[3] = {0.25f, 0.1f, 0.35f};
    scene.look.grab = {grab_point[0], grab_point[1], grab_point[2], 0.3f};
    scene.look.pull = {0.0f, 0.0f, 0.0f, 0.0f};
    const Image grabbed = render(scene.frame, scene.look);
    EXPECT_EQ(untouched.color, grabbed.color);
    EXPECT_EQ(untouched.depth, grabbed.depth);

    scene.look.pull = {0.3f, 0.1f, 0.4f, 0.5f};
    const Image pulled = render(scene.frame, scene.look);
    EXPECT_NE(untouched.color, pulled.color);
    EXPECT_NE(untouched.depth, pulled.depth);
}

TEST_F(CloudPassTest, TimedPassReportsItsLabel) {
    std::unique_ptr<orvane::GpuTimer> timer = orvane::GpuTimer::create(gpu());
    ASSERT_NE(timer, nullptr);
    orvane::GpuRecords records;
    timer->collect(gpu(), records);  // opens the first frame
    ASSERT_TRUE(timer->frame_open());
    const Scene scene;
    (void)render(scene.frame, scene.look, kWidth, kHeight, timer.get());
    timer->request_readbacks();
    orvane::wait_idle(gpu());
    timer->wait_for_readbacks(gpu());
    timer->collect(gpu(), records);
    ASSERT_EQ(records.frames.size(), 1u);
    ASSERT_EQ(records.passes_of(records.frames[0]).size(), 1u);
    EXPECT_EQ(records.passes[0].label, "cloud");
    EXPECT_GT(records.passes[0].ms, 0.0);
}

TEST_F(CloudPassTest, InvalidShaderIsAFailureNotAPipeline) {
    orvane::ShaderProgram broken = cloud_shader_program();
    const uint32_t cloud_lines = broken.pieces.back().line_count;
    broken.source += "\nfn broken() -> f32 { return; }\n";
    broken.pieces.back().line_count += 2;
    const orvane::ShaderProgram alone = orvane::shader_program_from_text("alone.wgsl", "@vertex fn vs() {}");
    const orvane::ShaderProgram* programs[] = {&broken, &alone};
    for (const orvane::ShaderProgram* program : programs) {
        auto pipeline = create_cloud_pipeline(gpu(), *program);
        ASSERT_FALSE(pipeline.ok());
        EXPECT_TRUE(pipeline.error().starts_with("the cloud pipeline doesn't compile: ")) << pipeline.error();
    }
    // The mistake is named at its line in cloud.wgsl, not at its line in the joined program.
    auto pipeline = create_cloud_pipeline(gpu(), broken);
    ASSERT_FALSE(pipeline.ok());
    EXPECT_NE(pipeline.error().find("cloud.wgsl:" + std::to_string(cloud_lines + 2) + ":"), std::string::npos)
        << pipeline.error();
}

}  // namespace
}  // namespace squelm
