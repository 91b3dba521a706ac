// The application's own hooks, driven frame by frame on the shared device at a tiny size: what its
// `update` does, seen through the pictures it renders and the requests it makes, so a step moved
// within the frame (the delta clamped too late, the pinned scroll applied before the integrator)
// shows in the output.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "orvane/app/app.h"
#include "orvane/app/args.h"
#include "orvane/audio/audio.h"
#include "orvane/frame/host_state.h"
#include "orvane/overlay/mod.h"
#include "src/squelm/squelm.h"
#include "support/gpu.h"
#include "support/offscreen_output.h"

namespace squelm {
namespace {

constexpr uint32_t kWidth = 48;
constexpr uint32_t kHeight = 30;
constexpr float kFrame = 1.0f / 60.0f;

// One run of the application, headless, as the framework's frame step drives it: input, update,
// render into the output. The device is the shared one, so the host state owns none.
class AppRun {
public:
    AppRun(orvane::GpuContext& gpu, std::vector<std::string> options) : gpu_(gpu), output_(gpu, kWidth, kHeight) {
        options.insert(options.begin(), "squelm");
        options.push_back("--reduced-motion");
        args_ = orvane::parse_args(std::move(options), nullptr);
        host_ = std::unique_ptr<orvane::RunnerState>(new orvane::RunnerState{.descriptor = descriptor_, .args = args_});
        host_->headless = true;
        host_->viewport = orvane::compute_viewport(kWidth, kHeight, 1.0f, descriptor_);
        host_->overlay = std::make_unique<orvane::Overlay>(gpu_);
        host_->audio = std::make_unique<orvane::AudioFacility>(descriptor_.audio, true);
        orvane::CreateContext context{
            .waker = nullptr,
            .audio = *host_->audio,
            .gpu = gpu_,
            .args = args_,
            .overlay = *host_->overlay,
            .machine = host_->machine,
            .descriptor = descriptor_,
            .viewport = host_->viewport,
        };
        host_->app = create(context);
        host_->app->resize(gpu_, host_->viewport);
    }

    orvane::Input& input() { return host_->input; }
    orvane::WindowRequests& requests() { return host_->requests; }

    // One frame of `delta` seconds: the update with this frame's input, then the render.
    void frame(float delta) {
        host_->delta = delta;
        host_->time += delta;
        orvane::run_update(*host_);
        host_->overlay->prepare(gpu_.queue.get());
        orvane::FrameTarget target(gpu_, nullptr, *host_->overlay, host_->time, delta, host_->viewport,
                                   descriptor_.background, output_);
        host_->app->render(target);
        target.submit();
    }
    void frames(int count, float delta = kFrame) {
        for (int i = 0; i < count; ++i) frame(delta);
    }

    void press(std::string_view name) { orvane::key(input(), orvane::named_key(name), {}, true, false); }

    std::vector<uint8_t> picture() {
        return test_support::read_rgba(gpu_, output_.target.texture.get(), kWidth, kHeight);
    }

private:
    orvane::GpuContext& gpu_;
    orvane::AppDescriptor descriptor_ = descriptor();
    orvane::Args args_;
    test_support::OffscreenOutput output_;
    std::unique_ptr<orvane::RunnerState> host_;
};

using SquelmApp = test_support::GpuTest;

// Pictures are compared whole: the driver renders bit-exactly run to run.
TEST_F(SquelmApp, ALongFrameRendersLikeTheClampedOne) {
    auto after_a_stall = [&](float stall) {
        AppRun run(gpu(), {});
        run.frames(3);
        run.frame(stall);
        run.frames(2);
        return run.picture();
    };
    const std::vector<uint8_t> clamped = after_a_stall(0.05f);
    EXPECT_EQ(after_a_stall(0.5f), clamped) << "a half-second frame moves the scene as far as a 50 ms one";
    EXPECT_NE(after_a_stall(0.03f), clamped) << "the scene moves with time, so the comparison means something";
}

TEST_F(SquelmApp, APinnedScrollHoldsAgainstKeysAndTheWheel) {
    auto with_inputs = [&](std::vector<std::string> options, bool scroll) {
        AppRun run(gpu(), std::move(options));
        run.frames(2);
        if (scroll) {
            run.press("ArrowDown");
            run.press("PageDown");
            run.input().wheel_delta[1] = 500;
        }
        run.frames(20);
        return run.picture();
    };
    EXPECT_EQ(with_inputs({"--scroll", "2.5"}, true), with_inputs({"--scroll", "2.5"}, false));
    // The same inputs move a scene that is not pinned.
    EXPECT_NE(with_inputs({"--scene", "2"}, true), with_inputs({"--scene", "2"}, false));
}

// "f" asks for the opposite of what was asked last (or of --fullscreen); Escape, which leaves
// fullscreen in the host by itself, counts as having asked to leave.
TEST_F(SquelmApp, TheFullscreenKeyAsksForWhatWasNotAskedLast) {
    struct Case {
        std::vector<std::string> options;
        orvane::FullscreenRequest first;
    } cases[] = {
        {{}, orvane::FullscreenRequest::On},
        {{"--fullscreen"}, orvane::FullscreenRequest::Off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "windowed" : "started fullscreen");
        AppRun run(gpu(), c.options);
        run.frame(kFrame);
        EXPECT_EQ(run.requests().fullscreen, orvane::FullscreenRequest::None);
        orvane::key(run.input(), orvane::character_key("f"), "f", true, false);
        run.frame(kFrame);
        EXPECT_EQ(run.requests().fullscreen, c.first);
        run.requests().fullscreen = orvane::FullscreenRequest::None;  // the host applied it

        orvane::key(run.input(), orvane::character_key("f"), "f", true, false);
        run.frame(kFrame);
        EXPECT_NE(run.requests().fullscreen, c.first);
        EXPECT_NE(run.requests().fullscreen, orvane::FullscreenRequest::None);

        run.press("Escape");
        run.frame(kFrame);
        orvane::key(run.input(), orvane::character_key("f"), "f", true, false);
        run.frame(kFrame);
        EXPECT_EQ(run.requests().fullscreen, orvane::FullscreenRequest::On) << "after Escape, \"f\" goes back in";
    }
}

}  // namespace
}  // namespace squelm
