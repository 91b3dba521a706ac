// The orbit camera: placement from palette, time, scroll and pointer; the jittered projection;
// the inverse; the previous view-projection kept for reprojection, checked through a CPU mirror of
// the temporal pass's reprojection; and each slot's own walk through the jitter cycle.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "src/scene/camera.h"
#include "src/scene/scene_state.h"

namespace squelm {
namespace {

struct Placement {
    float distance, pitch, yaw;
};

Placement placement_of(Vec3 eye) {
    const float distance = length(eye);
    return {distance, std::asin(eye.y / distance), std::atan2(eye.x, eye.z)};
}

Placement evaluate_at(const Palette& palette, double offset, double elapsed, std::array<float, 2> pointer = {}) {
    CameraState camera;
    Frame frame;
    evaluate(camera, palette, offset, elapsed, pointer, 0, 1600, 900, frame);
    return placement_of(camera.eye);
}

void expect_identity(const Mat4& m, float tolerance) {
    const Mat4 identity = identity_matrix();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], identity.m[i], tolerance) << "element " << i;
}

TEST(CameraOrbit, SceneZeroAtRestAndTheDrift) {
    const Placement start = evaluate_at(kPalettes[0], 0.0, 0.0);
    EXPECT_NEAR(start.distance, 2.1f, 1e-6);
    EXPECT_NEAR(start.pitch, 0.12f, 1e-6);
    EXPECT_NEAR(start.yaw, 0.2f, 1e-6);

    EXPECT_NEAR(evaluate_at(kPalettes[0], 0.0, 1.0).yaw, 0.225f, 1e-6);
    EXPECT_NEAR(evaluate_at(kPalettes[0], 0.0, 10.0).yaw, 0.45f, 1e-6);
}

TEST(CameraOrbit, HalfwayTransitionSwingsBothCamerasApart) {
    const Palette& teal = kPalettes[1];
    const Placement outgoing = evaluate_at(teal, 0.5, 0.0);
    const Placement incoming = evaluate_at(teal, -0.5, 0.0);
    EXPECT_NEAR(outgoing.distance, teal.distance + 0.35f, 1e-5);
    EXPECT_NEAR(incoming.distance, teal.distance + 0.35f, 1e-5);
    EXPECT_NEAR(outgoing.yaw, teal.yaw + 0.175f, 1e-5);
    EXPECT_NEAR(incoming.yaw, teal.yaw - 0.175f, 1e-5);
    EXPECT_NEAR(outgoing.pitch, teal.pitch, 1e-5);
}

TEST(CameraOrbit, PointerLeansYawAndPitch) {
    const Placement leaning = evaluate_at(kPalettes[0], 0.0, 0.0, {1.0f, -1.0f});
    EXPECT_NEAR(leaning.yaw, 0.2f + 0.18f, 1e-6);
    EXPECT_NEAR(leaning.pitch, 0.12f - 0.108f, 1e-6);
}

TEST(CameraProjection, FieldOfViewRule) {
    EXPECT_NEAR(vertical_fov(800.0f / 1000.0f), 0.8844f, 1e-4);
    EXPECT_NEAR(vertical_fov(0.8f), 2.0 * std::atan(0.4734505), 1e-6);
    EXPECT_EQ(vertical_fov(1600.0f / 900.0f), 0.6632251f);
    EXPECT_EQ(vertical_fov(1.1f), 0.6632251f);
    // Just below the switch the narrow rule gives the same angle: no jump.
    EXPECT_NEAR(vertical_fov(1.0999f), 0.6632251f, 1e-4);

    CameraState camera;
    Frame frame;
    evaluate(camera, kPalettes[0], 0.0, 0.0, {}, 0, 800, 1000, frame);
    EXPECT_NEAR(camera.fov, 0.8844f, 1e-4);
    EXPECT_NEAR(frame.camera.w, std::tan(camera.fov / 2), 1e-6);
    EXPECT_FLOAT_EQ(frame.time.w, 0.8f);
    EXPECT_EQ(frame.resolution, (Vec4{800, 1000, 1.0f / 800, 1.0f / 1000}));
}

