// The GPU pass timer: one query set split into four slots, one readback buffer per slot, and the
// slot cycle free -> unresolved -> in flight -> map requested -> free. It never waits on the GPU
// during frames; it does not decide when statistics are on (gpu_timer_wanted) nor keep the records.
//
// Timestamp period: this Dawn build converts resolved timestamps to nanoseconds itself (a compute
// pass it adds to every ResolveQuerySet) and exports no query for the device's tick period, so the
// period is 1 ns per tick. Measured on lavapipe: two passes 200 ms apart read 2.0e8 ticks apart.
#include "orvane/timer/timer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "orvane/core/fatal.h"

namespace orvane {

namespace {

constexpr double kTimestampPeriodNs = 1.0;
constexpr uint64_t kSlotBytes = uint64_t{kTimerQueriesPerSlot} * 8;

// Written by the mapping callback, read by collect. Shared by the slot and a pending callback, so
// that a callback that runs after the timer is gone still writes into live memory; counted by
// hand because a shared_ptr copy for every request would allocate once a frame.
enum class MapState : uint8_t { Pending, Mapped, Failed };
struct MapFlag {
    std::atomic<MapState> state{MapState::Pending};
    std::atomic<uint32_t> owners{1};

    void release() {
        if (owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

void on_mapped(WGPUMapAsyncStatus status, WGPUStringView, void* userdata1, void*) {
    // Every callback runs exactly once (cancelled ones too), so it owns its share of the flag.
    auto* flag = static_cast<MapFlag*>(userdata1);
    flag->state.store(status == WGPUMapAsyncStatus_Success ? MapState::Mapped : MapState::Failed,
                      std::memory_order_release);
    flag->release();
}

struct Interval {
    uint64_t start;
    uint64_t end;
};

}  // namespace

// ---- interval math ----------------------------------------------------------

void GpuRecords::append(std::span<const PassTime> frame_passes, double busy_ms, double span_ms) {
    frames.push_back({.first_pass = static_cast<uint32_t>(passes.size()),
                      .pass_count = static_cast<uint32_t>(frame_passes.size()),
                      .busy_ms = busy_ms,
                      .span_ms = span_ms});
    for (const PassTime& pass : frame_passes) passes.push_back({intern_pass_label(pass.label), pass.ms});
}

std::string_view intern_pass_label(std::string_view label) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> labels;  // nodes never move, so views stay valid
    const std::lock_guard lock(mutex);
    auto known = labels.find(label);
    if (known == labels.end()) known = labels.emplace(label).first;
    return *known;
}

bool append_frame_record(std::span<const PassTicks> passes, double period_ns, GpuRecords& records) {
    auto to_ms = [period_ns](uint64_t ticks) { return static_cast<double>(ticks) * period_ns / 1'000'000.0; };

    std::array<PassTime, kMaxTimedPasses> frame_passes;
    size_t pass_count = 0;
    std::array<Interval, kMaxTimedPasses> intervals;
    size_t interval_count = 0;
    uint64_t earliest_start = UINT64_MAX;
    uint64_t latest_end = 0;
    for (const PassTicks& pass : passes.first(std::min<size_t>(passes.size(), kMaxTimedPasses))) {
        if (pass.start == 0 || pass.start > pass.end) continue;
        intervals[interval_count++] = {pass.start, pass.end};
        // Only what lies after the earlier passes counts, so the passes of a frame add up to its busy time.
        const uint64_t from = std::max(pass.start, latest_end);
        const uint64_t exclusive = pass.end > from ? pass.end - from : 0;
        earliest_start = std::min(earliest_start, pass.start);
        latest_end = std::max(latest_end, pass.end);

        const auto frame_end = frame_passes.begin() + static_cast<std::ptrdiff_t>(pass_count);
        auto same = std::find_if(frame_passes.begin(), frame_end,
                                 [&](const PassTime& entry) { return entry.label == pass.label; });
        if (same != frame_end) {
            same->ms += to_ms(exclusive);
        } else {
            frame_passes[pass_count++] = {pass.label, to_ms(exclusive)};
        }
    }
    if (earliest_start >= latest_end) return false;

    std::sort(intervals.begin(), intervals.begin() + interval_count, [](const Interval& a, const Interval& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    uint64_t busy = 0;
    Interval merged = intervals[0];
    for (size_t i = 1; i < interval_count; ++i) {
        if (intervals[i].start <= merged.end) {
            merged.end = std::max(merged.end, intervals[i].end);
        } else {
            busy += merged.end - merged.start;
            merged = intervals[i];
        }
    }
    busy += merged.end - merged.start;

    records.append(std::span(frame_passes.data(), pass_count), to_ms(busy), to_ms(latest_end - earliest_start));
    return true;
}

bool gpu_timer_wanted(bool statistics_on, bool timer_off) { return statistics_on && !timer_off; }

// ---- the timer --------------------------------------------------------------

struct GpuTimer::State {
    struct Slot {
        gpu::Buffer readback;
        // Owned together with a pending mapping callback (see MapFlag).
        std::unique_ptr<MapFlag, void (*)(MapFlag*)> map_flag{new MapFlag, [](MapFlag* flag) { flag->release(); }};
        WGPUFuture map_future{};
        std::array<std::string_view, kMaxTimedPasses> labels{};  // interned
        uint32_t count = 0;
        bool unresolved = false;
        bool in_flight = false;
        bool map_requested = false;

        bool busy() const { return unresolved || in_flight; }
    };

    gpu::QuerySet queries;
    gpu::Buffer resolve_buffer;
    std::array<Slot, kTimerSlots> slots;
    uint32_t current = 0;
    bool frame_open = false;
    uint32_t frame_count = 0;
    double period_ns = kTimestampPeriodNs;
};

GpuTimer::~GpuTimer() = default;

std::unique_ptr<GpuTimer> GpuTimer::create(const GpuContext& gpu) {
    if (!wgpuDeviceHasFeature(gpu.device.get(), WGPUFeatureName_TimestampQuery)) {
        diagnostic("this GPU can't time passes (no TIMESTAMP_QUERY): GPU times are left out");
        return nullptr;
    }
    auto timer = std::unique_ptr<GpuTimer>(new GpuTimer());
    timer->state_ = std::make_unique<State>();
    State& s = *timer->state_;

    WGPUQuerySetDescriptor query_descriptor{
        .label = gpu::to_wgpu_string("orvane-timer"),
        .type = WGPUQueryType_Timestamp,
        .count = kTimerSlots * kTimerQueriesPerSlot,
    };
    s.queries = gpu::QuerySet(wgpuDeviceCreateQuerySet(gpu.device.get(), &query_descriptor));
    WGPUBufferDescriptor resolve_descriptor{
        .label = gpu::to_wgpu_string("orvane-timer-resolve"),
        .usage = WGPUBufferUsage_QueryResolve | WGPUBufferUsage_CopySrc,
        .size = kTimerSlots * kSlotBytes,
        .mappedAtCreation = false,
    };
    s.resolve_buffer = gpu::Buffer(wgpuDeviceCreateBuffer(gpu.device.get(), &resolve_descriptor));
    for (State::Slot& slot : s.slots) {
        WGPUBufferDescriptor readback_descriptor{
            .label = gpu::to_wgpu_string("orvane-timer-readback"),
            .usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst,
            .size = kSlotBytes,
            .mappedAtCreation = false,
        };
        slot.readback = gpu::Buffer(wgpuDeviceCreateBuffer(gpu.device.get(), &readback_descriptor));
    }
    // The first frame opened by collect is the first timed one.
    s.current = 0;
    s.frame_open = false;
    return timer;
}

bool GpuTimer::frame_open() const { return state_->frame_open; }

std::optional<WGPUPassTimestampWrites> GpuTimer::begin_timed_pass(std::string_view label) {
    State& s = *state_;
    if (!s.frame_open || s.frame_count >= kMaxTimedPasses) return std::nullopt;
    const uint32_t i = s.frame_count++;
    // The current slot is free while its frame is open, so the labels go straight into it.
    s.slots[s.current].labels[i] = intern_pass_label(label);
    const uint32_t start = s.current * kTimerQueriesPerSlot + 2 * i;
    return WGPUPassTimestampWrites{
        .querySet = s.queries.get(),
        .beginningOfPassWriteIndex = start,
        .endOfPassWriteIndex = start + 1,
    };
}

void GpuTimer::end_frame() {
    State& s = *state_;
    if (!s.frame_open) return;
    s.frame_open = false;
    State::Slot& slot = s.slots[s.current];
    slot.count = s.frame_count;
    slot.unresolved = slot.count > 0;
}

gpu::CommandBuffer GpuTimer::resolve(const GpuContext& gpu) {
    State& s = *state_;
    gpu::CommandEncoder encoder;
    for (uint32_t index = 0; index < kTimerSlots; ++index) {
        State::Slot& slot = s.slots[index];
        if (!slot.unresolved) continue;
        if (!encoder) {
            WGPUCommandEncoderDescriptor descriptor{.label = gpu::to_wgpu_string("orvane-timer-resolve")};
            encoder = gpu::CommandEncoder(wgpuDeviceCreateCommandEncoder(gpu.device.get(), &descriptor));
        }
        const uint64_t offset = index * kSlotBytes;
        wgpuCommandEncoderResolveQuerySet(encoder.get(), s.queries.get(), index * kTimerQueriesPerSlot, 2 * slot.count,
                                          s.resolve_buffer.get(), offset);
        wgpuCommandEncoderCopyBufferToBuffer(encoder.get(), s.resolve_buffer.get(), offset, slot.readback.get(), 0,
                                             uint64_t{slot.count} * 16);
        slot.in_flight = true;
        slot.unresolved = false;
    }
    if (!encoder) return {};
    const WGPUCommandBufferDescriptor finished{.label = gpu::to_wgpu_string("orvane-timer-resolve")};
    return gpu::CommandBuffer(wgpuCommandEncoderFinish(encoder.get(), &finished));
}

void GpuTimer::request_readbacks() {
    for (State::Slot& slot : state_->slots) {
        if (!slot.in_flight || slot.map_requested) continue;
        slot.map_requested = true;
        slot.map_flag->state.store(MapState::Pending, std::memory_order_relaxed);
        slot.map_flag->owners.fetch_add(1, std::memory_order_relaxed);
        // n <= 128 passes of 16 bytes always fit the slot's 2048 bytes.
        WGPUBufferMapCallbackInfo callback{
            .mode = WGPUCallbackMode_AllowProcessEvents,
            .callback = on_mapped,
            .userdata1 = slot.map_flag.get(),
        };
        slot.map_future =
            wgpuBufferMapAsync(slot.readback.get(), WGPUMapMode_Read, 0, size_t{slot.count} * 16, callback);
    }
}

void GpuTimer::wait_for_readbacks(const GpuContext& gpu) {
    for (State::Slot& slot : state_->slots) {
        if (slot.map_requested && slot.map_flag->state.load(std::memory_order_acquire) == MapState::Pending) {
            wait_for(gpu, slot.map_future);
        }
    }
}

void GpuTimer::collect(const GpuContext& gpu, GpuRecords& records) {
    State& s = *state_;
    wgpuInstanceProcessEvents(gpu.instance.get());

    for (State::Slot& slot : s.slots) {
        if (!slot.in_flight || !slot.map_requested) continue;
        const MapState state = slot.map_flag->state.load(std::memory_order_acquire);
        if (state == MapState::Pending) continue;
        if (state == MapState::Mapped) {
            const size_t bytes = size_t{slot.count} * 16;
            const void* mapped = wgpuBufferGetConstMappedRange(slot.readback.get(), 0, bytes);
            if (mapped != nullptr) {
                std::array<uint64_t, 2 * kMaxTimedPasses> ticks;
                std::memcpy(ticks.data(), mapped, bytes);
                std::array<PassTicks, kMaxTimedPasses> passes;
                for (uint32_t i = 0; i < slot.count; ++i) {
                    passes[i] = PassTicks{.label = slot.labels[i], .start = ticks[2 * i], .end = ticks[2 * i + 1]};
                }
                append_frame_record(std::span(passes.data(), slot.count), s.period_ns, records);
            }
            wgpuBufferUnmap(slot.readback.get());
        }
        // A mapping that failed frees its slot without a record.
        slot.map_flag->state.store(MapState::Pending, std::memory_order_relaxed);
        slot.in_flight = false;
        slot.map_requested = false;
    }

    // Prefer the slot after the current one so the oldest results get the longest to arrive.
    for (uint32_t step : {1u, 2u, kTimerSlots - 1, 0u}) {
        const uint32_t candidate = (s.current + step) % kTimerSlots;
        if (!s.slots[candidate].busy()) {
            s.current = candidate;
            s.frame_count = 0;
            s.frame_open = true;
            return;
        }
    }
    s.frame_open = false;
}

}  // namespace orvane
