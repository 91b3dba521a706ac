// The orbit camera of one scene slot: drift, pointer lean and scroll swing around the blob at the
// origin, the sub-pixel jittered projection, and the matrix helpers it needs. Pure CPU math; it
// fills only the camera fields of a `Frame` (the scene state fills the rest).
#pragma once

#include <array>
#include <cstdint>

#include "src/scene/palette.h"
#include "src/scene/uniforms.h"

namespace squelm {

struct Vec3 {
    float x = 0, y = 0, z = 0;

    bool operator==(const Vec3&) const = default;
};

// Lives in the scene slot and survives between frames; `has_previous` ties it to the slot's scene.
// The history the temporal pass keeps is free of the jitter, so it reprojects through the steady
// (un-jittered) view-projections: `previous_view_projection` is the steady one of the slot's last
// frame.
struct CameraState {
    Mat4 view;
    Mat4 projection;
    Mat4 view_projection;
    Mat4 inverse_view_projection;
    Mat4 steady_view_projection;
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

// How many of the scene pixels the blob pass marches each frame; the temporal pass rebuilds the
// rest from the history. All of them unless the device is too slow for that.
enum class MarchFraction : uint8_t { all, half, quarter };

// The scene pixels marched in one frame: every `stride`th column and row (1 or 2), starting at
// `phase`. The blob pass renders them into a target of the scene size divided by the stride,
// rounded up, and the temporal pass puts them back in place.
struct MarchLayout {
    std::array<uint32_t, 2> stride{1, 1};
    std::array<uint32_t, 2> phase{0, 0};

    bool operator==(const MarchLayout&) const = default;
};

// ---- vectors and matrices -------------------------------------------------------------------------
float dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
float length(Vec3 v);
Vec3 normalize(Vec3 v);

Mat4 multiply(const Mat4& a, const Mat4& b);  // a x b
Vec4 transform(const Mat4& m, Vec4 v);        // m x v
// The general inverse (cofactors over the determinant); `m` must be invertible.
Mat4 inverse(const Mat4& m);
// (M x (x, y, z, 1)).xyz / w: an NDC point back into the world.
Vec3 unproject(const Mat4& inverse_view_projection, float x, float y, float z);

// ---- camera pieces --------------------------------------------------------------------------------
// The digits of `index` in `base` mirrored after the point (Halton sequence element).
double radical_inverse(uint64_t index, uint32_t base);
// The sub-pixel offset of a slot's `index`th rendered frame in pixels, each axis in -0.5..0.5,
// repeating every 16 frames.
std::array<float, 2> jitter_pixels(uint64_t index);
// Right-handed look-at from `eye` toward the origin, up +Y.
Mat4 look_at(Vec3 eye);
// Vertical field of view for aspect W / H: fixed when wide, widened so narrow windows keep the
// horizontal angle of aspect 1.1.
float vertical_fov(float aspect);
// Right-handed perspective, depth 0 at the near plane and 1 at the far one, with the jitter (NDC
// units) in the third column.
Mat4 jittered_projection(float fov, float aspect, float jitter_x, float jitter_y);

// ---- marching a share of the pixels ----------------------------------------------------------------
// The layout of a slot's `index`th rendered frame on scene targets of `scene_size`: halves stride
// across, quarters across and down, and the phase walks every pixel of a stride cell in turn (the
// diagonal first, so two frames already cover both rows and columns). An axis one pixel wide is
// never strided.
MarchLayout march_layout(MarchFraction fraction, uint64_t index, std::array<uint32_t, 2> scene_size);
// The blob pass's target: the scene size over the stride, rounded up.
std::array<uint32_t, 2> march_target_size(std::array<uint32_t, 2> scene_size, const MarchLayout& layout);
// `projection` (jittered, for the whole scene target) narrowed to the marched pixels: the centre of
// the blob pass's texel (i, j) lands on the centre of scene pixel (stride * i + phase), jitter kept.
// The layout {1, 1} leaves it as it is.
Mat4 marched_projection(const Mat4& projection, const MarchLayout& layout, uint32_t width, uint32_t height);

// One evaluation for a rendered scene: updates the slot's camera (the previous view-projection
// included) and writes `Frame`'s viewProjection, inverseViewProjection, view, projection,
// previousViewProjection (steady), camera, resolution, jitter.xy and time.w. `offset` is the scene's
// signed scroll offset; `jitter_index` counts the frames this slot rendered before this one, so each
// slot walks the whole jitter cycle even when two slots take turns; width and height are the scene
// target's pixels. The projection (and so the view-projection and its inverse) is the blob pass's,
// narrowed to `march`; resolution, jitter and the steady matrices stay the whole scene target's.
void evaluate(CameraState& camera, const Palette& palette, double offset, double elapsed,
              std::array<float, 2> pointer_slow, uint64_t jitter_index, uint32_t width, uint32_t height, Frame& frame,
              const MarchLayout& march = {});

}  // namespace squelm
