// The adaptive render scale: how much of the output's size the scene targets get, lowered while
// frames run slow and raised again while they run fast, windowed runs only. A plain record the
// scene state holds as one member, and the step that judges each frame; it knows nothing of
// scenes, targets or the GPU (the caller rebuilds its targets when the scale changes).
#pragma once

#include <cstdint>
#include <optional>

#include "src/scene/camera.h"

namespace squelm {

// The scene clamps each frame's delta to this; frames slower than it are judged by wall time.
inline constexpr float kMaxFrameDelta = 0.05f;

struct AdaptiveScale {
    float scale = 1;
    bool enabled = true;  // off with --render, which fixes the scale
    // How many scene pixels the blob pass marches each frame (the temporal pass rebuilds the rest).
    // All of them, unless the device is too slow; a change rebuilds the targets.
    MarchFraction march_fraction = MarchFraction::all;
    bool cpu_adapter = false;  // a software rasteriser: its own budget and floor

    // Judged by frame count: the clamped delta, averaged, and runs of slow or fast frames.
    float average_delta = 1.0f / 60.0f;
    uint32_t slow_frames = 0;
    uint32_t fast_frames = 0;
    // Judged by wall time. Once frames take longer than the clamped delta, the average above stays
    // at the clamp and cannot tell 20 frames a second from one; these can.
    float frame_seconds = 1.0f / 60.0f;  // unclamped frame delta, averaged over time
    float seconds_at_scale = 0;          // wall time since the scale last changed
    uint32_t frames_at_scale = 0;        // frames since then
    uint32_t slow_streak = 0;            // frames in a row slower than the budget
    float fast_seconds = 0;              // wall time the frames have stayed well within budget
    // A frame cap slower than the budget's aim: the budget aims at the capped rate instead, and
    // judges each frame's own time, since the cap holds every delta at its interval.
    std::optional<float> cap_interval;
};

// The host's frame cap as the update sees it: the least time between frames, and the time the last
// frame took from its start to its presentation.
struct FramePacing {
    std::optional<float> interval;
    float busy = 0;
};

// Windowed runs only. `frame` counts the frames before this one, `dt` is the clamped delta,
// `frame_delta` the wall time since the last frame. Returns whether `scale` changed, so the
// targets must be rebuilt (and their histories dropped).
//
// Frames within the clamp follow the frame-count rule: a step down after 46 slow frames, up after
// 241 fast ones, between 0.45 and 1. Slower frames are judged by time instead: a short settling
// time after each change, then one step straight to the scale the measured frame time asks for.
// A CPU adapter is judged by time throughout, against its own budget and with a lower floor.
//
// Under a cap slower than the budget's aim, the aim is the capped rate and each frame is judged by
// its own time (`pacing.busy`), by time alone.
bool adapt_render_scale(AdaptiveScale& adaptive, uint64_t frame, float dt, float frame_delta, bool windowed,
                        const FramePacing& pacing = {});
// A windowed run on a CPU adapter: the software budget, and a start below full scale (at full
// scale the first frames alone would take seconds). Nothing when the scale is fixed.
void use_cpu_budget(AdaptiveScale& adaptive);
// The lowest scale the adaptation may reach on this adapter.
float render_scale_floor(const AdaptiveScale& adaptive);

}  // namespace squelm
