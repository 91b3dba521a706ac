// Texture-to-buffer copies and their mapping: the blocking readback and the in-flight ring.
#include "orvane/gpu/readback.h"

#include <utility>

#include "orvane/core/fatal.h"

namespace orvane {

// Each pixel takes 4 bytes, and the row is rounded up to the next multiple of 256, the row pitch
// texture-to-buffer copies need: a width of 100 gives 400 bytes, padded to 512, while a width of
// 64 gives exactly 256.
uint32_t padded_row_bytes(uint32_t width) {
    uint32_t bytes = width * 4;
    return (bytes + 255) / 256 * 256;
}

// Reads width pixels from each padded row and skips the padding at its end. The output is resized
// to width * height * 4 bytes, so whatever `rgba` held before is overwritten. With `bgra`, source
// byte 2 goes to target 0 and byte 0 to target 2; green keeps its place, and alpha is forced to
// 255 whatever the source held.
void unpack_readback(std::span<const uint8_t> padded, uint32_t width, uint32_t height, uint32_t row_bytes, bool bgra,
                     std::vector<uint8_t>& rgba) {
    rgba.resize(size_t{width} * height * 4);
    const int r = bgra ? 2 : 0;
    const int b = bgra ? 0 : 2;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* source = padded.data() + size_t{y} * row_bytes;
        uint8_t* target = rgba.data() + size_t{y} * width * 4;
        for (uint32_t x = 0; x < width; ++x, source += 4, target += 4) {
            target[0] = source[r];
            target[1] = source[1];
            target[2] = source[b];
            target[3] = 255;
        }
    }
}

namespace {

// The buffer is not mapped at creation, so the CPU can read it only after map_for_reading has
// completed.
gpu::Buffer create_readback_buffer(const GpuContext& gpu, const std::string& label, uint64_t size) {
    WGPUBufferDescriptor descriptor{
        .label = gpu::to_wgpu_string(label),
        .usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst,
        .size = size,
        .mappedAtCreation = false,
    };
    return gpu::Buffer(wgpuDeviceCreateBuffer(gpu.device.get(), &descriptor));
}

// The copy starts at the texture's origin on mip level 0. Its rows land `row_bytes` apart, so that
// value must be the padded pitch from padded_row_bytes.
void record_texture_copy(WGPUCommandEncoder encoder, WGPUTexture texture, WGPUBuffer buffer, uint32_t width,
                         uint32_t height, uint32_t row_bytes) {
    WGPUTexelCopyTextureInfo source{.texture = texture, .aspect = WGPUTextureAspect_All};
    WGPUTexelCopyBufferInfo destination{
        .layout = {.offset = 0, .bytesPerRow = row_bytes, .rowsPerImage = height},
        .buffer = buffer,
    };
    WGPUExtent3D extent{width, height, 1};
    wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &extent);
}

// The callback writes the map's outcome through userdata1 into `*status`. In WaitAnyOnly mode it
// runs only from a wait on the returned future, so `status` must stay alive until that wait
// completes.
WGPUFuture map_for_reading(WGPUBuffer buffer, uint64_t size, WGPUMapAsyncStatus* status) {
    WGPUBufferMapCallbackInfo info{
        .mode = WGPUCallbackMode_WaitAnyOnly,
        .callback = [](WGPUMapAsyncStatus result, WGPUStringView, void* userdata,
                       void*) { *static_cast<WGPUMapAsyncStatus*>(userdata) = result; },
        .userdata1 = status,
    };
    return wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, size, info);
}

}  // namespace

Result<std::vector<uint8_t>> read_back_rgba(const GpuContext& gpu, WGPUTexture texture, uint32_t width,
                                            uint32_t height) {
    // For example, a 100x50 texture gives a 512-byte pitch and a 25600-byte buffer.
    const uint32_t row_bytes = padded_row_bytes(width);
    const uint64_t size = uint64_t{row_bytes} * height;

    // A failure here (a texture too large for the device, memory running out) must not pass for a
    // capture of zeros.
    ErrorScope scope(gpu);
    gpu::Buffer buffer = create_readback_buffer(gpu, "orvane-capture", size);
    WGPUCommandEncoderDescriptor encoder_descriptor{.label = gpu::to_wgpu_string("capture")};
    gpu::CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(gpu.device.get(), &encoder_descriptor));
    record_texture_copy(encoder.get(), texture, buffer.get(), width, height, row_bytes);
    const WGPUCommandBufferDescriptor finished{.label = gpu::to_wgpu_string("capture")};
    gpu::CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), &finished));
    WGPUCommandBuffer raw = commands.get();
    wgpuQueueSubmit(gpu.queue.get(), 1, &raw);
    // The scope is closed before mapping, so a failed create or copy is returned as an error
    // instead of a buffer being mapped after it.
    if (const Status copied = scope.close(); !copied) return fail("the GPU readback failed: " + copied.error());

    // Preset to Error, so a callback that never writes leaves a failure behind.
    WGPUMapAsyncStatus map_status = WGPUMapAsyncStatus_Error;
    wait_for(gpu, map_for_reading(buffer.get(), size, &map_status));
    if (map_status != WGPUMapAsyncStatus_Success) return fail("the GPU readback didn't map");
    auto* mapped = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer.get(), 0, size));
    std::vector<uint8_t> image;
    unpack_readback({mapped, static_cast<size_t>(size)}, width, height, row_bytes,
                    is_bgra8(wgpuTextureGetFormat(texture)), image);
    // The pixels have already been copied out; the buffer, the command buffer and the encoder are
    // released when their handles go at return.
    wgpuBufferUnmap(buffer.get());
    return image;
}

