// The frame step on the real device: one step through several offscreen outputs of different sizes
// draws each as a run with that output alone would, tells the application which output it draws,
// keeps a skipped frame off the outputs, and writes each kind of host's start-up line.
#include <gtest/gtest.h>

#include <vector>

#include "orvane/frame/frame_step.h"
#include "orvane/frame/host_state.h"
#include "orvane/gpu/context.h"
#include "orvane/output/offscreen_output.h"
#include "support/gpu.h"

namespace orvane {
namespace {

// What the application saw, across the plain factory function.
struct Seen {
    std::vector<uint32_t> output_indices;
    int resizes = 0;
    int updates = 0;
};
Seen* g_seen;

// Draws a colour made of the size it was last resized to and the frame's time, so an output drawn
// without the application following its size, or at another frame, shows it.
class SizeApp final : public App {
public:
    void resize(GpuContext&, const Viewport& viewport) override {
        ++g_seen->resizes;
        size_ = viewport;
    }
    void update(UpdateContext&, double, float) override { ++g_seen->updates; }
    void render(FrameTarget& target) override {
        g_seen->output_indices.push_back(target.output_index);
        if (const FrameOutput* output = target.output()) {
            const double shade = static_cast<double>(size_.width % 97) / 97.0;
            test_support::clear_pass(target.encoder(), output->view,
                                     {shade, static_cast<double>(size_.height % 89) / 89.0, target.time / 4.0, 1});
        }
    }

private:
    Viewport size_;
};

std::unique_ptr<App> create_size_app(CreateContext&) { return std::make_unique<SizeApp>(); }

// Counts what the offscreen output hands on.
class CountingSink final : public OffscreenSink {
public:
    void on_drawn(WGPUCommandEncoder, uint64_t index) override { drawn.push_back(index); }
    void on_submitted() override { ++submitted; }
    std::vector<uint64_t> drawn;
    int submitted = 0;
};

struct Size {
    float width;
    float height;
};

class FrameStep : public ::testing::Test {
protected:
    void SetUp() override {
        descriptor.veil.reset();
        args.reduced_motion = true;  // keeps the desktop watcher out of the test
        g_seen = &seen;
    }

    // The pictures of `sizes`, each an output of one host, after `frames` frames; the first frame
    // at time 0 and later ones a quarter second apart.
    std::vector<std::vector<uint8_t>> run(const std::vector<Size>& sizes, int frames = 2) {
        auto gpu = create_gpu(descriptor.gpu, nullptr);
        if (!gpu) {
            ADD_FAILURE() << gpu.error();
            return {};
        }
        std::unique_ptr<GpuContext> device = std::move(gpu).value();
        std::vector<std::unique_ptr<OffscreenOutput>> outputs;
        std::vector<Output*> list;
        for (const Size& size : sizes) {
            auto made = OffscreenOutput::create(*device, {.logical_width = size.width, .logical_height = size.height},
                                                viewport_rule(descriptor, WGPUAdapterType_Unknown));
            EXPECT_TRUE(made) << made.error();
            outputs.push_back(std::move(made).value());
            outputs.back()->set_sink(&sink);
            list.push_back(outputs.back().get());
        }
        auto state = build_host_state(descriptor, args, std::move(device), list.front()->viewport(), nullptr,
                                      create_size_app, true);
        for (int frame = 0; frame < frames; ++frame) {
            const FrameClock clock{.time = frame * 0.25, .delta = frame == 0 ? 0.0f : 0.25f};
            EXPECT_TRUE(step_frame(*state, list, clock, StatsCadence::AtTheEnd).produced);
        }
        std::vector<std::vector<uint8_t>> pictures;
        for (const auto& output : outputs) {
            pictures.push_back(test_support::read_rgba(*state->gpu, output->texture(), output->viewport().width,
                                                       output->viewport().height));
        }
        return pictures;
    }

