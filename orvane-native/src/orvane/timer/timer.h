// The GPU pass timer: timestamps at the start and end of every timed pass, resolved at the end of
// the frame into one of four readback slots and read back a few frames later without stalling.
// Exists only when statistics are on and the device can time passes. Its GPU objects live as long as
// the timer; the timestamp writes it hands out are valid for the pass they were asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"

namespace orvane {

constexpr uint32_t kTimerSlots = 4;
constexpr uint32_t kTimerQueriesPerSlot = 256;
constexpr uint32_t kMaxTimedPasses = kTimerQueriesPerSlot / 2;  // a start and an end query per pass

// A timed pass's share of its frame: its label and its exclusive milliseconds.
struct PassTime {
    std::string_view label;  // interned: valid for the life of the process
    double ms = 0;
    bool operator==(const PassTime&) const = default;
};

// One frame's GPU times. Its passes, one entry per label in the order they began, are the
// entries [first_pass, first_pass + pass_count) of the list it was collected into.
struct GpuFrameRecord {
    uint32_t first_pass = 0;
    uint32_t pass_count = 0;
    double busy_ms = 0;
    double span_ms = 0;
};

// The frame records handed to the statistics: frames and their pass entries in two flat lists, so
// that steady frames append into room that every clear keeps.
struct GpuRecords {
    std::vector<GpuFrameRecord> frames;
    std::vector<PassTime> passes;

    std::span<const PassTime> passes_of(const GpuFrameRecord& frame) const {
        return std::span(passes).subspan(frame.first_pass, frame.pass_count);
    }
    // Appends one frame; its labels are interned here.
    void append(std::span<const PassTime> frame_passes, double busy_ms, double span_ms);
    void clear() {
        frames.clear();
        passes.clear();
    }
};

// The one copy of a pass label that records point to. Labels are few and fixed (pass names), so
// the table only grows when a pass is first timed and is never emptied; records stay valid after
// the pass, the timer and the device that timed them are gone.
std::string_view intern_pass_label(std::string_view label);

// One timed pass as read back: its label and raw (start, end) timestamps.
struct PassTicks {
    std::string_view label;
    uint64_t start = 0;
    uint64_t end = 0;
};

// Turns one frame's passes, in the order they began, into its record appended to `records`:
// exclusive per-pass times (summed per label), the union of the intervals (busy) and first start
// to last end (span). Passes that were never written (start 0) or run backwards are left out; a
// frame whose valid passes cover no time yields none (false, nothing appended). `period_ns`
// converts ticks to nanoseconds. Like a slot, it reads at most kMaxTimedPasses passes.
bool append_frame_record(std::span<const PassTicks> passes, double period_ns, GpuRecords& records);

// Whether the run wants a timer: whenever statistics are on, unless the timer is switched off
// (ORVANE_NO_GPU_TIMER). That switch is for measuring what timing itself costs: a bench with it
// still reports CPU times and throughput, and the "no timestamps" line for the GPU.
bool gpu_timer_wanted(bool statistics_on, bool timer_off);

class GpuTimer {
public:
    // None (after printing why) when the device lacks timestamp queries.
    static std::unique_ptr<GpuTimer> create(const GpuContext& gpu);
    ~GpuTimer();
    GpuTimer(const GpuTimer&) = delete;
    GpuTimer& operator=(const GpuTimer&) = delete;

    // The timestamp writes for the pass about to begin, or none when this frame is not timed or is full.
    std::optional<WGPUPassTimestampWrites> begin_timed_pass(std::string_view label);
    // Closes the current frame into its slot.
    void end_frame();
    // Resolve and copy commands for every unresolved slot, or an empty handle when none needs it.
    gpu::CommandBuffer resolve(const GpuContext& gpu);
    // Starts the read mapping of every resolved slot.
    void request_readbacks();
    // Polls without blocking, turns finished slots into records, then opens the next frame.
    void collect(const GpuContext& gpu, GpuRecords& records);
    // Blocks until every requested mapping has finished; the next `collect` then reads them all.
    // Only for the end of a headless run: frames never wait on the timer.
    void wait_for_readbacks(const GpuContext& gpu);

    // Whether the coming passes are timed (a free slot was found for this frame).
    bool frame_open() const;

private:
    GpuTimer() = default;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvane
