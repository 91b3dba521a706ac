// The shared test device, the error-checking GPU fixture, the clear pass and texture read-backs.
#include "support/gpu.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace test_support {

namespace {

// Holds either the device or the reason it could not be made, so creation is tried once and every
// test sees the same result.
struct SharedDevice {
    std::unique_ptr<orvane::GpuContext> gpu;
    std::string error;
};

SharedDevice& shared_device() {
    // Destroyed at exit, after every suite's own objects went in its TearDownTestSuite.
    static SharedDevice device = [] {
        SharedDevice made;
        auto created = orvane::create_gpu(orvane::GpuSettings{}, nullptr, {.exact_timestamps = true});
        if (created) {
            made.gpu = std::move(created).value();
        } else {
            made.error = created.error();
        }
        return made;
    }();
    return device;
}

}  // namespace

orvane::GpuContext* shared_gpu() { return shared_device().gpu.get(); }
const std::string& shared_gpu_error() { return shared_device().error; }

void GpuTest::SetUp() {
    // A fatal failure in SetUp skips the test body and leaves errors_ empty, so TearDown returns
    // at its first check.
    if (shared_gpu() == nullptr) GTEST_FAIL() << "no GPU device: " << shared_gpu_error();
    // The error scope opens only after the device is known to exist, and it collects errors until
    // TearDown closes it.
    errors_.emplace(*shared_gpu());
}

void GpuTest::TearDown() {
    if (!errors_) return;
    // Errors surface when the work is validated or runs, so let everything submitted finish first.
    orvane::wait_idle(*shared_gpu());
    // close reports the errors the scope caught; a false status carries their message.
    const orvane::Status status = errors_->close();
    EXPECT_TRUE(status) << "GPU error: " << status.error();
    errors_.reset();
}

orvane::gpu::CommandEncoder make_encoder(const orvane::GpuContext& gpu, const char* label) {
    const WGPUCommandEncoderDescriptor descriptor{.label = orvane::gpu::to_wgpu_string(label)};
    // The wrapper owns the raw encoder and releases it when it goes out of scope.
    return orvane::gpu::CommandEncoder(wgpuDeviceCreateCommandEncoder(gpu.device.get(), &descriptor));
}

void submit(const orvane::GpuContext& gpu, orvane::gpu::CommandEncoder encoder, const char* label) {
    const WGPUCommandBufferDescriptor descriptor{.label = orvane::gpu::to_wgpu_string(label)};
    // The encoder is taken by value, so it is released when submit returns; the command buffer is
    // released after it is queued.
    orvane::gpu::CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), &descriptor));
    WGPUCommandBuffer raw = commands.get();
    // The submit does not wait. read_texture and TearDown wait for the work themselves.
    wgpuQueueSubmit(gpu.queue.get(), 1, &raw);
}

void clear_pass(WGPUCommandEncoder encoder, WGPUTextureView view, WGPUColor color) {
    const WGPURenderPassColorAttachment attachment{
        .view = view,
        .depthSlice = WGPU_DEPTH_SLICE_UNDEFINED,
        .loadOp = WGPULoadOp_Clear,
        .storeOp = WGPUStoreOp_Store,
        .clearValue = color,
    };
    const WGPURenderPassDescriptor descriptor{
        .label = orvane::gpu::to_wgpu_string("test-clear"),
        .colorAttachmentCount = 1,
        .colorAttachments = &attachment,
    };
    // The pass is ended at once with no draws: the Clear load and the Store alone write `color`
    // into the view.
    orvane::gpu::RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder, &descriptor));
    wgpuRenderPassEncoderEnd(pass.get());
}

std::vector<uint8_t> read_texture(const orvane::GpuContext& gpu, WGPUTexture texture, WGPUExtent3D size,
                                  uint32_t texel_bytes, WGPUTextureAspect aspect) {
    const uint32_t tight_row = size.width * texel_bytes;
    // Rows are padded to a multiple of 256 bytes. For example, 100 texels of 4 bytes give a tight
    // row of 400 and a padded row of 512.
    const uint32_t row_bytes = (tight_row + 255) / 256 * 256;  // the copy's row alignment
    // With rowsPerImage equal to the height, each layer's rows follow the previous layer's, so the
    // buffer holds height times layers rows.
    const uint64_t rows = uint64_t{size.height} * size.depthOrArrayLayers;
    const WGPUBufferDescriptor buffer_descriptor{
        .label = orvane::gpu::to_wgpu_string("test-readback"),
        .usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst,
        .size = row_bytes * rows,
    };
    orvane::gpu::Buffer buffer(wgpuDeviceCreateBuffer(gpu.device.get(), &buffer_descriptor));
    orvane::gpu::CommandEncoder encoder = make_encoder(gpu, "test-readback");
    // The unset fields are zero, so the copy reads mip 0 from origin (0, 0, 0).
    const WGPUTexelCopyTextureInfo source{.texture = texture, .aspect = aspect};
    const WGPUTexelCopyBufferInfo destination{
        .layout = {.offset = 0, .bytesPerRow = row_bytes, .rowsPerImage = size.height},
        .buffer = buffer.get(),
    };
    wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &source, &destination, &size);
    submit(gpu, std::move(encoder), "test-readback");

    struct Mapped {
        WGPUMapAsyncStatus status = WGPUMapAsyncStatus_Error;
        std::string message;
    } mapped;
    // In WaitAnyOnly mode the callback runs only inside a wait. The wait_for below is what writes
    // the status and message into `mapped` through userdata1.
    const WGPUBufferMapCallbackInfo info{
        .mode = WGPUCallbackMode_WaitAnyOnly,
        .callback =
            [](WGPUMapAsyncStatus status, WGPUStringView message, void* out, void*) {
                *static_cast<Mapped*>(out) = {status, orvane::gpu::from_wgpu_string(message)};
            },
        .userdata1 = &mapped,
    };
    orvane::wait_for(gpu, wgpuBufferMapAsync(buffer.get(), WGPUMapMode_Read, 0, buffer_descriptor.size, info));
    // A non-fatal check: the test goes on, and the caller still gets a vector of the expected
    // size.
    EXPECT_EQ(mapped.status, WGPUMapAsyncStatus_Success) << mapped.message;
    // The vector is sized before the status is checked, so a failed map returns all zeros of the
    // full tight size.
    std::vector<uint8_t> texels(size_t{tight_row} * rows);
    if (mapped.status != WGPUMapAsyncStatus_Success) return texels;
    const auto* bytes =
        static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer.get(), 0, buffer_descriptor.size));
    for (uint64_t row = 0; row < rows; ++row) {
        // Each padded row is copied without its padding. With the example above, bytes 0 to 399 of
        // every 512 are kept.
        std::memcpy(texels.data() + row * tight_row, bytes + row * row_bytes, tight_row);
    }
    // The range is unmapped before the buffer wrapper releases the buffer.
    wgpuBufferUnmap(buffer.get());
    return texels;
}

std::vector<uint8_t> read_rgba(const orvane::GpuContext& gpu, WGPUTexture texture, uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels = read_texture(gpu, texture, {width, height, 1}, 4);
    if (orvane::is_bgra8(wgpuTextureGetFormat(texture))) {
        // Bytes 0 and 2 of every pixel are swapped, turning B,G,R,A into R,G,B,A.
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    }
    return pixels;
}

}  // namespace test_support
