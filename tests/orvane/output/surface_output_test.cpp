// Surface outputs on a private X server: two windows of different sizes, each a surface output on
// one device, drawn through one frame step; each shows what the application drew for its output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "orvane/frame/frame_step.h"
#include "orvane/frame/host_state.h"
#include "orvane/gpu/context.h"
#include "orvane/output/surface_output.h"
#include "orvane/output/x11_window.h"
#include "support/display.h"
#include "support/foreign_window.h"
#include "support/gpu.h"
#include "support/window_hue.h"

namespace fs = std::filesystem;

namespace orvane {
namespace {

// Red into the first output, blue into the second.
class OutputColourApp final : public App {
public:
    void resize(GpuContext&, const Viewport&) override {}
    void update(UpdateContext&, double, float) override {}
    void render(FrameTarget& target) override {
        if (const FrameOutput* output = target.output()) {
            const WGPUColor colour = target.output_index == 0 ? WGPUColor{1, 0, 0, 1} : WGPUColor{0, 0, 1, 1};
            test_support::clear_pass(target.encoder(), output->view, colour);
        }
    }
};

std::unique_ptr<App> create_colour_app(CreateContext&) { return std::make_unique<OutputColourApp>(); }

OutputShape shape_of(uint32_t width, uint32_t height) {
    return {.pixel_width = width,
            .pixel_height = height,
            .logical_width = static_cast<float>(width),
            .logical_height = static_cast<float>(height)};
}

TEST(SurfaceOutputs, TwoWindowsOnOneDeviceEachShowTheirOwnPicture) {
    test_support::PrivateDisplay display;
    if (display.missing) GTEST_SKIP() << display.problem;
    ASSERT_TRUE(display.ready()) << display.problem;
    const fs::path dir = fs::temp_directory_path() / ("squelm-surfaces-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    // Both at the top left; the second, smaller one over the first's corner.
    test_support::ForeignWindow first(120, 80);
    test_support::ForeignWindow second(64, 48);
    ASSERT_TRUE(first.ok() && second.ok());
    auto first_window = ForeignWindow::open(first.id);
    auto second_window = ForeignWindow::open(second.id);
    ASSERT_TRUE(first_window && second_window);
    const SurfaceSource first_source = first_window.value()->surface_source();
    const SurfaceSource second_source = second_window.value()->surface_source();

    AppDescriptor descriptor;
    descriptor.veil.reset();
    Args args;
    args.reduced_motion = true;  // keeps the desktop watcher out of the test
    auto created = create_gpu(descriptor.gpu, &first_source);
    ASSERT_TRUE(created) << created.error();
    std::unique_ptr<GpuContext> gpu = std::move(created).value();
    const ViewportRule rule = viewport_rule(descriptor, gpu->adapter_type);
    SurfaceOutput first_output(*gpu, shape_of(120, 80), rule, {});
    auto made = SurfaceOutput::for_window(*gpu, second_source, shape_of(64, 48), rule, {});
    ASSERT_TRUE(made) << made.error();
    std::unique_ptr<SurfaceOutput> second_output = std::move(made).value();
    Output* const outputs[] = {&first_output, second_output.get()};

    auto state = build_host_state(descriptor, args, std::move(gpu), first_output.viewport(), nullptr,
                                  create_colour_app, false);
    for (int frame = 0; frame < 4; ++frame) {
        const FrameClock clock{.time = frame / 60.0, .delta = frame == 0 ? 0.0f : 1 / 60.0f};
        EXPECT_TRUE(step_frame(*state, outputs, clock, StatsCadence::EverySecond).produced);
    }
    wait_idle(*state->gpu);

    // The first window's corner the second does not cover, then the second.
    const test_support::Hue first_hue = test_support::region_hue(first.id, dir / "first.png", 70, 50, 50, 30);
    const test_support::Hue second_hue = test_support::region_hue(second.id, dir / "second.png", 0, 0, 64, 48);
    EXPECT_GT(first_hue.r, 200) << test_support::describe(first_hue);
    EXPECT_LT(first_hue.b, 50) << test_support::describe(first_hue);
    EXPECT_GT(second_hue.b, 200) << test_support::describe(second_hue);
    EXPECT_LT(second_hue.r, 50) << test_support::describe(second_hue);

    // Outputs go before the context they were made on: the presenters, and the second's own surface
    // before the instance.
    first_output.move_to(nullptr);
    second_output.reset();
    state.reset();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orvane
