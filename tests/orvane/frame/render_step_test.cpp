// The render step on the real device: what ends up in the output for each way an application
// can use (or ignore) its frame target.
#include <gtest/gtest.h>

#include <cstring>

#include "orvane/core/easing.h"
#include "orvane/frame/host_state.h"
#include "orvane/gpu/context.h"
#include "orvane/gpu/texture.h"
#include "orvane/headless/headless.h"
#include "support/gpu.h"

namespace orvane {
namespace {

// Every texture here is 8x8, and first_pixel reads back exactly that size.
constexpr uint32_t kSize = 8;

// The texture is both a render attachment, so it can be drawn into, and a copy source, so
// read_rgba can read it back.
TextureWithView make_texture(const GpuContext& gpu, const char* label) {
    return create_texture(gpu, {
                                   .label = label,
                                   .usage = WGPUTextureUsage_CopySrc | WGPUTextureUsage_RenderAttachment,
                                   .format = gpu.surface_format,
                                   .width = kSize,
                                   .height = kSize,
                               });
}

// A frame source over a test texture; it can be told to fail.
class TestSource final : public FrameSource {
public:
    explicit TestSource(const GpuContext& gpu) : target(make_texture(gpu, "test-output")) {}
    // Every acquisition is counted, failed or not, so tests can see how often a frame asked for
    // output.
    std::optional<FrameOutput> acquire() override {
        ++acquires;
        // With fail set the source gives no output for the frame.
        if (fail) return std::nullopt;
        return FrameOutput{.view = target.view.get()};
    }
    void finish(WGPUCommandEncoder, const FrameOutput&) override { ++finishes; }

    TextureWithView target;
    bool fail = false;
    int acquires = 0;
    int finishes = 0;
};

// Nothing draws nothing, and DrawRed clears the output red. DrawRedAndOverlay does the same and
// also sets overlay_drawn. OffscreenThenOutput draws green into a separate texture, then asks for
// the output but draws nothing into it.
enum class Behaviour { Nothing, DrawRed, DrawRedAndOverlay, OffscreenThenOutput };

// The factory is a plain function pointer, so the test hands its parameters over through these.
struct Calls;
// build sets these before build_host_state calls the factory. g_offscreen is read only while
// rendering, so the test sets it before render_step.
Behaviour g_behaviour;
Calls* g_calls;
TextureWithView* g_offscreen;

struct Calls {
    int creates = 0;
    int resizes = 0;
    int updates = 0;
    Viewport resized_with;
    // updated_at starts at -1, so an expected time of 0.5 shows an update really ran.
    double updated_at = -1;
};

class TestApp final : public App {
public:
    // The app keeps a reference to the fixture's Calls, which outlives each state built in a test.
    TestApp(Behaviour behaviour, Calls& calls) : behaviour_(behaviour), calls_(calls) {}
    void resize(GpuContext&, const Viewport& viewport) override {
        ++calls_.resizes;
        calls_.resized_with = viewport;
    }
    void update(UpdateContext&, double time, float) override {
        ++calls_.updates;
        calls_.updated_at = time;
    }
    void render(FrameTarget& target) override {
        switch (behaviour_) {
            case Behaviour::Nothing: break;
            case Behaviour::DrawRed:
            case Behaviour::DrawRedAndOverlay:
                // The first output request in a frame acquires from the source. The framework's
                // later request finds it already there, so acquires stays at 1.
                if (auto output = target.output()) {
                    test_support::clear_pass(target.encoder(), output->view, {1, 0, 0, 1});
                    // The image must stay red whether or not overlay_drawn is set, as
                    // TheAppsImageIsKept checks for both.
                    target.overlay_drawn = behaviour_ == Behaviour::DrawRedAndOverlay;
                }
                break;
            case Behaviour::OffscreenThenOutput:
                // Green goes through the frame's encoder before output is requested. It reaches
                // the texture only if that encoder is submitted even when no output comes.
                test_support::clear_pass(target.encoder(), g_offscreen->view.get(), {0, 1, 0, 1});
                // The result is ignored; with a failing source this request is the one acquisition
                // counted.
                target.output();
                break;
        }
    }

private:
    Behaviour behaviour_;
    Calls& calls_;
};

// Each creation is counted, so a device rebuild shows up as a second call.
std::unique_ptr<App> create_test_app(CreateContext&) {
    ++g_calls->creates;
    return std::make_unique<TestApp>(g_behaviour, *g_calls);
}

class RenderStep : public ::testing::Test {
protected:
    void SetUp() override {
        // Times 255 this background is 51, 102, 153, the bytes the background test expects.
        descriptor.background = Color{0.2f, 0.4f, 0.6f, 1.0f};
        descriptor.veil.reset();
        args.reduced_motion = true;  // keeps the desktop watcher out of the test
    }

    // If no device can be made, a failure is recorded and null is returned, so callers ASSERT on
    // the result. The source is built on state->gpu because the device has been moved into the
    // state.
    std::unique_ptr<HostState> build(Behaviour behaviour) {
        auto gpu = create_gpu(descriptor.gpu, nullptr);
        if (!gpu) {
            ADD_FAILURE() << gpu.error();
            return nullptr;
        }
        g_behaviour = behaviour;
        g_calls = &calls;
        Viewport viewport = compute_viewport(kSize, kSize, 1.0f, descriptor);
        auto state =
            build_host_state(descriptor, args, std::move(gpu).value(), viewport, nullptr, create_test_app, true);
        source = std::make_unique<TestSource>(*state->gpu);
        return state;
    }