TEST(CameraProjection, JitterSequenceAndPeriod) {
    struct Case {
        uint64_t n;
        float x, y;
    } cases[] = {{0, 0.0f, -1.0f / 6.0f}, {1, -0.25f, 1.0f / 6.0f}, {2, 0.25f, -0.3888889f}};
    for (const Case& c : cases) {
        const auto offset = jitter_pixels(c.n);
        EXPECT_NEAR(offset[0], c.x, 1e-6) << c.n;
        EXPECT_NEAR(offset[1], c.y, 1e-6) << c.n;
    }
    for (uint64_t n = 0; n < 16; ++n) {
        EXPECT_EQ(jitter_pixels(n), jitter_pixels(n + 16));
        EXPECT_EQ(jitter_pixels(n), jitter_pixels(n + 16 * 1000));
        for (uint64_t m = 0; m < n; ++m) EXPECT_NE(jitter_pixels(n), jitter_pixels(m)) << n << " " << m;
    }

    // In NDC units the offset scales with the target size and sits in the third column.
    CameraState camera;
    Frame frame;
    evaluate(camera, kPalettes[0], 0.0, 0.0, {}, 2, 1600, 900, frame);
    EXPECT_FLOAT_EQ(frame.jitter.x, 2.0f * 0.25f / 1600.0f);
    EXPECT_FLOAT_EQ(frame.jitter.y, 2.0f * jitter_pixels(2)[1] / 900.0f);
    EXPECT_EQ(frame.projection.m[8], frame.jitter.x);
    EXPECT_EQ(frame.projection.m[9], frame.jitter.y);
}

TEST(CameraProjection, DepthRunsFromNearToFar) {
    const Mat4 projection = jittered_projection(kWideFov, 16.0f / 9.0f, 0, 0);
    EXPECT_FLOAT_EQ(projection.m[10], -1.001001f);
    EXPECT_EQ(projection.m[11], -1.0f);
    EXPECT_FLOAT_EQ(projection.m[14], -0.05005005f);
    auto depth = [&](float z) {
        const Vec4 clip = transform(projection, {0, 0, z, 1});
        return clip.z / clip.w;
    };
    EXPECT_NEAR(depth(-kNear), 0.0f, 1e-6);
    EXPECT_NEAR(depth(-kFar), 1.0f, 1e-5);
    // The top edge of the view at distance 1 lands on y = 1.
    const Vec4 top = transform(projection, {0, std::tan(kWideFov / 2), -1, 1});
    EXPECT_NEAR(top.y / top.w, 1.0f, 1e-6);
}

TEST(CameraView, LookAtPutsTheOriginStraightAhead) {
    const Vec3 eye{1.0f, 0.5f, 2.0f};
    const Mat4 view = look_at(eye);
    const Vec4 origin = transform(view, {0, 0, 0, 1});
    EXPECT_NEAR(origin.x, 0.0f, 1e-6);
    EXPECT_NEAR(origin.y, 0.0f, 1e-6);
    EXPECT_NEAR(origin.z, -length(eye), 1e-6);
    const Vec4 at_eye = transform(view, {eye.x, eye.y, eye.z, 1});
    EXPECT_NEAR(at_eye.x, 0.0f, 1e-6);
    EXPECT_NEAR(at_eye.y, 0.0f, 1e-6);
    EXPECT_NEAR(at_eye.z, 0.0f, 1e-6);
    // World up stays up on screen.
    EXPECT_GT(transform(view, {0, 1, 0, 0}).y, 0.0f);
}

