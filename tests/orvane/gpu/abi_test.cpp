// End-to-end checks that our own WebGPU declarations match the linked library: real instance,
// adapter and device (Vulkan; lavapipe when there is no GPU), real commands, results read back.
// A wrong struct layout shows up here as a validation error, a bad value or a crash.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"
#include "orvane/gpu/wgpu_abi.h"
#include "support/gpu.h"

// Dawn's own exported helper (not part of the C API): the names of the toggles a device runs with.
// Used only here, to prove that the toggles descriptor reaches the device.
namespace dawn::native {
// Runs WebGPU end to end through the project's own declarations against the linked library and
// checks that real results come back. The GpuAbiTest fixture builds an instance, adapter, device
// and queue by hand in SetUp and stores them in a GpuContext that the tests reach through
// references. Every asynchronous request is made blocking by passing its future to wait, which
// relies on the timed-wait capability the instance is created with. Tests record commands with
// make_encoder, hand the encoder to submit, then read results with read_back for buffers or
// read_texture for textures, both of which block until the data is on the host. Errors the device
// reports outside an error scope are collected by a callback and turned into failures in TearDown,
// so any unexpected validation error fails the test that caused it. The declaration here is Dawn's
// exported helper listing the toggles a device runs with, which one test checks.
std::vector<const char*> GetTogglesUsed(WGPUDevice device);
}

namespace {

using namespace orvane::gpu;

// Guards against a hang only; nothing here measures time.
constexpr uint64_t kWaitLimitNs = 60'000'000'000ull;

// Each test gets a fresh instance, adapter and device from SetUp; nothing is shared between tests,
// so a test that loses or resets its device does not affect the next one.
class GpuAbiTest : public ::testing::Test {
protected:
    // Written by callbacks; declared before the handles so they outlive the device's last callback.
    std::vector<std::string> uncaptured_errors;
    // Holds zero until the device-lost callback writes it.
    WGPUDeviceLostReason lost_reason{};
    std::string lost_message;
    // Counted so a test can prove the loss was delivered exactly once, not once per event pump.
    int lost_calls = 0;

    // Filled once in SetUp and then passed as the device's requiredLimits, so the device asks for
    // everything the adapter offers; the first test relies on this to expect equal limits back
    // from the device.
    WGPULimits adapter_limits;
    // The handles are made by hand below; the context only holds them, so the shared read-back works here.
    orvane::GpuContext gpu;
    // These are references into gpu, so resetting one, as the Xlib test does with queue and
    // device, changes what the context holds and later destroys.
    Instance& instance = gpu.instance;
    Adapter& adapter = gpu.adapter;
    Device& device = gpu.device;
    Queue& queue = gpu.queue;

    void SetUp() override {
        // The timed-wait capability is required because wait passes a nonzero timeout to
        // wgpuInstanceWaitAny; without it the waits would not be allowed.
        WGPUInstanceDescriptor instance_descriptor{.capabilities = {.timedWaitAnyEnable = 1}};
        instance.reset(wgpuCreateInstance(&instance_descriptor));
        ASSERT_TRUE(instance);

        // The reply lives on this stack frame; with WaitAnyOnly the callback runs only inside
        // wgpuInstanceWaitAny, so it always writes while the frame is still alive.
        struct AdapterReply {
            WGPURequestAdapterStatus status{};
            WGPUAdapter adapter = nullptr;
            std::string message;
        } adapter_reply;
        // Empty options leave the choice of adapter to the library; the first test then checks
        // that it is Vulkan.
        WGPURequestAdapterOptions options{};
        WGPUFuture adapter_future = wgpuInstanceRequestAdapter(
            instance.get(), &options,
            {.mode = WGPUCallbackMode_WaitAnyOnly,
             .callback =
                 [](WGPURequestAdapterStatus status, WGPUAdapter granted, WGPUStringView message, void* out, void*) {
                     // userdata1 carries the reply's address; the second userdata slot is not used
                     // by any callback in this fixture.
                     auto* reply = static_cast<AdapterReply*>(out);
                     *reply = {status, granted, from_wgpu_string(message)};
                 },
             .userdata1 = &adapter_reply});
        // If the wait times out or fails, SetUp stops here and the test body does not run.
        ASSERT_TRUE(wait(adapter_future));
        ASSERT_EQ(adapter_reply.status, WGPURequestAdapterStatus_Success) << adapter_reply.message;
        // The raw handle is only adopted after the status check, so a failed request never reaches
        // the owning wrapper.
        adapter.reset(adapter_reply.adapter);
        ASSERT_TRUE(adapter);
        // Reads every limit of the adapter into the fixture field used below as requiredLimits.
        ASSERT_EQ(wgpuAdapterGetLimits(adapter.get(), &adapter_limits), WGPUStatus_Success);

        // The toggles the framework sets: exact timestamps, and no bounds checks in shaders.
        const char* enabled[] = {"disable_robustness"};
        // A name listed here must end up absent from the device's used toggles; the toggle test
        // checks both lists.
        const char* disabled[] = {"timestamp_quantization"};
        // This record reaches the device only through nextInChain of the device descriptor below;
        // a layout mismatch in the chain header would make the toggles silently vanish, which the
        // toggle test would catch.
        WGPUDawnTogglesDescriptor toggles{
            .enabledToggleCount = 1, .enabledToggles = enabled, .disabledToggleCount = 1, .disabledToggles = disabled};
        // Only features the adapter reports are required, since asking for an unsupported one
        // makes the device request fail; the tests that need them ask wgpuDeviceHasFeature and
        // skip otherwise.
        std::vector<WGPUFeatureName> features;
        for (WGPUFeatureName wanted : {WGPUFeatureName_TimestampQuery, WGPUFeatureName_RG11B10UfloatRenderable})
            if (wgpuAdapterHasFeature(adapter.get(), wanted)) features.push_back(wanted);

        // Each string label goes through to_wgpu_string, and the feature count comes from the
        // vector so an adapter without either feature requests an empty list.
        WGPUDeviceDescriptor device_descriptor{
            .nextInChain = &toggles.chain,
            .label = to_wgpu_string("orvane-abi-test"),
            .requiredFeatureCount = features.size(),
            .requiredFeatures = features.data(),
            .requiredLimits = &adapter_limits,
            .defaultQueue = {.label = to_wgpu_string("orvane-abi-queue")},
            .deviceLostCallbackInfo = {.mode = WGPUCallbackMode_AllowSpontaneous,
                                       .callback =
                                           [](const WGPUDevice*, WGPUDeviceLostReason reason, WGPUStringView message,
                                              void* self, void*) {
                                               // self is the fixture pointer given as userdata1;
                                               // with AllowSpontaneous this can run at any moment,
                                               // including while the device is released at fixture
                                               // destruction, which is why the fields it writes are
                                               // declared before the handles.
                                               auto* test = static_cast<GpuAbiTest*>(self);
                                               test->lost_reason = reason;
                                               test->lost_message = from_wgpu_string(message);
                                               ++test->lost_calls;
                                           },
                                       .userdata1 = this},
            .uncapturedErrorCallbackInfo = {.callback =
                                                [](const WGPUDevice*, WGPUErrorType, WGPUStringView message, void* self,
                                                   void*) {
                                                    // Only collected here; TearDown turns each message
                                                    // into a test failure, so callbacks never fail a
                                                    // test from inside the library.
                                                    static_cast<GpuAbiTest*>(self)->uncaptured_errors.push_back(
                                                        from_wgpu_string(message));
                                                },
                                            .userdata1 = this},
        };
        // Filled by the WaitAnyOnly callback below in the same way as AdapterReply.
        struct DeviceReply {
            WGPURequestDeviceStatus status{};
            WGPUDevice device = nullptr;
            std::string message;
        } device_reply;
        WGPUFuture device_future = wgpuAdapterRequestDevice(
            adapter.get(), &device_descriptor,
            {.mode = WGPUCallbackMode_WaitAnyOnly,
             .callback =
                 [](WGPURequestDeviceStatus status, WGPUDevice granted, WGPUStringView message, void* out, void*) {
                     auto* reply = static_cast<DeviceReply*>(out);
                     *reply = {status, granted, from_wgpu_string(message)};
                 },
             .userdata1 = &device_reply});
        // Waiting here also delivers the device callback, so device_reply is complete once this
        // returns true.
        ASSERT_TRUE(wait(device_future));
        ASSERT_EQ(device_reply.status, WGPURequestDeviceStatus_Success) << device_reply.message;
        device.reset(device_reply.device);
        // The queue is the default one configured by defaultQueue in the descriptor.
        queue.reset(wgpuDeviceGetQueue(device.get()));
        ASSERT_TRUE(queue);
    }

