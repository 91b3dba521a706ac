// The orbit camera: placement from palette, time, scroll and pointer; the jittered projection;
// the inverse; and the previous view-projection kept for reprojection.
#include <gtest/gtest.h>

#include <cmath>

#include "squelm/camera.h"

namespace squelm {
namespace {

struct Placement {
    float distance, pitch, yaw;
};

// Recovers the orbit from the eye alone, taking the orbit's centre as the origin: pitch is the
// elevation asin(y / distance) and yaw is atan2(x, z), so an eye at (0, 0, 3) gives distance 3,
// pitch 0 and yaw 0.
Placement placement_of(Vec3 eye) {
    const float distance = length(eye);
    return {distance, std::asin(eye.y / distance), std::atan2(eye.x, eye.z)};
}

// A fresh CameraState on each call means no previous frame is carried over; the jitter index is 0,
// the target is 1600 by 900, and only the resulting eye is returned.
Placement evaluate_at(const Palette& palette, double offset, double elapsed, std::array<float, 2> pointer = {}) {
    CameraState camera;
    Frame frame;
    evaluate(camera, palette, offset, elapsed, pointer, 0, 1600, 900, frame);
    return placement_of(camera.eye);
}

// Compares element by element so that a failure names which of the 16 entries drifted past the
// tolerance.
void expect_identity(const Mat4& m, float tolerance) {
    const Mat4 identity = identity_matrix();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], identity.m[i], tolerance) << "element " << i;
}

// At rest scene 0 sits at yaw 0.2; the yaw reached at 1 s (0.225) and at 10 s (0.45) both fit a
// drift of 0.025 radians per second.
TEST(CameraOrbit, SceneZeroAtRestAndTheDrift) {
    const Placement start = evaluate_at(kPalettes[0], 0.0, 0.0);
    EXPECT_NEAR(start.distance, 2.1f, 1e-6);
    EXPECT_NEAR(start.pitch, 0.12f, 1e-6);
    EXPECT_NEAR(start.yaw, 0.2f, 1e-6);

    EXPECT_NEAR(evaluate_at(kPalettes[0], 0.0, 1.0).yaw, 0.225f, 1e-6);
    EXPECT_NEAR(evaluate_at(kPalettes[0], 0.0, 10.0).yaw, 0.45f, 1e-6);
}

// Offsets of +0.5 and -0.5 are the outgoing and incoming cameras halfway through a transition:
// both pull back by 0.35 and swing 0.175 to opposite sides, while pitch is left alone.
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

// A pointer at (1, -1) adds 0.18 to yaw and takes 0.108 from pitch, so the vertical lean follows
// the sign of the pointer's y.
TEST(CameraOrbit, PointerLeansYawAndPitch) {
    const Placement leaning = evaluate_at(kPalettes[0], 0.0, 0.0, {1.0f, -1.0f});
    EXPECT_NEAR(leaning.yaw, 0.2f + 0.18f, 1e-6);
    EXPECT_NEAR(leaning.pitch, 0.12f - 0.108f, 1e-6);
}

// From aspect 1.1 upward the angle is the fixed 0.6632251; narrower targets use another rule,
// checked here at aspect 0.8.
TEST(CameraProjection, FieldOfViewRule) {
    EXPECT_NEAR(vertical_fov(800.0f / 1000.0f), 0.8844f, 1e-4);
    EXPECT_NEAR(vertical_fov(0.8f), 2.0 * std::atan(0.4734505), 1e-6);
    EXPECT_EQ(vertical_fov(1600.0f / 900.0f), 0.6632251f);
    EXPECT_EQ(vertical_fov(1.1f), 0.6632251f);
    // Just below the switch the narrow rule gives the same angle: no jump.
    EXPECT_NEAR(vertical_fov(1.0999f), 0.6632251f, 1e-4);

    // An 800 by 1000 target: evaluate writes the angle into camera.fov, tan(fov / 2) into
    // frame.camera.w, the aspect into frame.time.w, and the size with its reciprocals into
    // frame.resolution.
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
    // The first three offsets in pixels; the loop below then checks that the sequence repeats
    // every 16 frames and that no two of those 16 are equal.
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
    // With n = 2 at 1600 by 900, x becomes 2 * 0.25 / 1600 = 0.0003125 in NDC units.
    evaluate(camera, kPalettes[0], 0.0, 0.0, {}, 2, 1600, 900, frame);
    EXPECT_FLOAT_EQ(frame.jitter.x, 2.0f * 0.25f / 1600.0f);
    EXPECT_FLOAT_EQ(frame.jitter.y, 2.0f * jitter_pixels(2)[1] / 900.0f);
    EXPECT_EQ(frame.projection.m[8], frame.jitter.x);
    EXPECT_EQ(frame.projection.m[9], frame.jitter.y);
}

// Depth runs from 0 at the near plane to 1 at the far plane, and m[11] = -1 makes clip w equal to
// -z.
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

// The view looks down -z at the origin, so the origin ends up at depth -|eye| straight ahead and
// the eye itself maps to zero.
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

// Checks the inverse on both sides of a general matrix, then that evaluate composes viewProjection
// as projection times view.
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

// With no history the previous matrix is the current one, so the first frame reprojects onto
// itself; after that each frame receives the one before. Clearing has_previous starts this over.
TEST(CameraPrevious, NewSceneReprojectsOntoItselfThenKeepsTheLastFrame) {
    CameraState camera;
    Frame first;
    evaluate(camera, kPalettes[0], 0.0, 1.0, {}, 0, 1600, 900, first);
    EXPECT_TRUE(camera.has_previous);
    EXPECT_EQ(first.previousViewProjection, first.viewProjection);

    Frame second;
    evaluate(camera, kPalettes[0], 0.0, 2.0, {}, 1, 1600, 900, second);
    EXPECT_EQ(second.previousViewProjection, first.viewProjection);
    EXPECT_NE(second.viewProjection, first.viewProjection);

    // The slot gets another scene: no history to reproject from.
    camera.has_previous = false;
    Frame third;
    evaluate(camera, kPalettes[4], 0.0, 3.0, {}, 2, 1600, 900, third);
    EXPECT_EQ(third.previousViewProjection, third.viewProjection);
}

}  // namespace
}  // namespace squelm