TEST(CameraMatrix, InverseTimesMatrixIsIdentity) {
    Mat4 general;
    const float values[16] = {2, 1, 0, 3, -1, 4, 2, 0, 0.5f, 0, 3, 1, 1, 2, -2, 5};
    std::copy(std::begin(values), std::end(values), general.m);
    expect_identity(multiply(inverse(general), general), 1e-5f);
    expect_identity(multiply(general, inverse(general)), 1e-5f);

    CameraState camera;
    Frame frame;
    evaluate(camera, kPalettes[3], 0.3, 12.5, {0.4f, -0.2f}, 5, 1008, 630, frame);
    expect_identity(multiply(frame.inverseViewProjection, frame.viewProjection), 1e-4f);
    EXPECT_EQ(frame.viewProjection, multiply(frame.projection, frame.view));
}

TEST(CameraPrevious, NewSceneReprojectsOntoItselfThenKeepsTheLastFrame) {
    CameraState camera;
    Frame first;
    evaluate(camera, kPalettes[0], 0.0, 1.0, {}, 0, 1600, 900, first);
    EXPECT_TRUE(camera.has_previous);
    // The steady view-projection is the jittered one without the jitter.
    Mat4 steady_projection = first.projection;
    steady_projection.m[8] = steady_projection.m[9] = 0;
    EXPECT_EQ(camera.steady_view_projection, multiply(steady_projection, first.view));
    EXPECT_EQ(first.previousViewProjection, camera.steady_view_projection);
    const Mat4 first_steady = camera.steady_view_projection;

    Frame second;
    evaluate(camera, kPalettes[0], 0.0, 2.0, {}, 1, 1600, 900, second);
    EXPECT_EQ(second.previousViewProjection, first_steady);
    EXPECT_NE(camera.steady_view_projection, first_steady);

    // The slot gets another scene: no history to reproject from.
    camera.has_previous = false;
    Frame third;
    evaluate(camera, kPalettes[4], 0.0, 3.0, {}, 2, 1600, 900, third);
    EXPECT_EQ(third.previousViewProjection, camera.steady_view_projection);
}

// ---- reprojection ---------------------------------------------------------------------------------

// The temporal pass's reprojection of the pixel centre at `uv` with depth `depth`: the history
// holds the picture without the jitter, so the centre is moved into this frame's jittered frame
// before unprojecting, and the previous matrix is the steady one.
std::array<double, 2> reproject(const Frame& frame, std::array<float, 2> uv, float depth) {
    const float ndc_x = 2.0f * uv[0] - 1.0f - frame.jitter.x;
    const float ndc_y = 1.0f - 2.0f * uv[1] - frame.jitter.y;
    const Vec4 world = transform(frame.inverseViewProjection, {ndc_x, ndc_y, depth, 1.0f});
    const Vec4 p =
        transform(frame.previousViewProjection, {world.x / world.w, world.y / world.w, world.z / world.w, 1.0f});
    return {p.x / p.w * 0.5 + 0.5, 0.5 - p.y / p.w * 0.5};
}

// Where a world point lies in a frame without the jitter: uv, and the depth the blob pass writes
// (the jitter moves points sideways only, so the depth is the same either way).
struct Projected {
    std::array<float, 2> uv;
    float depth;
};
Projected project_steady(const Frame& frame, Vec3 point) {
    Mat4 steady_projection = frame.projection;
    steady_projection.m[8] = steady_projection.m[9] = 0;
    const Vec4 k = transform(multiply(steady_projection, frame.view), {point.x, point.y, point.z, 1.0f});
    return {{k.x / k.w * 0.5f + 0.5f, 0.5f - k.y / k.w * 0.5f}, k.z / k.w};
}

