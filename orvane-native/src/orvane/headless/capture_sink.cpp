// The capture: the last frame read back and saved as a PNG, then compared with a reference when
// the command line names one.
#include <cstdio>

#include "orvane/core/fatal.h"
#include "orvane/gpu/readback.h"
#include "orvane/headless/compare.h"
#include "orvane/headless/frame_sink.h"
#include "orvane/images/png_writer.h"

namespace orvane {

namespace {

class CaptureSink final : public FrameSink {
public:
    CaptureSink(const CaptureMode& capture, HeadlessRun& run) : capture_(capture), run_(run) {}

    // The measured time is ignored because a capture reports an image, not timings.
    void finish(double) override {
        HostState& state = run_.state;
        // The readback uses the viewport's width and height fields, not the logical ones the bench
        // reports, so the PNG has the target's pixel size.
        const uint32_t width = state.viewport.width;
        const uint32_t height = state.viewport.height;
        Result<std::vector<uint8_t>> image = read_back_rgba(*state.gpu, run_.target, width, height);
        // Either failure ends the process with a diagnostic, so no PNG is written and no
        // comparison runs.
        if (!image) exit_with_diagnostic("the capture didn't save: " + image.error());
        if (Status written = write_png(capture_.path, width, height, *image); !written) {
            exit_with_diagnostic("the capture didn't save: " + written.error());
        }
        // The path is printed only after the PNG is written, and flushed so it shows up at once.
        std::printf("[capture] %s\n", capture_.path.c_str());
        std::fflush(stdout);
        // The comparison reuses the in-memory pixels rather than reading the saved file back.
        if (state.args.compare) {
            run_compare(capture_.path, *state.args.compare, state.args.tolerance, width, height, *image);
        }
    }

private:
    const CaptureMode& capture_;
    HeadlessRun& run_;
};

}  // namespace

FramePlan capture_plan(const CaptureMode& capture, const Args& args) {
    const uint64_t frames = capture_frame_count(capture.at, args.fps);
    // Run length and end are the same count, so the last rendered frame is the one read back.
    return {.name = "capture", .run_frames = frames, .end = frames};
}

std::unique_ptr<FrameSink> capture_sink(const CaptureMode& capture, HeadlessRun& run) {
    return std::make_unique<CaptureSink>(capture, run);
}

}  // namespace orvane
