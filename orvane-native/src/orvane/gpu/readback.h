// Frames copied from the GPU back to the CPU: the padded row layout texture-to-buffer copies need,
// the one-off blocking readback a capture uses, and the ring of mappable buffers that keeps a few
// copies in flight, so the CPU reads an earlier frame while the GPU renders the next one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvane/core/result.h"
#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"

namespace orvane {

// Bytes per row of a readback: width * 4 rounded up to a multiple of 256.
uint32_t padded_row_bytes(uint32_t width);

// Padded readback rows -> tightly packed RGBA with alpha 255; BGRA sources are swizzled.
void unpack_readback(std::span<const uint8_t> padded, uint32_t width, uint32_t height, uint32_t row_bytes, bool bgra,
                     std::vector<uint8_t>& rgba);

// Copies a whole 8-bit colour texture back from the GPU as tightly packed RGBA, alpha 255. Blocks.
Result<std::vector<uint8_t>> read_back_rgba(const GpuContext& gpu, WGPUTexture texture, uint32_t width,
                                            uint32_t height);

// One frame's pixels as the GPU wrote them: rows `row_bytes` apart, 4 bytes a pixel.
struct ReadbackImage {
    std::span<const uint8_t> padded;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t row_bytes = 0;
    bool bgra = false;
    uint64_t tag = 0;  // the caller's frame number
};

// Copies queue up in submission order and come back oldest first. The use of each frame:
//   if (!ring.has_free_slot()) { take and release the oldest first }
//   ring.record_copy(...) into the frame's encoder; submit; ring.start_map();
//   later: ring.oldest(gpu, wait) -> the pixels; ring.release_oldest().
// Buffers are reused and grow only when a frame is larger, so a steady run allocates nothing.
class ReadbackRing {
public:
    explicit ReadbackRing(std::string label, size_t slots = 2);
    ReadbackRing(const ReadbackRing&) = delete;
    ReadbackRing& operator=(const ReadbackRing&) = delete;
    ~ReadbackRing();

    bool has_free_slot() const { return count_ < slots_.size(); }
    size_t pending() const { return count_; }

    // Records a copy of the whole texture into the next free slot. Needs a free slot.
    void record_copy(const GpuContext& gpu, WGPUCommandEncoder encoder, WGPUTexture texture, uint32_t width,
                     uint32_t height, uint64_t tag);
    // Once the encoder holding the copy is submitted: starts mapping it.
    void start_map();
    // The oldest copy once it is mapped: waits for it when `wait`, otherwise none while the GPU is
    // still busy with it. A failed map is a failure (its slot must still be released).
    std::optional<Result<ReadbackImage>> oldest(const GpuContext& gpu, bool wait);
    void release_oldest();
    // Waits for every copy still in flight, so the buffers can go before the device.
    void drain(const GpuContext& gpu);

private:
    struct Slot {
        gpu::Buffer buffer;
        uint64_t capacity = 0;
        uint64_t size = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t row_bytes = 0;
        bool bgra = false;
        uint64_t tag = 0;
        WGPUFuture future{};
        bool mapping = false;
        bool mapped = false;
        // Written by the map callback on whichever thread completes the future.
        WGPUMapAsyncStatus status = WGPUMapAsyncStatus_Error;
    };

    Slot& slot_at(size_t offset) { return slots_[(head_ + offset) % slots_.size()]; }

    std::string label_;
    std::vector<Slot> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
    bool recorded_unmapped_ = false;
};

}  // namespace orvane