// The history is never re-filtered by the jitter: a still camera fetches every pixel's own centre,
// and a moving one fetches where the point was in the last (steady) frame, whatever the two frames'
// jitter offsets were.
TEST(CameraReprojection, FollowsThePointAndIgnoresTheJitter) {
    constexpr uint32_t kWidth = 320, kHeight = 200;
    const Vec3 points[] = {{0, 0, 0}, {0.4f, -0.3f, 0.2f}, {-0.7f, 0.5f, -0.4f}, {0.2f, 0.6f, 0.9f}};
    const struct {
        const char* name;
        double elapsed_later;         // the camera drifts with time
        std::array<float, 2> pointer;  // and leans toward the pointer
    } motions[] = {{"still", 4.0, {}}, {"drifting", 4.5, {}}, {"leaning", 4.0, {0.3f, -0.2f}}};
    for (const auto& motion : motions) {
        for (uint64_t index = 0; index < 16; ++index) {
            SCOPED_TRACE(std::string(motion.name) + ", jitter index " + std::to_string(index));
            CameraState camera;
            Frame before;
            evaluate(camera, kPalettes[2], 0.0, 4.0, {}, index, kWidth, kHeight, before);
            Frame now;
            evaluate(camera, kPalettes[2], 0.0, motion.elapsed_later, motion.pointer, index + 1, kWidth, kHeight,
                     now);
            for (const Vec3& point : points) {
                const Projected was = project_steady(before, point);
                const Projected is = project_steady(now, point);
                const std::array<double, 2> fetched = reproject(now, is.uv, is.depth);
                // In pixels: a hundredth of one is far below what bilinear filtering would blur.
                EXPECT_NEAR(fetched[0] * kWidth, was.uv[0] * kWidth, 0.01);
                EXPECT_NEAR(fetched[1] * kHeight, was.uv[1] * kHeight, 0.01);
            }
        }
    }
}

// ---- marching a share of the pixels ----------------------------------------------------------------

TEST(CameraMarch, LayoutsWalkEveryPixelOfTheirStrideCell) {
    const struct {
        MarchFraction fraction;
        std::array<uint32_t, 2> size;
        std::array<uint32_t, 2> stride;
        std::array<uint32_t, 2> target;
    } cases[] = {
        {MarchFraction::all, {17, 11}, {1, 1}, {17, 11}},
        {MarchFraction::half, {17, 11}, {2, 1}, {9, 11}},
        {MarchFraction::quarter, {17, 11}, {2, 2}, {9, 6}},
        {MarchFraction::quarter, {16, 12}, {2, 2}, {8, 6}},
        {MarchFraction::quarter, {1, 12}, {1, 2}, {1, 6}},  // a one-pixel axis is never strided
        {MarchFraction::half, {1, 1}, {1, 1}, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size[0]) + "x" + std::to_string(c.size[1]));
        std::set<std::array<uint32_t, 2>> phases;
        const uint32_t cells = c.stride[0] * c.stride[1];
        for (uint64_t index = 0; index < cells; ++index) {
            const MarchLayout layout = march_layout(c.fraction, index, c.size);
            EXPECT_EQ(layout.stride, c.stride);
            EXPECT_EQ(march_target_size(c.size, layout), c.target);
            EXPECT_EQ(layout, march_layout(c.fraction, index + 4, c.size)) << "the phases repeat";
            phases.insert(layout.phase);
        }
        EXPECT_EQ(phases.size(), cells) << "every pixel of the cell is marched once per cycle";
    }
    // Two frames of a quarter already take both columns and both rows.
    EXPECT_EQ(march_layout(MarchFraction::quarter, 0, {16, 12}).phase, (std::array<uint32_t, 2>{0, 0}));
    EXPECT_EQ(march_layout(MarchFraction::quarter, 1, {16, 12}).phase, (std::array<uint32_t, 2>{1, 1}));
}

