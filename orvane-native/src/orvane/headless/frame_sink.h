// The outputs of a headless run: the one frame loop steps through the frames a plan names and hands
// each drawn frame to one sink (a capture, a film or a bench), which also says what happens at the
// end and on Ctrl-C. A new output is a new sink and its plan; the loop stays as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "orvane/app/args.h"
#include "orvane/film/audio_track.h"
#include "orvane/frame/host_state.h"
#include "orvane/headless/frame_plan.h"
#include "orvane/headless/progress.h"
#include "orvane/output/offscreen_output.h"

namespace orvane {

// What every sink works with: the run's state and the texture each frame is drawn into.
struct HeadlessRun {
    HostState& state;
    WGPUTexture target;
    ProgressLine& progress;
    const AudioTrack* track = nullptr;  // the sound the run follows, if any
};

// The offscreen output hands it each frame drawn (on_drawn) and submitted (on_submitted).
class FrameSink : public OffscreenSink {
public:
    // Ctrl-C ended the loop: what the sink keeps, as the end of the "interrupted" line.
    virtual std::string on_interrupt() { return {}; }
    // Every frame has run and the GPU is idle; `measured_ms` is the time since the warm-up ended.
    virtual void finish(double measured_ms) = 0;
};

// A PNG of the last frame, and the compare when one is asked for.
FramePlan capture_plan(const CaptureMode& capture, const Args& args);
std::unique_ptr<FrameSink> capture_sink(const CaptureMode& capture, HeadlessRun& run);

// The bench report over the frames after the warm-up.
FramePlan bench_plan(const BenchMode& bench, const Args& args);
std::unique_ptr<FrameSink> bench_sink(const BenchMode& bench, HeadlessRun& run);

// Every frame of the run (or of its slice or part) streamed into a film. Before any GPU work, ends
// the process when the film can't be written (status 1) or there is nothing to render: a part with
// no frames, or one whose video is already there whole (status 0). `build` is the program's version,
// `sound` the identity of the track the run follows (empty without one).
FramePlan film_plan(const RecordMode& record, const Args& args, std::string_view build, std::string_view sound = {});
std::unique_ptr<FrameSink> film_sink(const RecordMode& record, const FramePlan& plan, HeadlessRun& run);

}  // namespace orvane