    // The whole texture is read, and every pixel must equal the first, so the one pixel returned
    // stands for the frame.
    std::array<uint8_t, 4> first_pixel(const GpuContext& gpu, WGPUTexture texture) {
        const std::vector<uint8_t> pixels = test_support::read_rgba(gpu, texture, kSize, kSize);
        // Every pixel is the same in these tests.
        for (size_t i = 4; i < pixels.size(); i += 4) {
            EXPECT_EQ(0, std::memcmp(pixels.data(), pixels.data() + i, 4));
        }
        return {pixels[0], pixels[1], pixels[2], pixels[3]};
    }

    AppDescriptor descriptor;
    Args args;
    Calls calls;
    std::unique_ptr<TestSource> source;
};

// Building alone creates the app once and resizes it once with the state's viewport. The update
// comes only from run_update, after prepare_frame, at state->time.
TEST_F(RenderStep, CreateAndResizeRunOnceWithTheViewport) {
    auto state = build(Behaviour::Nothing);
    ASSERT_TRUE(state);
    EXPECT_EQ(calls.creates, 1);
    EXPECT_EQ(calls.resizes, 1);
    EXPECT_EQ(calls.resized_with, state->viewport);
    state->time = 0.5;
    prepare_frame(*state);
    run_update(*state);
    EXPECT_EQ(calls.updates, 1);
    EXPECT_EQ(calls.updated_at, 0.5);
}

TEST_F(RenderStep, AnAppThatDrawsNothingGetsTheBackground) {
    auto state = build(Behaviour::Nothing);
    ASSERT_TRUE(state);
    RenderedFrame frame = render_step(*state, *source);
    EXPECT_TRUE(frame.produced);
    EXPECT_TRUE(state->frame_rendered);
    EXPECT_EQ(source->acquires, 1);
    EXPECT_EQ(source->finishes, 1);
    // With no drawing, the output holds exactly the background, acquired and finished once.
    EXPECT_EQ(first_pixel(*state->gpu, source->target.texture.get()), (std::array<uint8_t, 4>{51, 102, 153, 255}));
}

TEST_F(RenderStep, TheAppsImageIsKept) {
    for (Behaviour behaviour : {Behaviour::DrawRed, Behaviour::DrawRedAndOverlay}) {
        auto state = build(behaviour);
        ASSERT_TRUE(state);
        EXPECT_TRUE(render_step(*state, *source).produced);
        EXPECT_EQ(source->acquires, 1);  // the app's request acquired; the framework's found it there
        EXPECT_EQ(first_pixel(*state->gpu, source->target.texture.get()), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    }
}

TEST_F(RenderStep, OffscreenWorkIsSubmittedEvenWhenNoOutputComes) {
    auto state = build(Behaviour::OffscreenThenOutput);
    ASSERT_TRUE(state);
    TextureWithView offscreen = make_texture(*state->gpu, "test-offscreen");
    g_offscreen = &offscreen;
    source->fail = true;
    RenderedFrame frame = render_step(*state, *source);
    EXPECT_FALSE(frame.produced);
    EXPECT_EQ(source->acquires, 1);  // a failed acquisition is not retried within the frame
    EXPECT_EQ(source->finishes, 0);
    // frame_rendered stays false when no output was acquired.
    EXPECT_FALSE(state->frame_rendered);
    // Green in the offscreen texture shows the encoder was submitted despite the failed
    // acquisition.
    EXPECT_EQ(first_pixel(*state->gpu, offscreen.texture.get()), (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

// replace_gpu rebuilds the overlay and the app: focus 42 carries over, link states and hit regions
// do not, and the factory runs a second time.
TEST_F(RenderStep, ADeviceRebuildKeepsTheLinkFocusAndNothingElseOfTheOverlay) {
    auto state = build(Behaviour::Nothing);
    ASSERT_TRUE(state);
    state->overlay->set_focused(42);
    state->overlay->widget_state(42).url = "https://example.org";
    state->overlay->add_hit_region(42, 0, 0, 10, 10);
    auto gpu = create_gpu(descriptor.gpu, nullptr);
    ASSERT_TRUE(gpu) << gpu.error();
    replace_gpu(*state, std::move(gpu).value(), create_test_app);
    EXPECT_EQ(state->overlay->focused(), 42u);
    EXPECT_TRUE(state->overlay->interaction().widgets.empty()) << "link states belong to the old overlay";
    EXPECT_FALSE(state->overlay->hit_region(42));
    EXPECT_EQ(calls.creates, 2);
}

// Waiting is fully opaque at any time. Running starts at 1 and falls to one minus the eased
// progress. With start 1.0 and duration 1.2, time 1.6 is progress 0.5. At 2.2 the fade has ended
// and no opacity remains, and a zero duration ends it at once.
TEST(IntroVeil, OpacityOverTime) {
    IntroVeil veil;
    EXPECT_FALSE(veil_opacity(veil, 0.0));  // absent
    veil.phase = IntroVeil::Phase::Waiting;
    EXPECT_EQ(veil_opacity(veil, 100.0), 1.0f);
    veil = IntroVeil{.phase = IntroVeil::Phase::Running, .start = 1.0, .delay = 0, .duration = 1.2f};
    EXPECT_EQ(veil_opacity(veil, 1.0), 1.0f);
    EXPECT_NEAR(*veil_opacity(veil, 1.6), 1.0f - cubic_bezier(kEase, 0.5f), 1e-6);
    EXPECT_FALSE(veil_opacity(veil, 2.2));
    veil.duration = 0;
    EXPECT_FALSE(veil_opacity(veil, 1.0));
}

}  // namespace
}  // namespace orvane
