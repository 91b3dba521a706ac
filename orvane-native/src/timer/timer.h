// The GPU pass timer: timestamps at the start and end of every timed pass, resolved at the end of
// the frame into one of four readback slots and read back a few frames later without stalling.
// Exists only when statistics are on and the device can time passes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/context.h"
#include "gpu/handles.h"

namespace orvane {

// One frame's GPU times, handed to the statistics.
struct GpuFrameRecord {
    std::vector<std::pair<std::string, double>> passes;  // (label, exclusive ms), one entry per label
    double busy_ms = 0;
    double span_ms = 0;
};

class GpuTimer {
public:
    // None (after printing why) when the device lacks timestamp queries.
    static std::unique_ptr<GpuTimer> create(const GpuContext& gpu);
    ~GpuTimer();

    // The timestamp writes for the pass about to begin, or none when this frame is not timed or is full.
    std::optional<WGPUPassTimestampWrites> begin_timed_pass(std::string_view label);
    // Closes the current frame into its slot.
    void end_frame();
    // Resolve and copy commands for every unresolved slot, or an empty handle when none needs it.
    gpu::CommandBuffer resolve(const GpuContext& gpu);
    // Starts the read mapping of every resolved slot.
    void request_readbacks();
    // Polls without blocking, turns finished slots into records, then opens the next frame.
    void collect(const GpuContext& gpu, std::vector<GpuFrameRecord>& records);

private:
    GpuTimer() = default;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvane
