// The GPU context on the real device, and the surface-format rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "orvane/app/app.h"
#include "orvane/gpu/context.h"

namespace orvane {
namespace {

// Each row pins down part of the rule. With no formats offered, the pick depends only on the flag:
// BGRA8Unorm for unorm, BGRA8UnormSrgb otherwise. With formats offered, the first one whose
// encoding matches the flag wins: for {RGBA8UnormSrgb, BGRA8Unorm} with unorm, the sRGB entry is
// skipped and BGRA8Unorm is returned. When nothing matches, the first listed format is taken:
// {RGBA16Float, RGB10A2Unorm} without unorm gives RGBA16Float.
TEST(SurfaceFormat, Rule) {
    using F = WGPUTextureFormat;
    // One case: the formats a surface offers, whether linear (unorm) output is wanted, and the
    // format the rule must return.
    struct Case {
        std::vector<F> available;
        bool unorm;
        F expected;
    } cases[] = {
        {{}, true, WGPUTextureFormat_BGRA8Unorm},  // no surface: BGRA8
        {{}, false, WGPUTextureFormat_BGRA8UnormSrgb},
        {{WGPUTextureFormat_RGBA8UnormSrgb, WGPUTextureFormat_BGRA8Unorm}, true, WGPUTextureFormat_BGRA8Unorm},
        {{WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_RGBA8UnormSrgb}, true, WGPUTextureFormat_RGBA8Unorm},
        {{WGPUTextureFormat_BGRA8UnormSrgb, WGPUTextureFormat_RGB10A2Unorm}, true, WGPUTextureFormat_RGB10A2Unorm},
        {{WGPUTextureFormat_BGRA8Unorm, WGPUTextureFormat_RGBA8UnormSrgb}, false, WGPUTextureFormat_RGBA8UnormSrgb},
        {{WGPUTextureFormat_RGBA16Float, WGPUTextureFormat_RGB10A2Unorm}, false, WGPUTextureFormat_RGBA16Float},
    };
    for (const Case& c : cases) {
        // Streaming the expected format's name identifies the failing row, since the rows have no
        // labels.
        EXPECT_EQ(choose_surface_format(c.available, c.unorm), c.expected) << format_name(c.expected);
    }
}

// With nullptr as the second argument the context is built without a surface, so the surface
// format comes from the empty-list branch of the rule above.
TEST(GpuContext, HeadlessDeviceOnVulkan) {
    auto gpu = create_gpu(GpuSettings{}, nullptr);
    ASSERT_TRUE(gpu.ok()) << gpu.error();
    EXPECT_EQ(backend_name((*gpu)->backend), "Vulkan");
    EXPECT_FALSE((*gpu)->adapter_name.empty());
    // This is the same format the rule gives for an empty list with unorm requested.
    EXPECT_EQ(format_name((*gpu)->surface_format), "Bgra8Unorm");
    // No surface is created, yet both samplers and the timestamp capability are still expected to
    // be present.
    EXPECT_FALSE((*gpu)->surface);
    EXPECT_TRUE((*gpu)->linear_sampler);
    EXPECT_TRUE((*gpu)->nearest_sampler);
    EXPECT_TRUE((*gpu)->has_timestamps);  // lavapipe can time passes
    EXPECT_FALSE((*gpu)->is_lost());
}

// Asking for a feature the adapter doesn't offer must fail creation, not silently drop the
// feature.
TEST(GpuContext, MissingRequiredFeatureIsAnError) {
    AppDescriptor descriptor;
    // The expected message lists each missing feature in hexadecimal, inside brackets.
    descriptor.gpu.required_features = {0x7FFF0001u};
    auto gpu = create_gpu(descriptor.gpu, nullptr);
    ASSERT_FALSE(gpu.ok());
    EXPECT_EQ(gpu.error(), "the GPU lacks the required features [0x7FFF0001]");
}

// A forced loss must flip is_lost and print one diagnostic line, with the loss message's newline
// and indentation folded into single spaces.
TEST(GpuContext, LossSetsTheFlagAndSaysWhy) {
    auto gpu = create_gpu(GpuSettings{}, nullptr);
    ASSERT_TRUE(gpu.ok()) << gpu.error();
    ::testing::internal::CaptureStderr();
    wgpuDeviceForceLoss((*gpu)->device.get(), WGPUDeviceLostReason_Unknown,
                        gpu::to_wgpu_string("test loss\n  on two lines"));
    // Pumping the instance's events lets the device-lost callback run before the flag and the
    // captured output are checked.
    wgpuInstanceProcessEvents((*gpu)->instance.get());
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE((*gpu)->is_lost());
    // rfind with position 0 only matches at the start, so this asserts a prefix.
    EXPECT_EQ(err.rfind("[orvane-native] the GPU was lost: ", 0), 0u) << err;
    EXPECT_NE(err.find("test loss on two lines"), std::string::npos) << err;
    // The first newline must be the last character, so the output is exactly one line.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
}

// ---- the GPU library's messages as one-line diagnostics ------------------------------------------

TEST(GpuMessages, FoldedToOneLine) {
    struct Case {
        std::string_view text, folded;
    } cases[] = {
        {"already one line", "already one line"},
        {"first\nsecond", "first second"},
        {"  leading and trailing \n", "leading and trailing"},
        {"windows\r\nline  ends\t\ttabs", "windows line ends tabs"},
        {"Error while parsing WGSL:\n :1:5 error: x\n    fn\n    ^\n\n",
         "Error while parsing WGSL: :1:5 error: x fn ^"},
        {"\n \t\n", ""},
        {"", ""},
    };
    // Runs of whitespace, including \r\n and tabs, collapse to one space, and both ends are
    // trimmed. Whitespace-only or empty input gives an empty string.
    for (const Case& c : cases) EXPECT_EQ(one_line(c.text), c.folded) << c.text;
}

// WGSL that doesn't parse gets a message over several lines, with the offending source quoted.
constexpr std::string_view kBrokenWgsl = "@fragment fn main() -> @location(0) vec4f {\n  return vec4f(1.0, ;\n}\n";

// Every line the run printed is a diagnostic of its own.
void expect_diagnostic_lines(const std::string& err) {
    // An empty capture would pass the loop without checking anything, so it is rejected first.
    ASSERT_FALSE(err.empty());
    // With every line newline-terminated, the last find lands on the final character and the loop
    // ends at err.size().
    EXPECT_EQ(err.back(), '\n') << err;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        std::string line = err.substr(start, end - start);
        // Each line, not just the first, must carry the diagnostic prefix.
        EXPECT_EQ(line.rfind("[orvane-native] ", 0), 0u) << "a line that isn't a diagnostic: " << line;
        start = end + 1;
    }
}

// No error scope is open here, so the shader error reaches the uncaptured-error handler, which
// prints to stderr.
TEST(GpuMessages, UncapturedValidationErrorIsOneLine) {
    auto gpu = create_gpu(GpuSettings{}, nullptr);
    ASSERT_TRUE(gpu.ok()) << gpu.error();
    ::testing::internal::CaptureStderr();
    gpu::ShaderModule module = create_shader_module(**gpu, "broken", kBrokenWgsl);
    wgpuInstanceProcessEvents((*gpu)->instance.get());
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[orvane-native] GPU error: "), std::string::npos) << err;
    // Folding keeps the quoted source text; only the line breaks are removed.
    EXPECT_NE(err.find("return vec4f(1.0, ;"), std::string::npos) << "the source line is kept: " << err;
    expect_diagnostic_lines(err);
}

// With an ErrorScope open, the same shader error comes back through the returned Status instead of
// stderr, and it is still folded to one line.
TEST(GpuMessages, ScopedErrorIsOneLine) {
    auto gpu = create_gpu(GpuSettings{}, nullptr);
    ASSERT_TRUE(gpu.ok()) << gpu.error();
    ErrorScope scope(**gpu);
    gpu::ShaderModule module = create_shader_module(**gpu, "broken", kBrokenWgsl);
    const Status compiled = scope.close();
    // A Status converts to false when the scope caught an error.
    ASSERT_FALSE(compiled);
    EXPECT_EQ(compiled.error().find('\n'), std::string::npos) << compiled.error();
    EXPECT_NE(compiled.error().find("return vec4f(1.0, ;"), std::string::npos) << compiled.error();
}

// recreate_gpu reuses the lost context's instance and adapter and builds only a new device. Three
// rounds check that a rebuilt context can itself be lost and rebuilt.
TEST(GpuContext, RebuildAfterLossKeepsTheInstanceAndAdapter) {
    auto created = create_gpu(GpuSettings{}, nullptr);
    ASSERT_TRUE(created.ok()) << created.error();
    std::unique_ptr<GpuContext> lost = std::move(created).value();
    // The raw handles are kept so later rounds can compare identity, not just that a value is
    // present.
    const WGPUInstance instance = lost->instance.get();
    const WGPUAdapter adapter = lost->adapter.get();
    ::testing::internal::CaptureStderr();
    wgpuDeviceForceLoss(lost->device.get(), WGPUDeviceLostReason_Unknown, gpu::to_wgpu_string("test loss"));
    wgpuInstanceProcessEvents(instance);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(lost->is_lost());

    for (int round = 0; round < 3; ++round) {
        auto rebuilt = recreate_gpu(*lost, GpuSettings{}, nullptr);
        ASSERT_TRUE(rebuilt.ok()) << rebuilt.error();
        std::unique_ptr<GpuContext> gpu = std::move(rebuilt).value();
        EXPECT_EQ(gpu->instance.get(), instance) << round;
        EXPECT_EQ(gpu->adapter.get(), adapter) << round;
        EXPECT_EQ(gpu->adapter_name, lost->adapter_name);
        EXPECT_FALSE(gpu->is_lost());
        EXPECT_TRUE(gpu->linear_sampler && gpu->nearest_sampler);

        // The new device works: a buffer, a submission, no error.
        ErrorScope scope(*gpu);
        // CopyDst usage is enough for a queue write. The 256-byte size matches the data written
        // below.
        WGPUBufferDescriptor descriptor{
            .label = gpu::to_wgpu_string("rebuilt"), .usage = WGPUBufferUsage_CopyDst, .size = 256};
        gpu::Buffer buffer(wgpuDeviceCreateBuffer(gpu->device.get(), &descriptor));
        const std::vector<uint8_t> bytes(256, 7);
        wgpuQueueWriteBuffer(gpu->queue.get(), buffer.get(), 0, bytes.data(), bytes.size());
        // Waiting lets the queued write run on the new device before the scope is closed and
        // checked.
        wait_idle(*gpu);
        const Status worked = scope.close();
        EXPECT_TRUE(worked) << worked.error();

        ::testing::internal::CaptureStderr();
        wgpuDeviceForceLoss(gpu->device.get(), WGPUDeviceLostReason_Unknown, gpu::to_wgpu_string("again"));
        wgpuInstanceProcessEvents(instance);
        ::testing::internal::GetCapturedStderr();
        lost = std::move(gpu);  // the old device goes; the next round rebuilds from this one
    }
}

// The backend is chosen by name: "null" maps to the Noop backend, and an unknown name fails with
// an error that repeats the name.
TEST(GpuContext, BackendByName) {
    GpuSettings null_settings;
    null_settings.backend = "null";
    auto null_gpu = create_gpu(null_settings, nullptr);
    GpuSettings bogus_settings;
    bogus_settings.backend = "bogus";
    auto bogus = create_gpu(bogus_settings, nullptr);
    ASSERT_TRUE(null_gpu.ok()) << null_gpu.error();
    EXPECT_EQ(backend_name((*null_gpu)->backend), "Noop");
    ASSERT_FALSE(bogus.ok());
    EXPECT_NE(bogus.error().find("bogus"), std::string::npos);
}

}  // namespace
}  // namespace orvane