    AppDescriptor descriptor;
    Args args;
    Seen seen;
    CountingSink sink;
};

TEST_F(FrameStep, TwoOutputsOfDifferentSizesDrawAsEachWouldAlone) {
    const Size small{24, 16};
    const Size large{40, 30};
    const std::vector<std::vector<uint8_t>> alone_small = run({small});
    const std::vector<std::vector<uint8_t>> alone_large = run({large});
    seen = {};
    sink = {};
    const std::vector<std::vector<uint8_t>> both = run({small, large});
    ASSERT_EQ(both.size(), 2u);
    ASSERT_EQ(alone_small.size(), 1u);
    ASSERT_EQ(alone_large.size(), 1u);
    EXPECT_EQ(both[0].size(), 24u * 16u * 4u);
    EXPECT_EQ(both[1].size(), 40u * 30u * 4u);
    EXPECT_TRUE(both[0] == alone_small[0]) << "the first output differs from a run of its size alone";
    EXPECT_TRUE(both[1] == alone_large[0]) << "the second output differs from a run of its size alone";
    EXPECT_NE(alone_small[0][0], alone_large[0][0]) << "the sizes should draw apart";

    // One update per frame; each output drawn once per frame and told which it is.
    EXPECT_EQ(seen.updates, 2);
    EXPECT_EQ(seen.output_indices, (std::vector<uint32_t>{0, 1, 0, 1}));
    EXPECT_EQ(sink.submitted, 4);
    // Created at the first size, then following whichever output is drawn.
    EXPECT_EQ(seen.resizes, 4);
}

TEST_F(FrameStep, ASkippedFrameStepsTheUpdateAndDrawsNothing) {
    auto gpu = create_gpu(descriptor.gpu, nullptr);
    ASSERT_TRUE(gpu) << gpu.error();
    std::unique_ptr<GpuContext> device = std::move(gpu).value();
    auto output = std::make_unique<OffscreenOutput>(*device, OutputShape{.logical_width = 8, .logical_height = 8},
                                                    viewport_rule(descriptor, WGPUAdapterType_Unknown));
    output->set_sink(&sink);
    Output* const list[] = {output.get()};
    auto state = build_host_state(descriptor, args, std::move(device), output->viewport(), nullptr, create_size_app,
                                  true);
    output->set_frame_index(7);
    const FrameOutcome skipped = step_frame(*state, list, {.time = 0, .render = false}, StatsCadence::AtTheEnd);
    EXPECT_FALSE(skipped.rendered);
    EXPECT_TRUE(state->render_skipped);
    EXPECT_TRUE(state->frame_rendered) << "the intros start as if it had been drawn";
    EXPECT_EQ(seen.updates, 1);
    EXPECT_TRUE(sink.drawn.empty());

    output->set_frame_index(8);
    const FrameOutcome drawn = step_frame(*state, list, {.time = 0.1}, StatsCadence::AtTheEnd);
    EXPECT_TRUE(drawn.rendered && drawn.produced);
    EXPECT_FALSE(state->render_skipped);
    EXPECT_EQ(sink.drawn, (std::vector<uint64_t>{8}));
    EXPECT_EQ(sink.submitted, 1);
}

// The three start-up lines, word for word as each host has always written them.
TEST(StartLine, EachKindOfHostInItsOwnWords) {
    GpuContext gpu;
    gpu.adapter_name = "llvmpipe";
    gpu.backend = WGPUBackendType_Vulkan;
    const Viewport render{.logical_width = 800, .logical_height = 500, .width = 800, .height = 500, .scale = 1};
    const OutputDescription surface{.presentation = "GPU surface",
                                    .format = WGPUTextureFormat_BGRA8UnormSrgb,
                                    .present_mode = WGPUPresentMode_Fifo,
                                    .latency = 2,
                                    .pixel_width = 1600,
                                    .pixel_height = 1000,
                                    .viewport = render};
    const OutputDescription readback{.presentation = "readback to SDL software",
                                     .format = WGPUTextureFormat_BGRA8Unorm,
                                     .present_mode = WGPUPresentMode_Immediate,
                                     .latency = 2,
                                     .pixel_width = 800,
                                     .pixel_height = 500,
                                     .viewport = render};
    const OutputDescription offscreen{.presentation = "offscreen",
                                      .format = WGPUTextureFormat_BGRA8Unorm,
                                      .pixel_width = 800,
                                      .pixel_height = 500,
                                      .viewport = render};
    struct Case {
        const OutputDescription& output;
        StartFacts facts;
        const char* line;
    } cases[] = {
        {surface,
         {.host = StartFacts::Host::Window,
          .window_system = "x11",
          .refresh_rate = 59.95f,
          .desktop_scale = "2 from Xft.dpi"},
         "[stats] llvmpipe (Vulkan) | Bgra8UnormSrgb Fifo latency 2 | 800x500 at 1x | srgb-tagged true | 59.95 Hz | "
         "GPU surface on x11 | desktop scale 2 from Xft.dpi"},
        {readback,
         {.host = StartFacts::Host::Window, .window_system = "wayland", .desktop_scale = "1 from the compositor"},
         "[stats] llvmpipe (Vulkan) | Bgra8Unorm Immediate latency 2 | 800x500 at 1x | srgb-tagged false | refresh "
         "rate unknown | readback to SDL software on wayland | desktop scale 1 from the compositor"},
        {surface,
         {.host = StartFacts::Host::ForeignWindow, .window_id = 0x2a00007},
         "[stats] llvmpipe (Vulkan) | Bgra8UnormSrgb Fifo | window 0x2a00007 1600x1000 | render 800x500"},
        {offscreen,
         {.host = StartFacts::Host::Headless, .run_name = "capture", .size = {800, 500}, .frames = 30, .fps = 20},
         "[orvane-native] capture 800x500 at 1x (800x500), 30 frames at 20 fps on llvmpipe (Vulkan), Bgra8Unorm"},
    };
    for (const Case& c : cases) EXPECT_EQ(start_line(gpu, c.output, c.facts), c.line);
}

}  // namespace
}  // namespace orvane