// A slot count of zero becomes one, so slot_at's modulo never divides by zero.
ReadbackRing::ReadbackRing(std::string label, size_t slots) : label_(std::move(label)), slots_(slots < 1 ? 1 : slots) {}

ReadbackRing::~ReadbackRing() {
    // A buffer released while its map is pending cancels the map; the callback then writes into its
    // slot, which must still exist: the slots go after the buffers.
    for (Slot& slot : slots_) slot.buffer = {};
}

void ReadbackRing::record_copy(const GpuContext& gpu, WGPUCommandEncoder encoder, WGPUTexture texture, uint32_t width,
                               uint32_t height, uint64_t tag) {
    if (!has_free_slot()) fatal("a readback was recorded with every slot in flight");
    // The next free slot lies count_ past head_. An existing buffer is reused when its capacity
    // covers the new size; for example, a 1920-wide frame after a 1280-wide one replaces the
    // buffer with a larger one.
    Slot& slot = slot_at(count_);
    slot.row_bytes = padded_row_bytes(width);
    slot.size = uint64_t{slot.row_bytes} * height;
    if (!slot.buffer || slot.capacity < slot.size) {
        slot.buffer = create_readback_buffer(gpu, label_, slot.size);
        slot.capacity = slot.size;
    }
    slot.width = width;
    slot.height = height;
    slot.bgra = is_bgra8(wgpuTextureGetFormat(texture));
    slot.tag = tag;
    slot.mapping = slot.mapped = false;
    record_texture_copy(encoder, texture, slot.buffer.get(), width, height, slot.row_bytes);
    ++count_;
    // Marks the new copy so that start_map has something to map.
    recorded_unmapped_ = true;
}

void ReadbackRing::start_map() {
    // Only the most recently recorded slot is mapped, and only once per record_copy; a second call
    // with no new copy returns at once.
    if (!std::exchange(recorded_unmapped_, false)) return;
    Slot& slot = slot_at(count_ - 1);
    slot.status = WGPUMapAsyncStatus_Error;
    slot.future = map_for_reading(slot.buffer.get(), slot.size, &slot.status);
    slot.mapping = true;
}

std::optional<Result<ReadbackImage>> ReadbackRing::oldest(const GpuContext& gpu, bool wait) {
    if (count_ == 0) return std::nullopt;
    Slot& slot = slot_at(0);
    if (!slot.mapping) return std::nullopt;  // recorded, not yet submitted
    if (!slot.mapped) {
        WGPUFutureWaitInfo info{.future = slot.future};
        // A timeout of 0 only polls. Once the map has completed, `mapped` stays set, so later
        // calls skip the wait.
        const WGPUWaitStatus status = wgpuInstanceWaitAny(gpu.instance.get(), 1, &info, wait ? UINT64_MAX : 0);
        if (status == WGPUWaitStatus_Error) fatal("waiting on the GPU failed");
        if (status != WGPUWaitStatus_Success || !info.completed) return std::nullopt;
        slot.mapped = true;
    }
    // The returned span points into the mapped buffer and is valid only until release_oldest
    // unmaps it.
    if (slot.status != WGPUMapAsyncStatus_Success) return Result<ReadbackImage>(fail("the GPU readback didn't map"));
    const auto* bytes = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(slot.buffer.get(), 0, slot.size));
    if (bytes == nullptr) return Result<ReadbackImage>(fail("the GPU readback didn't map"));
    return Result<ReadbackImage>(ReadbackImage{
        .padded = {bytes, static_cast<size_t>(slot.size)},
        .width = slot.width,
        .height = slot.height,
        .row_bytes = slot.row_bytes,
        .bgra = slot.bgra,
        .tag = slot.tag,
    });
}

void ReadbackRing::release_oldest() {
    if (count_ == 0) return;
    Slot& slot = slot_at(0);
    // Only a map that succeeded is unmapped. The head then wraps: with 2 slots, head 1 becomes 0.
    if (slot.mapped && slot.status == WGPUMapAsyncStatus_Success) wgpuBufferUnmap(slot.buffer.get());
    slot.mapping = slot.mapped = false;
    head_ = (head_ + 1) % slots_.size();
    --count_;
}

void ReadbackRing::drain(const GpuContext& gpu) {
    while (count_ > 0) {
        // Each slot whose map was started is waited for, so its callback has run before its buffer
        // can be released. Slots that were recorded but never mapped are dropped without a wait.
        if (slot_at(0).mapping) (void)oldest(gpu, true);
        release_oldest();
    }
    // Cleared, so a start_map after the drain doesn't map a slot that is no longer counted.
    recorded_unmapped_ = false;
}

}  // namespace orvane
