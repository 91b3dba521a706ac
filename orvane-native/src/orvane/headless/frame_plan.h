// The frames a headless run steps through, decided from the command line before any GPU work, and
// the frame count a length in seconds makes. Plain values: the loop and every sink read them, and
// neither needs the other to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// The frames a run steps through, decided from the command line before any GPU work.
struct FramePlan {
    std::string name;          // "capture", "record" or "bench": the start and progress lines' word
    uint64_t run_frames = 0;   // frames of the whole run, which the scripted pointer spans
    uint64_t end = 0;          // the loop stops before this frame
    uint64_t render_from = 0;  // frames before it step the scene only (frame 0 always renders)
    std::optional<uint64_t> measure_from;  // frames before it are a warm-up, not measured
    size_t ahead = 0;                      // submitted frames the GPU may still be working on

    // Frames drawn: frame 0 and everything from `render_from` to `end`.
    uint64_t rendered() const { return (render_from > 0 ? 1 : 0) + end - render_from; }
};

// Frames rendered by a capture of `at` seconds at `fps`: max(1, round(at * fps)), saturated.
uint64_t capture_frame_count(double at, double fps);

}  // namespace orvane
