// The GPU context on the real device, and the surface-format rule.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gpu/context.h"
#include "runner/app.h"

namespace orvane {
namespace {

// Each case gives the formats on offer, whether a non-sRGB format is wanted, and the expected
// pick; an empty list falls back to the BGRA8 format of the wanted kind.
TEST(SurfaceFormat, Rule) {
    using F = WGPUTextureFormat;
    struct Case {
        std::vector<F> available;
        bool unorm;
        F expected;
    } cases[] = {
        {{}, true, WGPUTextureFormat_BGRA8Unorm},  // no surface: P1
        {{}, false, WGPUTextureFormat_BGRA8UnormSrgb},
        {{WGPUTextureFormat_RGBA8UnormSrgb, WGPUTextureFormat_BGRA8Unorm}, true, WGPUTextureFormat_BGRA8Unorm},
        {{WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_RGBA8UnormSrgb}, true, WGPUTextureFormat_RGBA8Unorm},
        {{WGPUTextureFormat_BGRA8UnormSrgb, WGPUTextureFormat_RGB10A2Unorm}, true, WGPUTextureFormat_RGB10A2Unorm},
        {{WGPUTextureFormat_BGRA8Unorm, WGPUTextureFormat_RGBA8UnormSrgb}, false, WGPUTextureFormat_RGBA8UnormSrgb},
        {{WGPUTextureFormat_RGBA16Float, WGPUTextureFormat_RGB10A2Unorm}, false, WGPUTextureFormat_RGBA16Float},
    };
    for (const Case& c : cases) {
        // Streaming the expected format's name tells a failing case apart from the others.
        EXPECT_EQ(choose_surface_format(c.available, c.unorm), c.expected) << format_name(c.expected);
    }
}

// A null second argument gives a context without a surface, so its format is the rule's empty-list
// case, Bgra8Unorm.
TEST(GpuContext, HeadlessDeviceOnVulkan) {
    auto gpu = create_gpu(AppDescriptor{}, nullptr);
    ASSERT_TRUE(gpu.ok()) << gpu.error();
    EXPECT_EQ(backend_name((*gpu)->backend), "Vulkan");
    EXPECT_FALSE((*gpu)->adapter_name.empty());
    EXPECT_EQ(format_name((*gpu)->surface_format), "Bgra8Unorm");
    EXPECT_FALSE((*gpu)->surface);
    EXPECT_TRUE((*gpu)->linear_sampler);
    EXPECT_TRUE((*gpu)->nearest_sampler);
    EXPECT_TRUE((*gpu)->has_timestamps);  // lavapipe can time passes
    EXPECT_FALSE((*gpu)->is_lost());
}

TEST(GpuContext, MissingRequiredFeatureIsAnError) {
    AppDescriptor descriptor;
    descriptor.required_features = {0x7FFF0001u};
    auto gpu = create_gpu(descriptor, nullptr);
    ASSERT_FALSE(gpu.ok());
    // The error message names the missing feature in hex, as it was requested.
    EXPECT_EQ(gpu.error(), "the GPU lacks the required features [0x7FFF0001]");
}

TEST(GpuContext, LossSetsTheFlagAndSaysWhy) {
    auto gpu = create_gpu(AppDescriptor{}, nullptr);
    ASSERT_TRUE(gpu.ok()) << gpu.error();
    ::testing::internal::CaptureStderr();
    wgpuDeviceForceLoss((*gpu)->device.get(), WGPUDeviceLostReason_Unknown, gpu::to_wgpu_string("test loss"));
    // Processing the instance's events runs the pending device-lost callback, so the flag and the
    // message are checked only after this call.
    wgpuInstanceProcessEvents((*gpu)->instance.get());
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE((*gpu)->is_lost());
    EXPECT_NE(err.find("[orvane-native] the GPU was lost: "), std::string::npos) << err;
    EXPECT_NE(err.find("test loss"), std::string::npos) << err;
}

TEST(GpuContext, BackendVariable) {
    setenv("WGPU_BACKEND", "null", 1);
    auto null_gpu = create_gpu(AppDescriptor{}, nullptr);
    setenv("WGPU_BACKEND", "bogus", 1);
    auto bogus = create_gpu(AppDescriptor{}, nullptr);
    // The variable is cleared before any ASSERT can return early, so a failing check cannot leave
    // WGPU_BACKEND set for later tests.
    unsetenv("WGPU_BACKEND");
    ASSERT_TRUE(null_gpu.ok()) << null_gpu.error();
    EXPECT_EQ(backend_name((*null_gpu)->backend), "Noop");
    ASSERT_FALSE(bogus.ok());
    // The error names the bad value it was given.
    EXPECT_NE(bogus.error().find("bogus"), std::string::npos);
}

}  // namespace
}  // namespace orvane