// The blob pass's texel (i, j) looks at the scene pixel (stride i + phase, stride j + phase), moved by
// the jitter, whatever the sizes (odd ones leave a texel past the edge); the steady matrices are
// the whole target's.
TEST(CameraMarch, MarchedTexelsLookAtTheirScenePixels) {
    for (const std::array<uint32_t, 2> size : {std::array<uint32_t, 2>{16, 12}, std::array<uint32_t, 2>{17, 11}}) {
        for (MarchFraction fraction : {MarchFraction::all, MarchFraction::half, MarchFraction::quarter}) {
            for (uint64_t index = 0; index < 4; ++index) {
                const MarchLayout layout = march_layout(fraction, index, size);
                SCOPED_TRACE(std::to_string(size[0]) + " wide, stride " + std::to_string(layout.stride[0]) + "x" +
                             std::to_string(layout.stride[1]) + ", phase " + std::to_string(layout.phase[0]) + "," +
                             std::to_string(layout.phase[1]));
                CameraState camera;
                Frame frame;
                evaluate(camera, kPalettes[5], 0.2, 7.0, {0.1f, 0.3f}, index, size[0], size[1], frame, layout);
                Frame whole;
                CameraState unmarched;
                evaluate(unmarched, kPalettes[5], 0.2, 7.0, {0.1f, 0.3f}, index, size[0], size[1], whole);
                EXPECT_EQ(camera.steady_view_projection, unmarched.steady_view_projection);
                EXPECT_EQ(frame.jitter.x, whole.jitter.x);
                EXPECT_EQ(frame.resolution, whole.resolution);

                const std::array<uint32_t, 2> target = march_target_size(size, layout);
                for (uint32_t j = 0; j < target[1]; ++j) {
                    for (uint32_t i = 0; i < target[0]; ++i) {
                        const float cx = 2.0f * (float(i) + 0.5f) / float(target[0]) - 1.0f;
                        const float cy = 1.0f - 2.0f * (float(j) + 0.5f) / float(target[1]);
                        const Vec4 w = transform(frame.inverseViewProjection, {cx, cy, 0.98f, 1.0f});
                        const Vec4 k =
                            transform(camera.steady_view_projection, {w.x / w.w, w.y / w.w, w.z / w.w, 1.0f});
                        // In scene pixels, x right and y down.
                        const double x = (k.x / k.w + 1.0) * 0.5 * size[0] - 0.5;
                        const double y = (1.0 - k.y / k.w) * 0.5 * size[1] - 0.5;
                        const double jitter_x = double(frame.jitter.x) * size[0] * 0.5;
                        const double jitter_y = double(frame.jitter.y) * size[1] * 0.5;
                        EXPECT_NEAR(x, double(layout.stride[0] * i + layout.phase[0]) + jitter_x, 1e-3);
                        EXPECT_NEAR(y, double(layout.stride[1] * j + layout.phase[1]) - jitter_y, 1e-3);
                    }
                }
            }
        }
    }
}

// ---- the jitter of each slot ------------------------------------------------------------------------

// Halfway through a transition both slots render, in turns once both have a history: each slot
// still walks the whole 16-frame cycle, in order, rather than every other element of it.
TEST(CameraJitter, EachSlotWalksTheWholeCycleWhileTheSlotsTakeTurns) {
    SceneState state = initial_scene_state({.scroll = 2.5}, false);
    std::array<std::vector<std::pair<float, float>>, 2> seen;
    for (int frame = 0; frame < 2 + 2 * 16; ++frame) {
        update_transition(state);
        assign_slots(state);
        update_active_entries(state, 1.0f / 60.0f, {320, 200});
        for (uint32_t i = 0; i < state.active_count; ++i) {
            SceneSlot& slot = state.slots[state.active[i].slot];
            const Frame& values = slot.frame.value();
            seen[state.active[i].slot].emplace_back(values.jitter.x * 160.0f, values.jitter.y * 100.0f);
            note_temporal_pass(slot);
        }
        finish_frame(state);
    }
    for (size_t s = 0; s < seen.size(); ++s) {
        SCOPED_TRACE("slot " + std::to_string(s));
        ASSERT_GE(seen[s].size(), 16u);
        const std::set<std::pair<float, float>> distinct(seen[s].begin(), seen[s].end());
        EXPECT_EQ(distinct.size(), 16u);
        for (size_t n = 0; n < seen[s].size(); ++n) {
            const std::array<float, 2> expected = jitter_pixels(n);
            EXPECT_NEAR(seen[s][n].first, expected[0], 1e-5) << "frame " << n << " of the slot";
            EXPECT_NEAR(seen[s][n].second, expected[1], 1e-5) << "frame " << n << " of the slot";
        }
    }
}

}  // namespace
}  // namespace squelm
