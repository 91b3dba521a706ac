// The frame step every host shares: a host supplies its clock, its events (folded into the input
// record before the step) and its outputs; the step prepares the frame, runs `update`, renders the
// application into each output that is due (or steps the CPU state alone), presents, and records
// the statistics (an output that keeps its own record reports apart). It also offers the rebuild
// after a device loss and the start-up line. The window, the screen saver, the wallpaper and the
// headless run are thin adapters around it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "orvane/app/app.h"
#include "orvane/app/args.h"
#include "orvane/frame/host_state.h"
#include "orvane/gpu/context.h"
#include "orvane/output/output.h"

namespace orvane {

using FrameClockPoint = std::chrono::steady_clock::time_point;

// The device options every host asks for: exact timestamps when the pass timer runs.
GpuOptions frame_gpu_options(const Args& args);

// One frame's place on the host's clock.
struct FrameClock {
    double time = 0;
    float delta = 0;
    FrameClockPoint started;  // when the host began the frame, for the statistics
    bool render = true;       // false: the CPU state steps alone (a headless slice's run-in)
    bool measured = true;     // false: the frame stays out of the statistics (a bench's warm-up)
};

// How the statistics are kept: a window times the wait for its surface apart and reports each
// second; a headless run times the whole frame up to its submission and reports at the end.
enum class StatsCadence : uint8_t { EverySecond, AtTheEnd };

struct FrameOutcome {
    bool rendered = false;  // the render ran (false: a skipped frame)
    bool produced = false;  // every due output was drawn and presented
};

// Makes `output`'s viewport the application's, resizing it when it changed.
void use_output(HostState& state, const Output& output);

// One frame through every output in `outputs` that is due. The first output is the one the
// overlay and `update` see; the application is resized whenever the next output's viewport differs
// from the last one drawn. `after_update` runs between `update` and the renders (the window's
// requests); it may resize the outputs.
FrameOutcome step_frame(HostState& state, std::span<Output* const> outputs, const FrameClock& clock,
                        StatsCadence cadence, const std::function<void()>& after_update = {});

// After a device loss: a new device (with a surface from `surface` when given), the outputs moved
// onto it and the application made anew. False, with the outputs left empty, when no device came;
// the host tries again later or ends.
bool rebuild_after_loss(HostState& state, std::span<Output* const> outputs, const SurfaceSource* surface,
                        AppFactory create);

// What a host adds to its output's description on its start-up line.
struct StartFacts {
    enum class Host : uint8_t { Window, ForeignWindow, Headless };
    Host host = Host::Window;
    std::string window_system;          // a window: the window library's driver
    std::optional<float> refresh_rate;  // a window
    std::string desktop_scale;          // a window: the scale and where it came from
    uint64_t window_id = 0;             // a foreign window
    std::string run_name;               // headless: "capture", "record" or "bench"
    std::array<float, 2> size{0, 0};    // headless: the logical size asked for
    uint64_t frames = 0;                // headless
    double fps = 0;                     // headless
};

// The start-up line, without its line end: "[stats] ..." for a window or a foreign window, the
// headless run's "[orvane-native] ..." line.
std::string start_line(const GpuContext& gpu, const OutputDescription& output, const StartFacts& facts);
// Writes it to standard error in one piece.
void print_start_line(const GpuContext& gpu, const OutputDescription& output, const StartFacts& facts);

}  // namespace orvane