    // Runs after each test body, while the device may still be alive, so errors raised by the
    // test's own commands are reported against that test.
    void TearDown() override {
        for (const std::string& error : uncaptured_errors) ADD_FAILURE() << "GPU error: " << error;
    }

    // Waits on one future with the 60-second limit; returns true only when the wait call succeeded
    // and the future is marked completed, so a timeout gives false rather than hanging.
    bool wait(WGPUFuture future) {
        WGPUFutureWaitInfo info{.future = future};
        return wgpuInstanceWaitAny(instance.get(), 1, &info, kWaitLimitNs) == WGPUWaitStatus_Success && info.completed;
    }

    // The buffer is not mapped at creation; the wrapper may hold a null handle, which callers
    // check with ASSERT_TRUE.
    Buffer make_buffer(const char* label, uint64_t size, WGPUBufferUsage usage) {
        WGPUBufferDescriptor descriptor{.label = to_wgpu_string(label), .usage = usage, .size = size};
        return Buffer(wgpuDeviceCreateBuffer(device.get(), &descriptor));
    }

    // Builds a single 2D texture of the given size and format; depth or layer count is left to the
    // descriptor's defaults.
    Texture make_texture(const char* label, uint32_t width, uint32_t height, WGPUTextureFormat format,
                         WGPUTextureUsage usage) {
        WGPUTextureDescriptor descriptor{.label = to_wgpu_string(label),
                                         .usage = usage,
                                         .dimension = WGPUTextureDimension_2D,
                                         .size = {.width = width, .height = height},
                                         .format = format};
        return Texture(wgpuDeviceCreateTexture(device.get(), &descriptor));
    }

    // The WGSL source is chained through nextInChain; an invalid program still yields a module
    // object, which the broken-shader test uses to read compilation messages.
    ShaderModule make_shader(const char* label, const char* wgsl) {
        WGPUShaderSourceWGSL source{.code = to_wgpu_string(wgsl)};
        WGPUShaderModuleDescriptor descriptor{.nextInChain = &source.chain, .label = to_wgpu_string(label)};
        return ShaderModule(wgpuDeviceCreateShaderModule(device.get(), &descriptor));
    }

    // Every test records into a fresh encoder from here and gives it to submit.
    CommandEncoder make_encoder() {
        WGPUCommandEncoderDescriptor descriptor{.label = to_wgpu_string("orvane-abi-encoder")};
        return CommandEncoder(wgpuDeviceCreateCommandEncoder(device.get(), &descriptor));
    }

    // Takes the encoder by value so the caller's handle is moved out and cannot be reused after
    // finishing; the command buffer and encoder are released when this returns, after the submit.
    void submit(CommandEncoder encoder) {
        WGPUCommandBufferDescriptor descriptor{.label = to_wgpu_string("orvane-abi-commands")};
        CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), &descriptor));
        WGPUCommandBuffer raw = commands.get();
        wgpuQueueSubmit(queue.get(), 1, &raw);
    }

    // Maps a MAP_READ buffer, copies `size` bytes out and unmaps it.
    std::vector<uint8_t> read_back(WGPUBuffer buffer, size_t size) {
        // Captures the map status and message from the WaitAnyOnly callback below.
        struct MapReply {
            WGPUMapAsyncStatus status{};
            std::string message;
        } reply;
        WGPUFuture future =
            wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, size,
                               {.mode = WGPUCallbackMode_WaitAnyOnly,
                                .callback =
                                    [](WGPUMapAsyncStatus status, WGPUStringView message, void* out, void*) {
                                        *static_cast<MapReply*>(out) = {status, from_wgpu_string(message)};
                                    },
                                .userdata1 = &reply});
        // EXPECT rather than ASSERT because this function returns a value; on failure it returns
        // an empty vector and callers catch that with a size check.
        EXPECT_TRUE(wait(future));
        EXPECT_EQ(reply.status, WGPUMapAsyncStatus_Success) << reply.message;
        // Reading the mapped range of an unmapped buffer would fail, so the function stops here
        // with no bytes.
        if (reply.status != WGPUMapAsyncStatus_Success) return {};
        // The pointer is valid only until the unmap below, so the bytes are copied into the vector
        // before unmapping.
        const auto* mapped = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer, 0, size));
        EXPECT_NE(mapped, nullptr);
        std::vector<uint8_t> bytes = mapped ? std::vector<uint8_t>(mapped, mapped + size) : std::vector<uint8_t>{};
        wgpuBufferUnmap(buffer);
        return bytes;
    }

    // Mip 0 of a 2D texture, tightly packed.
    std::vector<uint8_t> read_texture(WGPUTexture texture, uint32_t width, uint32_t height, uint32_t texel_bytes = 4,
                                      WGPUTextureAspect aspect = WGPUTextureAspect_All) {
        // Delegates to the shared support helper with a depth of 1, so only one layer is read.
        return test_support::read_texture(gpu, texture, {width, height, 1}, texel_bytes, aspect);
    }
};

// An RGBA8 pixel of a tightly packed image `width` pixels wide.
void expect_pixel(const std::vector<uint8_t>& rows, uint32_t width, uint32_t x, uint32_t y, std::array<int, 4> want) {
    // Checks the vector holds the whole pixel before indexing: for width 8 and pixel (3, 7) it
    // needs (7 * 8 + 3 + 1) * 4 = 240 bytes.
    ASSERT_GE(rows.size(), (size_t{y} * width + x + 1) * 4);
    // Each channel may differ by one step, which allows for rounding when floats become bytes.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(rows[(y * width + x) * 4 + c], want[c], 1) << "pixel (" << x << ", " << y << ") channel " << c;
}

