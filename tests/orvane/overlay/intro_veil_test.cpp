// The intro veil as the host draws it through the overlay: opaque background over the application's
// picture until the first frame is out, then fading by its curve, then gone. Real frames on the
// device, read back from the output.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "orvane/frame/host_state.h"
#include "orvane/gpu/context.h"
#include "support/gpu.h"
#include "support/offscreen_output.h"

namespace orvane {
namespace {

constexpr uint32_t kSize = 6;

// Paints its whole output red and leaves the overlay to the host.
class RedApp final : public App {
public:
    void resize(GpuContext&, const Viewport&) override {}
    void update(UpdateContext&, double, float) override {}
    void render(FrameTarget& target) override {
        if (auto output = target.output()) test_support::clear_pass(target.encoder(), output->view, {1, 0, 0, 1});
    }
};

std::unique_ptr<App> create_red_app(CreateContext&) { return std::make_unique<RedApp>(); }

TEST(IntroVeil, CoversThePictureThenFadesAlongItsCurve) {
    AppDescriptor descriptor;
    descriptor.background = Color{0.2f, 0.4f, 0.6f, 1.0f};
    Args args;
    args.reduced_motion = true;  // the short fade, and no desktop watcher
    auto gpu = create_gpu(descriptor.gpu, nullptr);
    ASSERT_TRUE(gpu) << gpu.error();
    ASSERT_TRUE(descriptor.veil);
    const Viewport viewport = compute_viewport(kSize, kSize, 1.0f, descriptor);
    auto state = build_host_state(descriptor, args, std::move(gpu).value(), viewport, nullptr, create_red_app, true);
    test_support::OffscreenOutput output(*state->gpu, kSize, kSize);

    // The share of the background in each frame, from the host's own veil rule.
    auto frame = [&](double time) {
        state->time = time;
        prepare_frame(*state);
        const float veil = veil_opacity(state->veil, time).value_or(0.0f);
        run_update(*state);
        EXPECT_TRUE(render_step(*state, output).produced);
        const std::vector<uint8_t> pixels = test_support::read_rgba(*state->gpu, output.target.texture.get(), kSize, kSize);
        const std::array<float, 3> red{1, 0, 0};
        const std::array<float, 3> background{descriptor.background.r, descriptor.background.g, descriptor.background.b};
        for (size_t i = 0; i < pixels.size(); i += 4) {
            for (size_t c = 0; c < 3; ++c) {
                const float expected = 255.0f * (red[c] * (1 - veil) + background[c] * veil);
                EXPECT_NEAR(pixels[i + c], expected, 1.0) << "t " << time << ", texel " << i / 4 << ", channel " << c;
            }
        }
        return veil;
    };

    EXPECT_EQ(frame(0.0), 1.0f) << "before any frame is out the veil is opaque";
    EXPECT_EQ(frame(0.1), 1.0f) << "the fade starts at this frame";
    const float halfway = frame(0.3);
    EXPECT_GT(halfway, 0.05f);
    EXPECT_LT(halfway, 0.95f);
    EXPECT_EQ(frame(0.6), 0.0f) << "after its reduced-motion duration the veil is gone";
    EXPECT_EQ(state->veil.phase, IntroVeil::Phase::Absent);
}

}  // namespace
}  // namespace orvane
