// The depth pick: the "pick" compute pipeline and its three 16-byte buffers, the per-slot "pick"
// bind group, and the pick records (pending, in flight, and the map status the GPU library's
// callback writes). A pick copies the depth under the pointer into a mappable buffer; a later
// update turns it into a world point with the matrix stored when the pick was recorded. Nothing
// here waits for the GPU; at most one pick is in flight. The pixel arithmetic, the world point and
// the record transitions are plain functions that need no device. Everything handed out lives as
// long as its `Pick`; a bind group as long as the depth view it was made from.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "orvane/core/result.h"
#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"
#include "src/scene/camera.h"
#include "src/scene/scene_state.h"
#include "src/scene/uniforms.h"

namespace orvane {
class GpuTimer;
}

namespace squelm {

// ---- pixel and world point ------------------------------------------------------------------------

struct PickPixel {
    uint32_t x = 0;
    uint32_t y = 0;
    bool operator==(const PickPixel&) const = default;
};

// The texel under a pointer at NDC (x right, y up) on a W x H target: each axis floored and clamped
// to the target, so a pointer outside the window picks the border texel; a NaN gives 0.
PickPixel pick_pixel(std::array<float, 2> ndc, std::array<uint32_t, 2> size);

// The NDC of the texel's centre: what the depth there belongs to.
std::array<float, 2> pixel_centre_ndc(PickPixel pixel, std::array<uint32_t, 2> size);

// ---- records --------------------------------------------------------------------------------------

// A recorded pick: the matrices and pixel centre the depth will belong to.
struct PickRecord {
    bool present = false;
    Mat4 inverse_view_projection;
    std::array<float, 2> ndc{};
};

enum class MapStatus : uint32_t { Idle = 0, Requested = 1, Mapped = 2, Failed = 3 };

// The map status, shared with the map callback, which runs on whatever thread the GPU library
// delivers it on. It may also run after the pick is gone (a device loss drops the buffer with a
// map pending), so the status lives on the heap until its last holder lets go. One allocation at
// creation; a request only counts one more holder.
class SharedMapStatus {
public:
    SharedMapStatus();
    ~SharedMapStatus();
    SharedMapStatus(SharedMapStatus&& other) noexcept;
    SharedMapStatus& operator=(SharedMapStatus&& other) noexcept;
    SharedMapStatus(const SharedMapStatus&) = delete;
    SharedMapStatus& operator=(const SharedMapStatus&) = delete;

    MapStatus load() const;
    void store(MapStatus status);

    // A hold for one callback, passed as its user data; `deliver` stores its outcome and lets go.
    void* share();
    static void deliver(void* shared, MapStatus status);

private:
    struct Cell;
    Cell* cell_ = nullptr;
};

struct PickRecords {
    PickRecord pending;    // recorded this frame, its map not requested
    PickRecord in_flight;  // its map was requested
    SharedMapStatus status;
};

// Moves the pending pick to in flight and marks the map requested. False (and nothing changes)
// while a pick is in flight or when none is pending.
bool begin_map(PickRecords& records);

// Settles the in-flight pick: `depth` is the mapped value, none when the map failed. A failure
// keeps the last result; a depth below 1 is a hit at the world point of the stored matrix and
// pixel centre, 1 (the background) is a miss. The status goes back to idle.
void finish_map(PickRecords& records, GrabState& grab, std::optional<float> depth);

// ---- GPU side -------------------------------------------------------------------------------------

struct Pick {
    orvane::gpu::ComputePipeline pipeline;  // "pick"
    orvane::gpu::Buffer pixel;              // "pick-pixel": uniform, (x, y, 0, 0) as u32
    orvane::gpu::Buffer result;             // "pick-result": storage, the depth in the first f32
    orvane::gpu::Buffer readback;           // "pick-readback": map-read
    PickRecords records;
    // The latest map request, for a caller that must see it finish (a test, the end of a run).
    WGPUFuture map_future{};
};

// Builds the pipeline from `wgsl` (the embedded pick.wgsl unless a caller gives another) and the
// buffers. Compile and validation errors come back as the failure.
orvane::Result<Pick> create_pick(const orvane::GpuContext& gpu, std::string_view wgsl);
orvane::Result<Pick> create_pick(const orvane::GpuContext& gpu);

// The bind group "pick" for one slot: its depth view, "pick-pixel" and "pick-result". Rebuilt
// whenever the slot's depth target is.
orvane::gpu::BindGroup make_pick_bind_group(const orvane::GpuContext& gpu, const Pick& pick,
                                            WGPUTextureView depth_view);

// Records the pick of the texel under `pointer_ndc` on a target of `target_size`: the pixel
// write, the compute pass "pick" (timed when `timer` is given and has room), the copy into
// "pick-readback"; the pick becomes pending with `inverse_view_projection`. Nothing is recorded
// (false) while a pick is in flight: the readback buffer is still mapped or about to be.
bool record_pick(Pick& pick, WGPUQueue queue, WGPUCommandEncoder encoder, WGPUBindGroup bind_group,
                 std::array<uint32_t, 2> target_size, std::array<float, 2> pointer_ndc,
                 const Mat4& inverse_view_projection, orvane::GpuTimer* timer);

// After the command buffer holding the pick was submitted: requests the read map of
// "pick-readback" when nothing is in flight and a pick is pending. Never waits.
void request_map(Pick& pick);

// At the start of an update: a finished map is read, unmapped and settled into `grab`'s pick
// fields; a failed one is dropped; a pending one is left alone.
void collect(Pick& pick, GrabState& grab);

}  // namespace squelm