// Reads adapter information, limits and features and checks both their values and that structs
// filled by the library have their later members written.
TEST_F(GpuAbiTest, AdapterIsVulkanWithInformationLimitsAndFeatures) {
    WGPUAdapterInfo info{};
    ASSERT_EQ(wgpuAdapterGetInfo(adapter.get(), &info), WGPUStatus_Success);
    const std::string vendor = from_wgpu_string(info.vendor);
    const std::string name = from_wgpu_string(info.device);
    const std::string description = from_wgpu_string(info.description);
    // The fixture's adapter request has no backend choice, so this is where a non-Vulkan pick
    // would fail.
    EXPECT_EQ(info.backendType, WGPUBackendType_Vulkan);
    EXPECT_FALSE(vendor.empty());
    EXPECT_FALSE(name.empty());
    EXPECT_FALSE(description.empty());
    // Together with the next check this keeps the adapter type within the range from DiscreteGPU
    // up to Unknown of the enum.
    EXPECT_GE(info.adapterType, WGPUAdapterType_DiscreteGPU);
    EXPECT_LE(info.adapterType, WGPUAdapterType_Unknown);
    EXPECT_NE(info.vendorID, 0u);
    // The last members: a shifted layout would show garbage here.
    EXPECT_LE(info.subgroupMinSize, info.subgroupMaxSize);
    EXPECT_LE(info.subgroupMaxSize, 128u);
    std::printf("adapter: %s / %s / %s (type %u, vendor 0x%x, subgroups %u..%u)\n", vendor.c_str(), name.c_str(),
                description.c_str(), unsigned(info.adapterType), info.vendorID, info.subgroupMinSize,
                info.subgroupMaxSize);
    // The strings were copied into std::string above, so freeing the library-owned members here
    // leaves them usable.
    wgpuAdapterInfoFreeMembers(info);

    const WGPULimits& limits = adapter_limits;
    EXPECT_GE(limits.maxTextureDimension2D, 4096u);
    EXPECT_GE(limits.maxTextureDimension3D, 256u);
    EXPECT_GE(limits.maxBindGroups, 4u);
    EXPECT_GE(limits.maxUniformBufferBindingSize, 16384u);
    // At least 256 MiB.
    EXPECT_GE(limits.maxBufferSize, uint64_t{256} << 20);
    // A power-of-two test: x & (x - 1) is zero only for powers of two, for example 256 & 255 = 0;
    // a value of zero would also pass.
    EXPECT_EQ(limits.minUniformBufferOffsetAlignment & (limits.minUniformBufferOffsetAlignment - 1), 0u);
    EXPECT_GE(limits.maxColorAttachments, 4u);
    EXPECT_GE(limits.maxComputeWorkgroupSizeX, 256u);
    EXPECT_GE(limits.maxComputeWorkgroupsPerDimension, 65535u);
    EXPECT_NE(limits.maxImmediateSize, WGPU_LIMIT_U32_UNDEFINED);  // the struct's last member was written

    // The per-stage storage limits come through their own chained record.
    WGPUCompatibilityModeLimits per_stage;
    // A second query with the per-stage record chained, proving the library follows nextInChain on
    // an output struct.
    WGPULimits chained{.nextInChain = &per_stage.chain};
    ASSERT_EQ(wgpuAdapterGetLimits(adapter.get(), &chained), WGPUStatus_Success);
    // The base struct must be filled the same way with or without the chain.
    EXPECT_EQ(chained.maxTextureDimension2D, limits.maxTextureDimension2D);
    EXPECT_GE(per_stage.maxStorageBuffersInFragmentStage, 4u);
    EXPECT_LE(per_stage.maxStorageBuffersInFragmentStage, limits.maxStorageBuffersPerShaderStage);
    EXPECT_GE(per_stage.maxStorageTexturesInFragmentStage, 4u);
    EXPECT_LE(per_stage.maxStorageTexturesInFragmentStage, limits.maxStorageTexturesPerShaderStage);

    // The device was requested with exactly these limits, so it must report them back.
    WGPULimits device_limits{};
    // The device was created with requiredLimits set to the adapter's limits, so each compared
    // field should be equal.
    ASSERT_EQ(wgpuDeviceGetLimits(device.get(), &device_limits), WGPUStatus_Success);
    EXPECT_EQ(device_limits.maxTextureDimension2D, limits.maxTextureDimension2D);
    EXPECT_EQ(device_limits.maxBufferSize, limits.maxBufferSize);
    EXPECT_EQ(device_limits.maxComputeWorkgroupsPerDimension, limits.maxComputeWorkgroupsPerDimension);
    EXPECT_EQ(device_limits.maxImmediateSize, limits.maxImmediateSize);

    // The library allocates the feature list; it is freed below after use.
    WGPUSupportedFeatures features{};
    wgpuAdapterGetFeatures(adapter.get(), &features);
    ASSERT_GT(features.featureCount, 0u);
    bool listed_timestamps = false;
    for (size_t i = 0; i < features.featureCount; ++i) {
        EXPECT_TRUE(wgpuAdapterHasFeature(adapter.get(), features.features[i])) << features.features[i];
        // Remembers whether the adapter listed timestamp queries, to compare with what SetUp asked
        // the device for.
        listed_timestamps |= features.features[i] == WGPUFeatureName_TimestampQuery;
    }
    wgpuSupportedFeaturesFreeMembers(features);
    // SetUp requires TimestampQuery exactly when the adapter has it, so the device has the feature
    // exactly when the list contained it.
    EXPECT_EQ(listed_timestamps, bool(wgpuDeviceHasFeature(device.get(), WGPUFeatureName_TimestampQuery)));
}

// Writes known bytes with the queue, copies them on the GPU into a mappable buffer and compares,
// then waits for the queue to report idle.
TEST_F(GpuAbiTest, BufferBytesRoundTripThroughQueueWriteAndCopy) {
    constexpr size_t kSize = 256;
    Buffer source = make_buffer("orvane-abi-source", kSize, WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst);
    Buffer target = make_buffer("orvane-abi-target", kSize, WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst);
    ASSERT_TRUE(source && target);
    // The size reported by the library must match the requested 256 bytes.
    EXPECT_EQ(wgpuBufferGetSize(source.get()), kSize);

    std::array<uint8_t, kSize> bytes{};
    // Bytes run 7, 8, …, 255, 0, …, 6, wrapping once, so every position has a distinct value and a
    // shifted copy is caught.
    std::iota(bytes.begin(), bytes.end(), uint8_t{7});
    // The queue write runs before the command buffer submitted afterwards, so the copy sees these
    // bytes.
    wgpuQueueWriteBuffer(queue.get(), source.get(), 0, bytes.data(), bytes.size());
    CommandEncoder encoder = make_encoder();
    wgpuCommandEncoderCopyBufferToBuffer(encoder.get(), source.get(), 0, target.get(), 0, kSize);
    submit(std::move(encoder));

    std::vector<uint8_t> back = read_back(target.get(), kSize);
    ASSERT_EQ(back.size(), kSize);
    // A full byte comparison of all 256 bytes.
    EXPECT_EQ(0, std::memcmp(back.data(), bytes.data(), kSize));

    struct WorkDone {
        WGPUQueueWorkDoneStatus status{};
    } done;
    // Asked after the read-back, so the only work left is already finished; the test checks the
    // callback's status arrives intact.
    WGPUFuture idle = wgpuQueueOnSubmittedWorkDone(
        queue.get(), {.mode = WGPUCallbackMode_WaitAnyOnly,
                      .callback = [](WGPUQueueWorkDoneStatus status, WGPUStringView, void* out,
                                     void*) { static_cast<WorkDone*>(out)->status = status; },
                      .userdata1 = &done});
    ASSERT_TRUE(wait(idle));
    EXPECT_EQ(done.status, WGPUQueueWorkDoneStatus_Success);
}

