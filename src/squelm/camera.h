// The orbit camera of one scene slot: drift, pointer lean and scroll swing around the blob at the
// origin, the sub-pixel jittered projection, and the matrix helpers it needs. Pure CPU math; it
// fills only the camera fields of a `Frame` (the scene state fills the rest).
#pragma once

#include <array>
#include <cstdint>

#include "squelm/palette.h"
#include "squelm/uniforms.h"

namespace squelm {

struct Vec3 {
    float x = 0, y = 0, z = 0;

    bool operator==(const Vec3&) const = default;
};

// Lives in the scene slot and survives between frames; `has_previous` ties it to the slot's scene.
struct CameraState {
    Mat4 view;
    Mat4 projection;
    Mat4 view_projection;
    Mat4 inverse_view_projection;
    Mat4 previous_view_projection;
    float fov = 0;  // vertical, radians
    Vec3 eye;
    bool has_previous = false;
};

inline constexpr double kDriftRate = 0.025;      // yaw, rad/s
inline constexpr float kPointerYawLean = 0.18f;  // rad per unit of NDC x
inline constexpr float kPointerPitchLean = kPointerYawLean * 0.6f;
inline constexpr double kScrollYawSwing = 0.35;  // rad per scene of offset
inline constexpr double kScrollPullBack = 0.7;   // world units per scene of |offset|
inline constexpr float kWideFov = 0.6632251f;    // 38 degrees
inline constexpr float kNarrowAspect = 1.1f;
inline constexpr float kNarrowHalfWidth = 0.37876037f;  // tan(kWideFov / 2) * kNarrowAspect
inline constexpr float kNear = 0.05f;
inline constexpr float kFar = 50.0f;
inline constexpr uint64_t kJitterCycle = 16;

// ---- vectors and matrices -------------------------------------------------------------------------
float dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
float length(Vec3 v);
Vec3 normalize(Vec3 v);

Mat4 multiply(const Mat4& a, const Mat4& b);  // a x b
Vec4 transform(const Mat4& m, Vec4 v);        // m x v
// The general inverse (cofactors over the determinant); `m` must be invertible.
Mat4 inverse(const Mat4& m);

// ---- camera pieces --------------------------------------------------------------------------------
// The digits of `index` in `base` mirrored after the point (Halton sequence element).
double radical_inverse(uint64_t index, uint32_t base);
// This frame's sub-pixel offset in pixels, each axis in -0.5..0.5, repeating every 16 frames.
std::array<float, 2> jitter_pixels(uint64_t frame_counter);
// Right-handed look-at from `eye` toward the origin, up +Y.
Mat4 look_at(Vec3 eye);
// Vertical field of view for aspect W / H: fixed when wide, widened so narrow windows keep the
// horizontal angle of aspect 1.1.
float vertical_fov(float aspect);
// Right-handed perspective, depth 0 at the near plane and 1 at the far one, with the jitter (NDC
// units) in the third column.
Mat4 jittered_projection(float fov, float aspect, float jitter_x, float jitter_y);

// One evaluation for a rendered scene: updates the slot's camera (the previous view-projection
// included) and writes `Frame`'s viewProjection, inverseViewProjection, view, projection,
// previousViewProjection, camera, resolution, jitter.xy and time.w. `offset` is the scene's signed
// scroll offset; width and height are the scene target's pixels.
void evaluate(CameraState& camera, const Palette& palette, double offset, double elapsed,
              std::array<float, 2> pointer_slow, uint64_t frame_counter, uint32_t width, uint32_t height, Frame& frame);

}  // namespace squelm
