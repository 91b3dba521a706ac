// The depth pick's pipeline, buffers and recording, the read map and its settling. The map
// callback runs only inside the instance's event processing (the host's device poll each frame,
// or a caller's wait on `map_future`), and touches nothing but the shared status.
#include "src/gpu/pick/pick.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "orvane/assets/assets.h"
#include "orvane/gpu/bindings.h"
#include "orvane/gpu/pipelines.h"
#include "orvane/timer/timer.h"

namespace squelm {

namespace gpu = orvane::gpu;

namespace {

// Each of the three pick buffers is this size: the pixel buffer holds four u32 words (x, y, 0, 0),
// and the result and readback buffers hold the depth in their first f32.
constexpr uint64_t kPickBytes = 16;

// Floor of `scaled` clamped to 0..size - 1; NaN gives 0.
uint32_t clamp_texel(double scaled, uint32_t size) {
    const double texel = std::floor(scaled);
    // The negated comparison sends negatives, zero and NaN alike to 0, since any comparison with
    // NaN is false.
    if (!(texel > 0)) return 0;
    const double last = size > 0 ? static_cast<double>(size - 1) : 0.0;
    // Anything at or past the last texel is pinned to it. For example, with size 800 a scaled
    // value of 812.3 floors to 812 and gives 799, and +infinity also gives 799. A size of 0 gives
    // 0.
    return texel >= last ? static_cast<uint32_t>(last) : static_cast<uint32_t>(texel);
}

gpu::Buffer create_buffer(const orvane::GpuContext& gpu, const char* label, WGPUBufferUsage usage) {
    const WGPUBufferDescriptor descriptor{
        .label = gpu::to_wgpu_string(label),
        .usage = usage,
        .size = kPickBytes,
    };
    return gpu::Buffer(wgpuDeviceCreateBuffer(gpu.device.get(), &descriptor));
}

void on_mapped(WGPUMapAsyncStatus status, WGPUStringView, void* userdata1, void*) {
    // Any outcome other than success counts as Failed. The callback only hands the outcome to the
    // cell and never touches the buffer.
    SharedMapStatus::deliver(userdata1, status == WGPUMapAsyncStatus_Success ? MapStatus::Mapped : MapStatus::Failed);
}

}  // namespace

// ---- pixel and world point ------------------------------------------------------------------------

PickPixel pick_pixel(std::array<float, 2> ndc, std::array<uint32_t, 2> size) {
    // NDC x runs from -1 to 1 left to right, but texel rows run downward, so y is flipped. For
    // example, NDC (0, 0) on 800 x 600 scales to (400, 300), and NDC y = 1 gives row 0.
    return {clamp_texel((0.5 * ndc[0] + 0.5) * size[0], size[0]), clamp_texel((0.5 - 0.5 * ndc[1]) * size[1], size[1])};
}

std::array<float, 2> pixel_centre_ndc(PickPixel pixel, std::array<uint32_t, 2> size) {
    // This is the inverse of pick_pixel taken at the texel's centre. For example, texel (400, 300)
    // on 800 x 600 gives x = 400.5 / 800 * 2 - 1 = 0.00125 and y = 1 - 300.5 / 600 * 2 ≈ -0.00167.
    return {static_cast<float>((pixel.x + 0.5) / size[0] * 2.0 - 1.0),
            static_cast<float>(1.0 - (pixel.y + 0.5) / size[1] * 2.0)};
}

// ---- shared status --------------------------------------------------------------------------------

struct SharedMapStatus::Cell {
    std::atomic<MapStatus> status{MapStatus::Idle};
    // The count starts at 1 for the owning SharedMapStatus, and each share() adds one for a
    // callback.
    std::atomic<uint32_t> holders{1};

