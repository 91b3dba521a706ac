// The headless host: its pure parts (frame count, readback row padding and swizzle, the scripted
// pointer), then the whole loop driven with a small app that records what each frame gave it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "orvane/frame/host_state.h"
#include "orvane/gpu/readback.h"
#include "orvane/headless/frame_plan.h"
#include "orvane/headless/headless.h"

namespace orvane {
namespace {

TEST(Headless, FrameCount) {
    EXPECT_EQ(capture_frame_count(2.0, 60.0), 120u);
    EXPECT_EQ(capture_frame_count(0.0, 60.0), 1u);
    EXPECT_EQ(capture_frame_count(0.1, 60.0), 6u);
    EXPECT_EQ(capture_frame_count(0.025, 60.0), 2u);  // 1.5 rounds away from zero
    EXPECT_EQ(capture_frame_count(-3.0, 60.0), 1u);
    EXPECT_EQ(capture_frame_count(std::numeric_limits<double>::quiet_NaN(), 60.0), 1u);
    EXPECT_EQ(capture_frame_count(1e300, 60.0), std::numeric_limits<uint64_t>::max());
}

TEST(Headless, PaddedRows) {
    EXPECT_EQ(padded_row_bytes(64), 256u);  // already aligned: unchanged
    EXPECT_EQ(padded_row_bytes(65), 512u);  // 260 used
    EXPECT_EQ(padded_row_bytes(1), 256u);
    EXPECT_EQ(padded_row_bytes(320), 1280u);
}

TEST(Headless, UnpackSwizzlesBgraAndDropsPadding) {
    const uint32_t width = 2, height = 2, row = 256;
    std::vector<uint8_t> padded(row * height, 0xEE);
    const uint8_t pixels[2][2][4] = {{{1, 2, 3, 4}, {5, 6, 7, 8}}, {{9, 10, 11, 12}, {13, 14, 15, 16}}};
    for (uint32_t y = 0; y < height; ++y) std::memcpy(&padded[y * row], pixels[y], 8);

    std::vector<uint8_t> rgba;
    unpack_readback(padded, width, height, row, /*bgra=*/true, rgba);
    EXPECT_EQ(rgba, (std::vector<uint8_t>{3, 2, 1, 255, 7, 6, 5, 255, 11, 10, 9, 255, 15, 14, 13, 255}));
    unpack_readback(padded, width, height, row, /*bgra=*/false, rgba);
    EXPECT_EQ(rgba, (std::vector<uint8_t>{1, 2, 3, 255, 5, 6, 7, 255, 9, 10, 11, 255, 13, 14, 15, 255}));
}

TEST(Headless, ScriptedPointer) {
    Args args;
    Viewport viewport{.logical_width = 400, .logical_height = 200};
    EXPECT_FALSE(scripted_pointer(args, 0, 10, 0.0, viewport));

    args.move = std::array<float, 4>{10, 20, 110, 220};
    // One frame: the start point; two frames: start, then end.
    EXPECT_EQ(*scripted_pointer(args, 0, 1, 0.0, viewport), (std::array<float, 2>{10, 20}));
    EXPECT_EQ(*scripted_pointer(args, 0, 2, 0.0, viewport), (std::array<float, 2>{10, 20}));
    EXPECT_EQ(*scripted_pointer(args, 1, 2, 0.0, viewport), (std::array<float, 2>{110, 220}));
    EXPECT_EQ(*scripted_pointer(args, 2, 5, 0.0, viewport), (std::array<float, 2>{60, 120}));

    // Orbit wins over a fixed pointer, move over orbit.
    Args orbit;
    orbit.orbit = true;
    orbit.pointer = std::array<float, 2>{1, 1};
    auto p = *scripted_pointer(orbit, 0, 10, 0.0, viewport);
    EXPECT_FLOAT_EQ(p[0], 0.75f * 400);
    EXPECT_FLOAT_EQ(p[1], 0.5f * 200);
    orbit.orbit = false;
    EXPECT_EQ(*scripted_pointer(orbit, 0, 10, 0.0, viewport), (std::array<float, 2>{1, 1}));
}

// ---- the loop ---------------------------------------------------------------------------------------

struct SeenFrame {
    double time;
    float delta;
    std::vector<std::array<float, 2>> moves;  // the pointer moves the frame's input carried
};

// The factory is a plain function pointer, so the recording goes through this.
std::vector<SeenFrame>* g_frames = nullptr;

class RecordingApp final : public App {
public:
    void resize(GpuContext&, const Viewport&) override {}
    void update(UpdateContext& state, double time, float delta) override {
        SeenFrame frame{time, delta, {}};
        for (const PointerEvent& event : state.input.pointer_events) {
            if (event.kind == PointerKind::Move) frame.moves.push_back({event.x, event.y});
        }
        g_frames->push_back(frame);
    }
    void render(FrameTarget&) override {}
};

std::unique_ptr<App> create_recording_app(CreateContext&) { return std::make_unique<RecordingApp>(); }

// Frame i runs at time i / fps whatever the real time: the first with delta 0, every later one with
// one frame's time. The scripted pointer moves once per frame, from its start to its end.
TEST(HeadlessLoop, FrameIRunsAtITimesTheFrameTimeWithItsPointerStep) {
    struct Case {
        double at, fps;
        size_t frames;
    } cases[] = {{0.2, 20, 4}, {0.1, 30, 3}, {0.0, 60, 1}};
    const std::filesystem::path shot =
        std::filesystem::temp_directory_path() / ("headless-loop-" + std::to_string(::getpid()) + ".png");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames at " << c.fps << " fps");
        AppDescriptor descriptor;
        descriptor.veil.reset();
        Args args;
        args.mode = CaptureMode{.path = shot.string(), .at = c.at};
        args.fps = c.fps;
        args.size = {16, 8};
        args.scale = 1;
        args.reduced_motion = true;
        args.move = std::array<float, 4>{0, 0, 12, 6};
        std::vector<SeenFrame> frames;
        g_frames = &frames;
        ::testing::internal::CaptureStderr();  // the run's one-line header
        run_headless(descriptor, args, create_recording_app);
        ::testing::internal::GetCapturedStderr();
        g_frames = nullptr;

        ASSERT_EQ(frames.size(), c.frames);
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].time, static_cast<double>(i) / c.fps) << "frame " << i;
            EXPECT_EQ(frames[i].delta, i == 0 ? 0.0f : static_cast<float>(1.0 / c.fps)) << "frame " << i;
            const float along =
                frames.size() == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(frames.size() - 1);
            ASSERT_EQ(frames[i].moves.size(), 1u) << "frame " << i;
            EXPECT_FLOAT_EQ(frames[i].moves[0][0], 12 * along) << "frame " << i;
            EXPECT_FLOAT_EQ(frames[i].moves[0][1], 6 * along) << "frame " << i;
        }
        EXPECT_TRUE(std::filesystem::exists(shot)) << "the last frame is saved";
        std::filesystem::remove(shot);
    }
}

}  // namespace
}  // namespace orvane