// Clears a 4×4 RGBA8 texture in a render pass with no draws and reads it back through a texture
// copy.
TEST_F(GpuAbiTest, RenderPassClearReadsBackThroughTextureCopy) {
    Texture target = make_texture("orvane-abi-clear", 4, 4, WGPUTextureFormat_RGBA8Unorm,
                                  WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
    ASSERT_TRUE(target);
    EXPECT_EQ(wgpuTextureGetWidth(target.get()), 4u);
    EXPECT_EQ(wgpuTextureGetHeight(target.get()), 4u);
    EXPECT_EQ(wgpuTextureGetFormat(target.get()), WGPUTextureFormat_RGBA8Unorm);
    // A null descriptor gives the default view of the whole texture.
    TextureView view(wgpuTextureCreateView(target.get(), nullptr));

    CommandEncoder encoder = make_encoder();
    // Clear values map to bytes as value × 255: 0.2 → 51, 0.4 → 102, 0.6 → 153, 0.8 → 204.
    WGPURenderPassColorAttachment color{.view = view.get(),
                                        .loadOp = WGPULoadOp_Clear,
                                        .storeOp = WGPUStoreOp_Store,
                                        .clearValue = {0.2, 0.4, 0.6, 0.8}};
    WGPURenderPassDescriptor pass_descriptor{
        .label = to_wgpu_string("orvane-abi-clear-pass"), .colorAttachmentCount = 1, .colorAttachments = &color};
    // Beginning and ending the pass with no draw still performs the load op, so the clear alone
    // writes the texture.
    RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
    wgpuRenderPassEncoderEnd(pass.get());
    submit(std::move(encoder));

    // Reads the whole 4×4 image, 4 bytes per texel by default.
    std::vector<uint8_t> rows = read_texture(target.get(), 4, 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) expect_pixel(rows, 4, x, y, {51, 102, 153, 204});
}

// Passes only if the toggles chained in SetUp reached the device: the enabled one appears, the
// disabled one does not.
TEST_F(GpuAbiTest, DeviceRunsWithTheRequestedToggles) {
    std::vector<std::string_view> used;
    // string_view is used so std::find compares text by content rather than pointer identity.
    for (const char* name : dawn::native::GetTogglesUsed(device.get())) used.emplace_back(name);
    EXPECT_NE(std::find(used.begin(), used.end(), "disable_robustness"), used.end());
    EXPECT_EQ(std::find(used.begin(), used.end(), "timestamp_quantization"), used.end());
}

// The little-endian bytes of the values, one after another, as a texel holds them.
template <typename... T>
std::vector<uint8_t> bytes_of(T... values) {
    // The total size is the sum of each argument's size, for example two uint16_t values give 4
    // bytes.
    std::vector<uint8_t> out((sizeof(T) + ...));
    size_t at = 0;
    ((std::memcpy(out.data() + at, &values, sizeof(values)), at += sizeof(values)), ...);
    return out;
}

// Encodes a linear value with the sRGB curve: linear 0.2 is above 0.0031308, so 1.055 ×
// 0.2^(1/2.4) − 0.055 ≈ 0.4845, and 0.4845 × 255 ≈ 123.6 rounds to 124.
uint8_t srgb_byte(double linear) {
    const double encoded = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return uint8_t(std::lround(encoded * 255.0));
}

// Every colour format we declare is cleared and read back, so a value that named another format in
// this build would show up as the wrong bytes (or a validation error).
TEST_F(GpuAbiTest, ColorFormatValuesMatchTheirTexels) {
    // texel holds the expected bytes of pixel (0, 0); tolerance is the allowed difference per
    // byte.
    struct Case {
        const char* name;
        WGPUTextureFormat format;
        WGPUColor clear;
        std::vector<uint8_t> texel;
        int tolerance;
    };
    // With 255 as the scale, 0.2 gives exactly 51, so the unorm cases expect whole bytes.
    const WGPUColor unorm{0.2, 0.4, 0.6, 0.8};     // exact multiples of 1/255
    const WGPUColor floats{0.25, 0.5, 0.75, 1.0};  // exact in half floats
    // Half-float bit patterns for the four values of floats, in channel order.
    const uint16_t h25 = 0x3400, h50 = 0x3800, h75 = 0x3A00, h100 = 0x3C00;
    // BGRA formats expect red and blue swapped in memory, and sRGB formats encode colour but not
    // alpha; for RGB10A2 the clear of red 1 and blue 1 sets the low 10 bits and bits 20 to 29 to
    // all ones, leaving green and alpha at zero.
    const Case cases[] = {
        {"R8Unorm", WGPUTextureFormat_R8Unorm, unorm, {51}, 1},
        {"RG8Unorm", WGPUTextureFormat_RG8Unorm, unorm, {51, 102}, 1},
        {"RGBA8Unorm", WGPUTextureFormat_RGBA8Unorm, unorm, {51, 102, 153, 204}, 1},
        {"RGBA8UnormSrgb",
         WGPUTextureFormat_RGBA8UnormSrgb,
         unorm,
         {srgb_byte(0.2), srgb_byte(0.4), srgb_byte(0.6), 204},
         1},
        {"BGRA8Unorm", WGPUTextureFormat_BGRA8Unorm, unorm, {153, 102, 51, 204}, 1},
        {"BGRA8UnormSrgb",
         WGPUTextureFormat_BGRA8UnormSrgb,
         unorm,
         {srgb_byte(0.6), srgb_byte(0.4), srgb_byte(0.2), 204},
         1},
        {"RGB10A2Unorm", WGPUTextureFormat_RGB10A2Unorm, {1.0, 0.0, 1.0, 0.0}, bytes_of(uint32_t{0x3FF003FF}), 0},
        {"R16Float", WGPUTextureFormat_R16Float, floats, bytes_of(h25), 0},
        {"RG16Float", WGPUTextureFormat_RG16Float, floats, bytes_of(h25, h50), 0},
        {"RGBA16Float", WGPUTextureFormat_RGBA16Float, floats, bytes_of(h25, h50, h75, h100), 0},
        {"R32Float", WGPUTextureFormat_R32Float, floats, bytes_of(0.25f), 0},
        {"RG32Float", WGPUTextureFormat_RG32Float, floats, bytes_of(0.25f, 0.5f), 0},
        {"RGBA32Float", WGPUTextureFormat_RGBA32Float, floats, bytes_of(0.25f, 0.5f, 0.75f, 1.0f), 0},
        // 11-bit 0.25 and 0.5, 10-bit 0.75, packed red-lowest.
        {"RG11B10Ufloat", WGPUTextureFormat_RG11B10Ufloat, floats,
         bytes_of(uint32_t{0x340u | (0x380u << 11) | (0x1D0u << 22)}), 0},
    };
    // SCOPED_TRACE tags each failure with the format's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The renderable feature is only requested when the adapter has it, so the case is skipped
        // otherwise.
        if (c.format == WGPUTextureFormat_RG11B10Ufloat &&
            !wgpuDeviceHasFeature(device.get(), WGPUFeatureName_RG11B10UfloatRenderable))
            continue;
        // Each format gets its own 2×2 target, so a failing case cannot leave bytes for the next.
        Texture target =
            make_texture(c.name, 2, 2, c.format, WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
        ASSERT_TRUE(target);
        EXPECT_EQ(wgpuTextureGetFormat(target.get()), c.format);
        TextureView view(wgpuTextureCreateView(target.get(), nullptr));
        CommandEncoder encoder = make_encoder();
        WGPURenderPassColorAttachment color{
            .view = view.get(), .loadOp = WGPULoadOp_Clear, .storeOp = WGPUStoreOp_Store, .clearValue = c.clear};
        WGPURenderPassDescriptor pass_descriptor{.colorAttachmentCount = 1, .colorAttachments = &color};
        RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
        wgpuRenderPassEncoderEnd(pass.get());
        submit(std::move(encoder));
        // texel_bytes is the expected texel's length, so R8Unorm reads 1 byte per texel and
        // RGBA32Float reads 16.
        std::vector<uint8_t> rows = read_texture(target.get(), 2, 2, uint32_t(c.texel.size()));
        ASSERT_GE(rows.size(), c.texel.size());
        // Only the first texel is compared; the clear covers the whole target.
        for (size_t i = 0; i < c.texel.size(); ++i) EXPECT_NEAR(rows[i], c.texel[i], c.tolerance) << "byte " << i;
    }
}

// Clears two depth formats through a depth attachment, then reads back only the 32-bit float one.
TEST_F(GpuAbiTest, DepthFormatsClearThroughTheDepthAttachment) {
    Texture depth32 = make_texture("orvane-abi-depth32", 2, 2, WGPUTextureFormat_Depth32Float,
                                   WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
    // Depth24Plus has no CopySrc usage; it is only cleared, to prove the format value is accepted
    // as a depth attachment.
    Texture depth24 =
        make_texture("orvane-abi-depth24", 2, 2, WGPUTextureFormat_Depth24Plus, WGPUTextureUsage_RenderAttachment);
    EXPECT_EQ(wgpuTextureGetFormat(depth32.get()), WGPUTextureFormat_Depth32Float);
    EXPECT_EQ(wgpuTextureGetFormat(depth24.get()), WGPUTextureFormat_Depth24Plus);
    // Each texture gets its own encoder and submit.
    for (WGPUTexture texture : {depth32.get(), depth24.get()}) {
        TextureView view(wgpuTextureCreateView(texture, nullptr));
        CommandEncoder encoder = make_encoder();
        WGPURenderPassDepthStencilAttachment depth{.view = view.get(),
                                                   .depthLoadOp = WGPULoadOp_Clear,
                                                   .depthStoreOp = WGPUStoreOp_Store,
                                                   .depthClearValue = 0.625f};
        // A pass with only a depth attachment and no colour attachments.
        WGPURenderPassDescriptor pass_descriptor{.depthStencilAttachment = &depth};
        RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
        wgpuRenderPassEncoderEnd(pass.get());
        submit(std::move(encoder));
    }
    // The depth aspect must be named for a depth copy; 2×2 texels of 4 bytes give 16 bytes.
    std::vector<uint8_t> texels = read_texture(depth32.get(), 2, 2, 4, WGPUTextureAspect_DepthOnly);
    ASSERT_EQ(texels.size(), 16u);
    float stored = 0.0f;
    // Pixel (1, 1) starts at (1 × 2 + 1) × 4 = 12 bytes in the tightly packed rows.
    std::memcpy(&stored, texels.data() + 12, sizeof stored);  // pixel (1, 1)
    // An exact comparison works because 0.625 is exactly representable in a 32-bit float.
    EXPECT_EQ(stored, 0.625f);
}

// Exercises the pipeline structs: vertex and index buffers, an explicit bind group layout with a
// uniform, a texture and a sampler, blending with a constant, viewport and scissor.
TEST_F(GpuAbiTest, IndexedDrawSamplesTextureThroughExplicitLayout) {
    // The vertex stage passes the 2D position through; the fragment samples the centre of the
    // image and multiplies by the uniform scale.
    ShaderModule shader = make_shader("orvane-abi-draw", R"(
        struct Params { scale: vec4f }
        @group(0) @binding(0) var<uniform> params: Params;
        @group(0) @binding(1) var image: texture_2d<f32>;
        @group(0) @binding(2) var image_sampler: sampler;
        @vertex fn vs(@location(0) position: vec2f) -> @builtin(position) vec4f {
            return vec4f(position, 0.0, 1.0);
        }
        @fragment fn fs() -> @location(0) vec4f {
            return textureSample(image, image_sampler, vec2f(0.5, 0.5)) * params.scale;
        }
    )");
    ASSERT_TRUE(shader);

    Texture image = make_texture("orvane-abi-image", 1, 1, WGPUTextureFormat_RGBA8Unorm,
                                 WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
    // The single texel that the fragment shader samples.
    const uint8_t texel[4] = {200, 100, 50, 255};
    WGPUTexelCopyTextureInfo texel_destination{.texture = image.get(), .aspect = WGPUTextureAspect_All};
    // One RGBA8 texel per row means 4 bytes per row and one row per image.
    WGPUTexelCopyBufferLayout texel_layout{.bytesPerRow = 4, .rowsPerImage = 1};
    WGPUExtent3D texel_size{.width = 1, .height = 1};
    wgpuQueueWriteTexture(queue.get(), &texel_destination, texel, sizeof texel, &texel_layout, &texel_size);
    // An explicit view descriptor, unlike the other tests, so its layout is checked as well.
    WGPUTextureViewDescriptor image_view_descriptor{.label = to_wgpu_string("orvane-abi-image-view"),
                                                    .format = WGPUTextureFormat_RGBA8Unorm,
                                                    .dimension = WGPUTextureViewDimension_2D,
                                                    .mipLevelCount = 1,
                                                    .arrayLayerCount = 1,
                                                    .aspect = WGPUTextureAspect_All};
    TextureView image_view(wgpuTextureCreateView(image.get(), &image_view_descriptor));

    // Clamping with linear filtering on a 1×1 image makes a sample at (0.5, 0.5) return the single
    // texel unchanged.
    WGPUSamplerDescriptor sampler_descriptor{.label = to_wgpu_string("orvane-abi-sampler"),
                                             .addressModeU = WGPUAddressMode_ClampToEdge,
                                             .addressModeV = WGPUAddressMode_ClampToEdge,
                                             .addressModeW = WGPUAddressMode_ClampToEdge,
                                             .magFilter = WGPUFilterMode_Linear,
                                             .minFilter = WGPUFilterMode_Linear,
                                             .mipmapFilter = WGPUMipmapFilterMode_Nearest};
    Sampler sampler(wgpuDeviceCreateSampler(device.get(), &sampler_descriptor));

    // Only red is halved: 200 × 0.5 = 100.
    const float scale[4] = {0.5f, 1.0f, 1.0f, 1.0f};
    Buffer params = make_buffer("orvane-abi-params", sizeof scale, WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst);
    wgpuQueueWriteBuffer(queue.get(), params.get(), 0, scale, sizeof scale);

    // One triangle with corners (−1, −1), (3, −1), (−1, 3) covers the whole clip square from −1 to
    // 1.
    const float corners[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    Buffer vertices =
        make_buffer("orvane-abi-vertices", sizeof corners, WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst);
    wgpuQueueWriteBuffer(queue.get(), vertices.get(), 0, corners, sizeof corners);
    // Only the first three indices are drawn; the fourth makes the buffer 8 bytes, a multiple of 4
    // as queue writes require.
    const uint16_t indices[4] = {0, 1, 2, 0};
    Buffer index_buffer =
        make_buffer("orvane-abi-indices", sizeof indices, WGPUBufferUsage_Index | WGPUBufferUsage_CopyDst);
    wgpuQueueWriteBuffer(queue.get(), index_buffer.get(), 0, indices, sizeof indices);

    // Each entry's binding matches the shader's @binding, and minBindingSize equals the 16-byte
    // Params struct.
    const WGPUBindGroupLayoutEntry layout_entries[3] = {
        {.binding = 0,
         .visibility = WGPUShaderStage_Fragment,
         .buffer = {.type = WGPUBufferBindingType_Uniform, .minBindingSize = sizeof scale}},
        {.binding = 1,
         .visibility = WGPUShaderStage_Fragment,
         .texture = {.sampleType = WGPUTextureSampleType_Float, .viewDimension = WGPUTextureViewDimension_2D}},
        {.binding = 2, .visibility = WGPUShaderStage_Fragment, .sampler = {.type = WGPUSamplerBindingType_Filtering}},
    };
    WGPUBindGroupLayoutDescriptor layout_descriptor{
        .label = to_wgpu_string("orvane-abi-layout"), .entryCount = 3, .entries = layout_entries};
    BindGroupLayout bind_layout(wgpuDeviceCreateBindGroupLayout(device.get(), &layout_descriptor));
    // The pipeline layout descriptor needs an array of raw handles, so the one handle is copied
    // into a local to take its address.
    WGPUBindGroupLayout raw_layout = bind_layout.get();
    WGPUPipelineLayoutDescriptor pipeline_layout_descriptor{.label = to_wgpu_string("orvane-abi-pipeline-layout"),
                                                            .bindGroupLayoutCount = 1,
                                                            .bindGroupLayouts = &raw_layout};
    PipelineLayout pipeline_layout(wgpuDeviceCreatePipelineLayout(device.get(), &pipeline_layout_descriptor));

    // Entries bind the uniform buffer, the image view and the sampler to the same numbers as the
    // layout.
    const WGPUBindGroupEntry group_entries[3] = {
        {.binding = 0, .buffer = params.get()},
        {.binding = 1, .textureView = image_view.get()},
        {.binding = 2, .sampler = sampler.get()},
    };
    WGPUBindGroupDescriptor group_descriptor{.label = to_wgpu_string("orvane-abi-group"),
                                             .layout = bind_layout.get(),
                                             .entryCount = 3,
                                             .entries = group_entries};
    BindGroup group(wgpuDeviceCreateBindGroup(device.get(), &group_descriptor));

    // Reads two floats per vertex from offset 0 into shader location 0.
    const WGPUVertexAttribute attribute{.format = WGPUVertexFormat_Float32x2, .offset = 0, .shaderLocation = 0};
    const WGPUVertexBufferLayout vertex_layout{.stepMode = WGPUVertexStepMode_Vertex,
                                               .arrayStride = 2 * sizeof(float),
                                               .attributeCount = 1,
                                               .attributes = &attribute};
    // Colour scaled by the blend constant; alpha passed through.
    const WGPUBlendState blend{
        .color = {.operation = WGPUBlendOperation_Add,
                  .srcFactor = WGPUBlendFactor_Constant,
                  .dstFactor = WGPUBlendFactor_Zero},
        .alpha = {.operation = WGPUBlendOperation_Add,
                  .srcFactor = WGPUBlendFactor_One,
                  .dstFactor = WGPUBlendFactor_Zero},
    };
    // The target format equals the render target created below.
    const WGPUColorTargetState color_target{.format = WGPUTextureFormat_RGBA8Unorm, .blend = &blend};
    const WGPUFragmentState fragment{
        .module = shader.get(), .entryPoint = to_wgpu_string("fs"), .targetCount = 1, .targets = &color_target};
    // The explicit layout replaces an automatic one, so the bind group built from bind_layout
    // stays compatible.
    WGPURenderPipelineDescriptor pipeline_descriptor{
        .label = to_wgpu_string("orvane-abi-pipeline"),
        .layout = pipeline_layout.get(),
        .vertex = {.module = shader.get(),
                   .entryPoint = to_wgpu_string("vs"),
                   .bufferCount = 1,
                   .buffers = &vertex_layout},
        .primitive = {.topology = WGPUPrimitiveTopology_TriangleList, .cullMode = WGPUCullMode_None},
        .fragment = &fragment,
    };
    RenderPipeline pipeline(wgpuDeviceCreateRenderPipeline(device.get(), &pipeline_descriptor));
    ASSERT_TRUE(pipeline);

    // An 8×8 target, so the scissor below covers columns 0 to 3.
    constexpr uint32_t kSide = 8;
    Texture target = make_texture("orvane-abi-draw-target", kSide, kSide, WGPUTextureFormat_RGBA8Unorm,
                                  WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
    TextureView target_view(wgpuTextureCreateView(target.get(), nullptr));
    CommandEncoder encoder = make_encoder();
    WGPURenderPassColorAttachment color{.view = target_view.get(),
                                        .loadOp = WGPULoadOp_Clear,
                                        .storeOp = WGPUStoreOp_Store,
                                        .clearValue = {0.0, 0.0, 0.0, 1.0}};
    WGPURenderPassDescriptor pass_descriptor{.colorAttachmentCount = 1, .colorAttachments = &color};
    RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
    wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
    // No dynamic offsets are used.
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, group.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, vertices.get(), 0, WGPU_WHOLE_SIZE);
    wgpuRenderPassEncoderSetIndexBuffer(pass.get(), index_buffer.get(), WGPUIndexFormat_Uint16, 0, WGPU_WHOLE_SIZE);
    // The viewport spans the whole target with depth range 0 to 1.
    wgpuRenderPassEncoderSetViewport(pass.get(), 0.0f, 0.0f, float(kSide), float(kSide), 0.0f, 1.0f);
    wgpuRenderPassEncoderSetScissorRect(pass.get(), 0, 0, kSide / 2, kSide);  // left half only
    // Green is halved by the blend: the fragment's green 100 reaches the target as 50.
    const WGPUColor constant{1.0, 0.5, 1.0, 1.0};
    wgpuRenderPassEncoderSetBlendConstant(pass.get(), &constant);
    // Three indices starting at index 0 with base vertex 0, one instance.
    wgpuRenderPassEncoderDrawIndexed(pass.get(), 3, 1, 0, 0, 0);
    wgpuRenderPassEncoderEnd(pass.get());
    submit(std::move(encoder));

    // 200 * 0.5 (uniform) * 1, 100 * 1 * 0.5 (constant), 50 * 1 * 1, alpha 255.
    std::vector<uint8_t> rows = read_texture(target.get(), kSide, kSide);
    // Pixels at x = 0 and x = 3 lie inside the scissor and take the blended colour; those at x = 4
    // and x = 7 keep the opaque black clear.
    expect_pixel(rows, kSide, 0, 0, {100, 50, 50, 255});
    expect_pixel(rows, kSide, kSide / 2 - 1, kSide - 1, {100, 50, 50, 255});
    expect_pixel(rows, kSide, kSide / 2, 0, {0, 0, 0, 255});
    expect_pixel(rows, kSide, kSide - 1, kSide - 1, {0, 0, 0, 255});
}

// Exercises the compute structs: an automatic layout read back from the pipeline, an override
// constant, a storage buffer bound with the whole-size sentinel.
TEST_F(GpuAbiTest, ComputeDispatchWritesStorageBuffer) {
    // Each invocation writes id × factor + 1; the arrayLength check keeps any invocation past the
    // end from writing.
    ShaderModule shader = make_shader("orvane-abi-compute", R"(
        override factor: u32 = 1u;
        @group(0) @binding(0) var<storage, read_write> data: array<u32>;
        @compute @workgroup_size(64) fn main(@builtin(global_invocation_id) id: vec3u) {
            if (id.x < arrayLength(&data)) { data[id.x] = id.x * factor + 1u; }
        }
    )");
    // The override value is given as a double and applied to the u32 constant, so each element
    // becomes i × 3 + 1.
    const WGPUConstantEntry factor{.key = to_wgpu_string("factor"), .value = 3.0};
    WGPUComputePipelineDescriptor pipeline_descriptor{
        .label = to_wgpu_string("orvane-abi-compute"),
        .compute = {.module = shader.get(),
                    .entryPoint = to_wgpu_string("main"),
                    .constantCount = 1,
                    .constants = &factor},
    };
    ComputePipeline pipeline(wgpuDeviceCreateComputePipeline(device.get(), &pipeline_descriptor));
    ASSERT_TRUE(pipeline);
    // The pipeline descriptor gives no layout, so group 0's layout is taken back from the
    // pipeline.
    BindGroupLayout layout(wgpuComputePipelineGetBindGroupLayout(pipeline.get(), 0));
    ASSERT_TRUE(layout);

    // 256 elements of 4 bytes each, 1024 bytes in all.
    constexpr uint32_t kCount = 256;
    Buffer storage = make_buffer("orvane-abi-storage", kCount * 4, WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc);
    Buffer staging = make_buffer("orvane-abi-staging", kCount * 4, WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst);
    const WGPUBindGroupEntry entry{.binding = 0, .buffer = storage.get()};
    WGPUBindGroupDescriptor group_descriptor{.layout = layout.get(), .entryCount = 1, .entries = &entry};
    BindGroup group(wgpuDeviceCreateBindGroup(device.get(), &group_descriptor));

    CommandEncoder encoder = make_encoder();
    WGPUComputePassDescriptor pass_descriptor{.label = to_wgpu_string("orvane-abi-compute-pass")};
    ComputePassEncoder pass(wgpuCommandEncoderBeginComputePass(encoder.get(), &pass_descriptor));
    wgpuComputePassEncoderSetPipeline(pass.get(), pipeline.get());
    wgpuComputePassEncoderSetBindGroup(pass.get(), 0, group.get(), 0, nullptr);
    // 256 / 64 = 4 workgroups of 64 invocations cover every element exactly once.
    wgpuComputePassEncoderDispatchWorkgroups(pass.get(), kCount / 64, 1, 1);
    wgpuComputePassEncoderEnd(pass.get());
    // The copy is recorded after the compute pass ends, in the same command buffer, so it sees the
    // shader's writes.
    wgpuCommandEncoderCopyBufferToBuffer(encoder.get(), storage.get(), 0, staging.get(), 0, kCount * 4);
    submit(std::move(encoder));

    std::vector<uint8_t> bytes = read_back(staging.get(), kCount * 4);
    ASSERT_EQ(bytes.size(), kCount * 4);
    std::vector<uint32_t> values(kCount);
    // The bytes are reinterpreted as host-order uint32_t values.
    std::memcpy(values.data(), bytes.data(), bytes.size());
    // ASSERT stops at the first wrong element, for example element 10 must be 31.
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(values[i], i * 3 + 1) << "at " << i;
}

// A shader with an unknown identifier must be caught by an error scope and described by the
// module's compilation messages.
TEST_F(GpuAbiTest, BrokenShaderIsCaughtByErrorScopeAndListedInCompilationInfo) {
    // The scope catches the validation error from shader creation, so it never reaches the
    // uncaptured-error callback and TearDown stays quiet.
    wgpuDevicePushErrorScope(device.get(), WGPUErrorFilter_Validation);
    ShaderModule shader =
        make_shader("orvane-abi-broken", "@fragment fn fs() -> @location(0) vec4f {\n  return nope;\n}\n");

    struct ScopeReply {
        WGPUPopErrorScopeStatus status{};
        WGPUErrorType type{};
        std::string message;
    } scope;
    WGPUFuture popped = wgpuDevicePopErrorScope(
        device.get(),
        {.mode = WGPUCallbackMode_WaitAnyOnly,
         .callback =
             [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message, void* out, void*) {
                 *static_cast<ScopeReply*>(out) = {status, type, from_wgpu_string(message)};
             },
         .userdata1 = &scope});
    // Popping the scope returns the error caught since the push.
    ASSERT_TRUE(wait(popped));
    EXPECT_EQ(scope.status, WGPUPopErrorScopeStatus_Success);
    EXPECT_EQ(scope.type, WGPUErrorType_Validation);
    EXPECT_NE(scope.message.find("nope"), std::string::npos) << scope.message;

    struct Message {
        WGPUCompilationMessageType type{};
        uint64_t line = 0;
        uint64_t column = 0;
        std::string text;
    };
    struct InfoReply {
        WGPUCompilationInfoRequestStatus status{};
        std::vector<Message> messages;
    } info;
    // Messages are copied inside the callback, since the compilation info pointer is only given
    // for the callback's duration.
    WGPUFuture compiled = wgpuShaderModuleGetCompilationInfo(
        shader.get(),
        {.mode = WGPUCallbackMode_WaitAnyOnly,
         .callback =
             [](WGPUCompilationInfoRequestStatus status, const WGPUCompilationInfo* compilation, void* out, void*) {
                 auto* reply = static_cast<InfoReply*>(out);
                 reply->status = status;
                 // The compilation pointer is checked before reading, so a null result leaves the
                 // message list empty.
                 for (size_t i = 0; compilation && i < compilation->messageCount; ++i) {
                     const WGPUCompilationMessage& m = compilation->messages[i];
                     reply->messages.push_back({m.type, m.lineNum, m.linePos, from_wgpu_string(m.message)});
                 }
             },
         .userdata1 = &info});
    ASSERT_TRUE(wait(compiled));
    EXPECT_EQ(info.status, WGPUCompilationInfoRequestStatus_Success);
    ASSERT_FALSE(info.messages.empty());
    EXPECT_EQ(info.messages[0].type, WGPUCompilationMessageType_Error);
    EXPECT_EQ(info.messages[0].line, 2u);
    EXPECT_EQ(info.messages[0].column, 10u);
    EXPECT_NE(info.messages[0].text.find("nope"), std::string::npos) << info.messages[0].text;
}

// Writes timestamps at the start and end of a render pass, resolves them into a buffer and reads
// them back.
TEST_F(GpuAbiTest, PassTimestampsResolveIntoBuffer) {
    if (!wgpuDeviceHasFeature(device.get(), WGPUFeatureName_TimestampQuery))
        GTEST_SKIP() << "the adapter has no timestamp queries";
    WGPUQuerySetDescriptor query_descriptor{
        .label = to_wgpu_string("orvane-abi-queries"), .type = WGPUQueryType_Timestamp, .count = 2};
    QuerySet queries(wgpuDeviceCreateQuerySet(device.get(), &query_descriptor));
    // Two queries of 8 bytes each make 16 bytes.
    Buffer resolved = make_buffer("orvane-abi-resolved", 16, WGPUBufferUsage_QueryResolve | WGPUBufferUsage_CopySrc);
    Buffer staging = make_buffer("orvane-abi-times", 16, WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst);
    Texture target =
        make_texture("orvane-abi-timed", 64, 64, WGPUTextureFormat_RGBA16Float, WGPUTextureUsage_RenderAttachment);
    TextureView view(wgpuTextureCreateView(target.get(), nullptr));

    CommandEncoder encoder = make_encoder();
    // Query 0 is written at the start of the pass and query 1 at its end.
    WGPUPassTimestampWrites writes{.querySet = queries.get(), .beginningOfPassWriteIndex = 0, .endOfPassWriteIndex = 1};
    WGPURenderPassColorAttachment color{.view = view.get(),
                                        .loadOp = WGPULoadOp_Clear,
                                        .storeOp = WGPUStoreOp_Store,
                                        .clearValue = {1.0, 0.0, 0.0, 1.0}};
    WGPURenderPassDescriptor pass_descriptor{
        .colorAttachmentCount = 1, .colorAttachments = &color, .timestampWrites = &writes};
    RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
    wgpuRenderPassEncoderEnd(pass.get());
    // The resolve target needs QueryResolve usage, and it is not mappable, so the values are
    // copied to a staging buffer.
    wgpuCommandEncoderResolveQuerySet(encoder.get(), queries.get(), 0, 2, resolved.get(), 0);
    wgpuCommandEncoderCopyBufferToBuffer(encoder.get(), resolved.get(), 0, staging.get(), 0, 16);
    submit(std::move(encoder));

    std::vector<uint8_t> bytes = read_back(staging.get(), 16);
    ASSERT_EQ(bytes.size(), 16u);
    uint64_t begin = 0, end = 0;
    std::memcpy(&begin, bytes.data(), 8);
    std::memcpy(&end, bytes.data() + 8, 8);
    // Only the order of the two stamps is checked; no duration is measured.
    EXPECT_GE(end, begin);
}

// The few Xlib calls a bare window needs, loaded at run time so the tests need no X11 at link time.
struct Xlib {
    // Opened when an Xlib object is built; a failed open leaves library null, and get then returns
    // null for every name.
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F get(const char* name) const {
        // Casts the looked-up symbol to the function type the caller states; a missing symbol
        // gives null.
        return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
    }
    // Closes the library only if it was opened.
    ~Xlib() {
        if (library) dlclose(library);
    }
};

// Creates a real X window, builds a surface on it, configures it, draws one frame and presents it.
TEST_F(GpuAbiTest, XlibSurfaceConfiguresAcquiresAndPresents) {
    const char* display_name = std::getenv("DISPLAY");
    if (display_name == nullptr || *display_name == '\0') GTEST_SKIP() << "no X display (run under xvfb-run)";
    Xlib x;
    // Each signature is stated here because no X11 headers are included.
    auto open_display = x.get<void* (*)(const char*)>("XOpenDisplay");
    auto root_window = x.get<unsigned long (*)(void*)>("XDefaultRootWindow");
    auto create_window = x.get<unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                                 unsigned long, unsigned long)>("XCreateSimpleWindow");
    auto map_window = x.get<int (*)(void*, unsigned long)>("XMapWindow");
    auto sync = x.get<int (*)(void*, int)>("XSync");
    auto destroy_window = x.get<int (*)(void*, unsigned long)>("XDestroyWindow");
    auto close_display = x.get<int (*)(void*)>("XCloseDisplay");
    // Any missing symbol skips the test rather than calling through a null pointer.
    if (!open_display || !root_window || !create_window || !map_window || !sync || !destroy_window || !close_display)
        GTEST_SKIP() << "libX11 is not available";
    // A null name makes Xlib use the DISPLAY variable checked above.
    void* display = open_display(nullptr);
    if (display == nullptr) GTEST_SKIP() << "cannot open the X display " << display_name;
    // A 64×48 window at the origin with zero border width, border and background values.
    const unsigned long window = create_window(display, root_window(display), 0, 0, 64, 48, 0, 0, 0);
    map_window(display, window);
    // Flushes the requests and waits for the server, so the window exists before a surface is
    // built on it.
    sync(display, 0);
    {
        // The display pointer and window id are chained into the surface descriptor.
        WGPUSurfaceSourceXlibWindow source{.display = display, .window = window};
        WGPUSurfaceDescriptor surface_descriptor{.nextInChain = &source.chain,
                                                 .label = to_wgpu_string("orvane-abi-surface")};
        Surface surface(wgpuInstanceCreateSurface(instance.get(), &surface_descriptor));
        ASSERT_TRUE(surface);

        WGPUSurfaceCapabilities capabilities{};
        // The capabilities for this surface with this adapter; the formats and modes arrays are
        // owned by the library until freed.
        ASSERT_EQ(wgpuSurfaceGetCapabilities(surface.get(), adapter.get(), &capabilities), WGPUStatus_Success);
        ASSERT_GT(capabilities.formatCount, 0u);
        ASSERT_GT(capabilities.alphaModeCount, 0u);
        EXPECT_NE(capabilities.usages & WGPUTextureUsage_RenderAttachment, 0u);
        const WGPUPresentMode* modes_end = capabilities.presentModes + capabilities.presentModeCount;
        // The test configures Fifo below, so it must be listed.
        EXPECT_NE(std::find(capabilities.presentModes, modes_end, WGPUPresentMode_Fifo), modes_end);
        // The first format and alpha mode are copied out before the arrays are freed.
        const WGPUTextureFormat format = capabilities.formats[0];
        const WGPUCompositeAlphaMode alpha = capabilities.alphaModes[0];
        wgpuSurfaceCapabilitiesFreeMembers(capabilities);

        // The same 64×48 as the window, which the checks on the frame texture then expect.
        WGPUSurfaceConfiguration configuration{.device = device.get(),
                                               .format = format,
                                               .width = 64,
                                               .height = 48,
                                               .alphaMode = alpha,
                                               .presentMode = WGPUPresentMode_Fifo};
        wgpuSurfaceConfigure(surface.get(), &configuration);
        WGPUSurfaceTexture frame{};
        // frame.status shows whether a texture was acquired.
        wgpuSurfaceGetCurrentTexture(surface.get(), &frame);
        // The wrapper takes the acquired texture so it is released at the end of the scope.
        Texture texture(frame.texture);
        EXPECT_TRUE(frame.status == WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal ||
                    frame.status == WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal)
            << frame.status;
        ASSERT_TRUE(texture);
        EXPECT_EQ(wgpuTextureGetWidth(texture.get()), 64u);
        EXPECT_EQ(wgpuTextureGetHeight(texture.get()), 48u);
        EXPECT_EQ(wgpuTextureGetFormat(texture.get()), format);

        TextureView view(wgpuTextureCreateView(texture.get(), nullptr));
        CommandEncoder encoder = make_encoder();
        WGPURenderPassColorAttachment color{.view = view.get(),
                                            .loadOp = WGPULoadOp_Clear,
                                            .storeOp = WGPUStoreOp_Store,
                                            .clearValue = {0.1, 0.2, 0.3, 1.0}};
        WGPURenderPassDescriptor pass_descriptor{.colorAttachmentCount = 1, .colorAttachments = &color};
        RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
        wgpuRenderPassEncoderEnd(pass.get());
        submit(std::move(encoder));
        // Presents the frame cleared by the submitted pass.
        wgpuSurfacePresent(surface.get());
        // Unconfiguring before the scope ends lets the surface and its texture be released while
        // the device is still alive.
        wgpuSurfaceUnconfigure(surface.get());
    }
    // The swapchain goes in the device's deferred deletion, which still talks to the display: the
    // device ends first.
    queue.reset();
    // With both handles reset, the context's destructor later finds nothing to release.
    device.reset();
    // The window and display are closed only after the device is gone.
    destroy_window(display, window);
    close_display(display);
}

// Forces a device loss with a known reason and message and checks the lost callback's fields and
// count.
TEST_F(GpuAbiTest, ForcedLossReachesTheLostCallbackWithReasonAndMessage) {
    wgpuDeviceForceLoss(device.get(), WGPUDeviceLostReason_Unknown, to_wgpu_string("forced by the ABI test"));
    // Pumping events delivers the lost callback, if it has not already run, before the checks.
    wgpuInstanceProcessEvents(instance.get());
    EXPECT_EQ(lost_calls, 1);
    EXPECT_EQ(lost_reason, WGPUDeviceLostReason_Unknown);
    EXPECT_NE(lost_message.find("forced by the ABI test"), std::string::npos) << lost_message;
    // A lost device reports its loss once; later work is silently dropped, not reported as errors.
    Buffer after = make_buffer("orvane-abi-after-loss", 16, WGPUBufferUsage_CopyDst);
    // A lost device still hands back a non-null buffer handle.
    EXPECT_TRUE(after);
    // Further work after the loss does not call the lost callback again.
    EXPECT_EQ(lost_calls, 1);
}

}  // namespace