    void let_go() {
        // fetch_sub returns the previous count, so 1 means this was the last holder. acq_rel makes
        // the other holder's writes visible before the delete.
        if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

SharedMapStatus::SharedMapStatus() : cell_(new Cell) {}

SharedMapStatus::~SharedMapStatus() {
    if (cell_ != nullptr) cell_->let_go();
}

// The moved-from object has no cell, so its load() gives Idle and its store() does nothing.
SharedMapStatus::SharedMapStatus(SharedMapStatus&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}

SharedMapStatus& SharedMapStatus::operator=(SharedMapStatus&& other) noexcept {
    if (this != &other) {
        // The current hold is dropped before taking over the other's, so the old cell is freed
        // only if nothing else holds it.
        if (cell_ != nullptr) cell_->let_go();
        cell_ = std::exchange(other.cell_, nullptr);
    }
    return *this;
}

MapStatus SharedMapStatus::load() const {
    return cell_ != nullptr ? cell_->status.load(std::memory_order_acquire) : MapStatus::Idle;
}

void SharedMapStatus::store(MapStatus status) {
    if (cell_ != nullptr) cell_->status.store(status, std::memory_order_release);
}

void* SharedMapStatus::share() {
    // Relaxed is enough here because the caller already holds a reference, so the count cannot
    // reach zero meanwhile.
    cell_->holders.fetch_add(1, std::memory_order_relaxed);
    return cell_;
}

void SharedMapStatus::deliver(void* shared, MapStatus status) {
    auto* cell = static_cast<Cell*>(shared);
    // The status is stored before let_go because let_go may free the cell. The release store pairs
    // with the acquire in load().
    cell->status.store(status, std::memory_order_release);
    cell->let_go();
}

// ---- records --------------------------------------------------------------------------------------

bool begin_map(PickRecords& records) {
    if (records.in_flight.present || !records.pending.present) return false;
    // The exchange leaves pending empty, so the same pick cannot be requested twice.
    records.in_flight = std::exchange(records.pending, PickRecord{});
    records.status.store(MapStatus::Requested);
    return true;
}

void finish_map(PickRecords& records, GrabState& grab, std::optional<float> depth) {
    // With no depth (a failed map), the grab fields stay as they were.
    if (depth) {
        // NaN is no hit either.
        grab.pick_valid = *depth < 1.0f;
        if (grab.pick_valid) {
            const PickRecord& pick = records.in_flight;
            // The stored matrix and pixel centre are used rather than the current camera, because
            // the depth belongs to the frame in which the pick was recorded.
            grab.picked_point = unproject(pick.inverse_view_projection, pick.ndc[0], pick.ndc[1], *depth);
        }
    }
    // Clearing in_flight is what lets record_pick record again.
    records.in_flight = PickRecord{};
    records.status.store(MapStatus::Idle);
}

// ---- GPU side -------------------------------------------------------------------------------------

orvane::Result<Pick> create_pick(const orvane::GpuContext& gpu, std::string_view wgsl) {
    Pick pick;
    // The scope spans the module, the pipeline and all three buffers, so a compile error or any
    // creation error becomes the returned failure.
    orvane::ErrorScope scope(gpu);
    {
        gpu::ShaderModule module = orvane::create_shader_module(gpu, "pick", wgsl);
        const WGPUComputePipelineDescriptor descriptor{
            .label = gpu::to_wgpu_string("pick"),
            .layout = nullptr,  // derived from the shader
            .compute = {.module = module.get(), .entryPoint = gpu::to_wgpu_string("main")},
        };
        // The module handle is released at the end of the block, once the pipeline has been
        // created from it.
        pick.pipeline = orvane::create_compute_pipeline(gpu, descriptor);
    }
    pick.pixel = create_buffer(gpu, "pick-pixel", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst);
    pick.result = create_buffer(gpu, "pick-result", WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc);
    pick.readback = create_buffer(gpu, "pick-readback", WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst);
    if (const orvane::Status created = scope.close(); !created) {
        return orvane::fail("the pick pipeline doesn't compile: " + orvane::one_line(created.error()));
    }
    // An empty pipeline handle is a failure too, even when the scope caught no error.
    if (!pick.pipeline) return orvane::fail("the pick pipeline was not created");
    return pick;
}

orvane::Result<Pick> create_pick(const orvane::GpuContext& gpu) {
    return create_pick(gpu, orvane::shader_source("pick.wgsl"));
}

gpu::BindGroup make_pick_bind_group(const orvane::GpuContext& gpu, const Pick& pick, WGPUTextureView depth_view) {
    // With the layout derived from the shader, these bindings must match the ones the shader
    // declares.
    const WGPUBindGroupEntry entries[] = {
        {.binding = 0, .textureView = depth_view},
        {.binding = 1, .buffer = pick.pixel.get(), .size = kPickBytes},
        {.binding = 2, .buffer = pick.result.get(), .size = kPickBytes},
    };
    return orvane::create_bind_group(gpu.device.get(), pick.pipeline.get(), "pick", entries);
}

bool record_pick(Pick& pick, WGPUQueue queue, WGPUCommandEncoder encoder, WGPUBindGroup bind_group,
                 std::array<uint32_t, 2> target_size, std::array<float, 2> pointer_ndc,
                 const Mat4& inverse_view_projection, orvane::GpuTimer* timer) {
    // A pending pick that was recorded but not yet requested is simply overwritten by this one.
    if (pick.records.in_flight.present) return false;
    const PickPixel pixel = pick_pixel(pointer_ndc, target_size);
    const uint32_t words[4] = {pixel.x, pixel.y, 0, 0};
    // The queue write is ordered before the later submission that carries this encoder, so the
    // pass reads the new pixel.
    wgpuQueueWriteBuffer(queue, pick.pixel.get(), 0, words, sizeof words);

    const std::optional<WGPUPassTimestampWrites> timestamps =
        timer != nullptr ? timer->begin_timed_pass("pick") : std::nullopt;
    const WGPUComputePassDescriptor descriptor{
        .label = gpu::to_wgpu_string("pick"),
        .timestampWrites = timestamps ? &*timestamps : nullptr,
    };
    gpu::ComputePassEncoder pass(wgpuCommandEncoderBeginComputePass(encoder, &descriptor));
    wgpuComputePassEncoderSetPipeline(pass.get(), pick.pipeline.get());
    wgpuComputePassEncoderSetBindGroup(pass.get(), 0, bind_group, 0, nullptr);
    // One workgroup is dispatched for the single texel.
    wgpuComputePassEncoderDispatchWorkgroups(pass.get(), 1, 1, 1);
    wgpuComputePassEncoderEnd(pass.get());
    // The copy is recorded after the pass ends, so it carries the depth the pass wrote.
    wgpuCommandEncoderCopyBufferToBuffer(encoder, pick.result.get(), 0, pick.readback.get(), 0, kPickBytes);

    pick.records.pending = {
        .present = true,
        .inverse_view_projection = inverse_view_projection,
        .ndc = pixel_centre_ndc(pixel, target_size),
    };
    return true;
}

void request_map(Pick& pick) {
    if (!begin_map(pick.records)) return;
    const WGPUBufferMapCallbackInfo callback{
        .mode = WGPUCallbackMode_AllowProcessEvents,
        .callback = on_mapped,
        .userdata1 = pick.records.status.share(),
    };
    pick.map_future = wgpuBufferMapAsync(pick.readback.get(), WGPUMapMode_Read, 0, kPickBytes, callback);
    // A request refused outright has no future. Its hold is left to a callback that may still come.
    if (pick.map_future.id == 0) pick.records.status.store(MapStatus::Failed);
}

void collect(Pick& pick, GrabState& grab) {
    // Idle and Requested leave everything alone, so calling this every update costs nothing while
    // a map is outstanding.
    switch (pick.records.status.load()) {
        case MapStatus::Failed: finish_map(pick.records, grab, std::nullopt); break;
        case MapStatus::Mapped: {
            std::optional<float> depth;
            // A null mapped range yields no depth, which finish_map treats as a failure, but the
            // buffer is still unmapped.
            if (const void* mapped = wgpuBufferGetConstMappedRange(pick.readback.get(), 0, kPickBytes)) {
                float value;
                std::memcpy(&value, mapped, sizeof value);
                depth = value;
            }
            // Unmapping before settling leaves the readback buffer ready for the next pick's copy.
            wgpuBufferUnmap(pick.readback.get());
            finish_map(pick.records, grab, depth);
            break;
        }
        case MapStatus::Idle:
        case MapStatus::Requested: break;
    }
}

}  // namespace squelm
