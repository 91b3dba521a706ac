// Orbit camera math. Single precision throughout, except the drift and scroll terms of the yaw,
// which are summed in double so a long-running elapsed time keeps its resolution.
#include "src/scene/camera.h"

#include <cmath>

namespace squelm {

// ---- vectors and matrices -------------------------------------------------------------------------
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Right-handed cross product; look_at below relies on this handedness to get the right and up
// axes.
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

float length(Vec3 v) { return std::sqrt(dot(v, v)); }

Vec3 normalize(Vec3 v) {
    const float inv = 1.0f / length(v);
    return {v.x * inv, v.y * inv, v.z * inv};
}

// Matrices are stored column-major, element (row r, column c) at m[c * 4 + r], so out(r, c) sums
// a(r, k) * b(k, c): `a` is applied after `b`.
Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 out;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + r] * b.m[c * 4 + k];
            out.m[c * 4 + r] = sum;
        }
    }
    return out;
}

// Same column-major indexing as multiply: each output row r dots row r of `m` with the input
// vector.
Vec4 transform(const Mat4& m, Vec4 v) {
    const float in[4] = {v.x, v.y, v.z, v.w};
    float out[4] = {};
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) out[r] += m.m[k * 4 + r] * in[k];
    }
    return {out[0], out[1], out[2], out[3]};
}

// Undoes the perspective divide; a point on the far plane (z = 1) and one on the near plane (z =
// 0) give the two ends of a pixel's view ray.
Vec3 unproject(const Mat4& inverse_view_projection, float x, float y, float z) {
    const Vec4 p = transform(inverse_view_projection, {x, y, z, 1.0f});
    return {p.x / p.w, p.y / p.w, p.z / p.w};
}

// Laplace expansion along pairs of columns: the six s-minors come from columns 0 and 1 and the six
// c-minors from columns 2 and 3, so the determinant and every cofactor are products of one s and
// one c.
Mat4 inverse(const Mat4& matrix) {
    const float* m = matrix.m;
    // 2x2 minors of the first two and of the last two columns.
    const float s0 = m[0] * m[5] - m[1] * m[4];
    const float s1 = m[0] * m[6] - m[2] * m[4];
    const float s2 = m[0] * m[7] - m[3] * m[4];
    const float s3 = m[1] * m[6] - m[2] * m[5];
    const float s4 = m[1] * m[7] - m[3] * m[5];
    const float s5 = m[2] * m[7] - m[3] * m[6];
    const float c5 = m[10] * m[15] - m[11] * m[14];
    const float c4 = m[9] * m[15] - m[11] * m[13];
    const float c3 = m[9] * m[14] - m[10] * m[13];
    const float c2 = m[8] * m[15] - m[11] * m[12];
    const float c1 = m[8] * m[14] - m[10] * m[12];
    const float c0 = m[8] * m[13] - m[9] * m[12];

    const float determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    const float inv = 1.0f / determinant;

    Mat4 out;
    float* o = out.m;
    o[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * inv;
    o[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * inv;
    o[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * inv;
    o[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * inv;
    o[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * inv;
    o[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * inv;
    o[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * inv;
    o[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * inv;
    o[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * inv;
    o[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * inv;
    o[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * inv;
    o[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * inv;
    o[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * inv;
    o[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * inv;
    o[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * inv;
    o[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * inv;
    return out;
}

// ---- camera pieces --------------------------------------------------------------------------------
double radical_inverse(uint64_t index, uint32_t base) {
    double result = 0.0;
    double place = 1.0 / base;
    for (; index > 0; index /= base, place /= base) result += static_cast<double>(index % base) * place;
    return result;
}

// Example: index 0 and index 16 both give element 1, i.e. (0.5 - 0.5, 1/3 - 0.5) = (0, -0.167)
// pixels; elements 1..16 never repeat within a cycle.
std::array<float, 2> jitter_pixels(uint64_t index) {
    // Index 0 of the sequence is (0, 0) for every base, so the cycle starts at 1.
    const uint64_t element = index % kJitterCycle + 1;
    return {static_cast<float>(radical_inverse(element, 2) - 0.5),
            static_cast<float>(radical_inverse(element, 3) - 0.5)};
}

// The rows of the rotation are right (s), up (u) and backward (-f), written into column-major
// slots, and the last column is the eye moved into that basis, so the camera looks down its own
// -Z.
Mat4 look_at(Vec3 eye) {
    const Vec3 f = normalize({-eye.x, -eye.y, -eye.z});
    const Vec3 s = normalize(cross(f, {0, 1, 0}));
    const Vec3 u = cross(s, f);
    Mat4 out;
    float* o = out.m;
    o[0] = s.x, o[4] = s.y, o[8] = s.z, o[12] = -dot(s, eye);
    o[1] = u.x, o[5] = u.y, o[9] = u.z, o[13] = -dot(u, eye);
    o[2] = -f.x, o[6] = -f.y, o[10] = -f.z, o[14] = dot(f, eye);
    o[15] = 1.0f;
    return out;
}

// The narrow branch meets kWideFov at aspect 1.1 (2 * atan(0.3788 / 1.1) is about 0.663), so the
// field of view is continuous; at aspect 0.55 it widens to about 1.21 rad.
float vertical_fov(float aspect) {
    return aspect < kNarrowAspect ? 2.0f * std::atan(kNarrowHalfWidth / aspect) : kWideFov;
}

// f is cot(fov / 2). The depth terms map view z = -kNear to 0 and z = -kFar to 1; the jitter sits
// in the third column, so it is scaled by z and, after the divide by w = -z, shifts NDC by the
// same amount at every depth.
Mat4 jittered_projection(float fov, float aspect, float jitter_x, float jitter_y) {
    const float f = std::cos(fov * 0.5f) / std::sin(fov * 0.5f);
    Mat4 out;
    float* o = out.m;
    o[0] = f / aspect;
    o[5] = f;
    o[8] = jitter_x;
    o[9] = jitter_y;
    o[10] = kFar / (kNear - kFar);
    o[11] = -1.0f;
    o[14] = kNear * kFar / (kNear - kFar);
    return out;
}

// ---- marching a share of the pixels ----------------------------------------------------------------
MarchLayout march_layout(MarchFraction fraction, uint64_t index, std::array<uint32_t, 2> scene_size) {
    MarchLayout layout;
    if (fraction == MarchFraction::all) return layout;
    const bool across = scene_size[0] > 1;
    const bool down = fraction == MarchFraction::quarter && scene_size[1] > 1;
    layout.stride = {across ? 2u : 1u, down ? 2u : 1u};
    const uint32_t cells = layout.stride[0] * layout.stride[1];
    if (cells == 4) {
        constexpr std::array<std::array<uint32_t, 2>, 4> kDiagonalFirst = {{{0, 0}, {1, 1}, {1, 0}, {0, 1}}};
        layout.phase = kDiagonalFirst[index % 4];
    } else if (across) {
        layout.phase = {static_cast<uint32_t>(index % cells), 0};
    } else {
        layout.phase = {0, static_cast<uint32_t>(index % cells)};
    }
    return layout;
}

// Rounds up so the last partial stride cell still gets a texel: 5 x 3 pixels at stride {2, 2} give
// a 3 x 2 target.
std::array<uint32_t, 2> march_target_size(std::array<uint32_t, 2> scene_size, const MarchLayout& layout) {
    return {(scene_size[0] + layout.stride[0] - 1) / layout.stride[0],
            (scene_size[1] + layout.stride[1] - 1) / layout.stride[1]};
}

// Example: width 4, stride 2, phase 0, no jitter: target 2, sx = 1 and ex = 1/4 - 2/4 = -0.25, so
// texel centres c = -0.5 and 0.5 land at u = -0.75 and 0.25, the centres of scene pixels 0 and 2.
// With an odd width sx exceeds 1 because the last texel reaches past the edge.
Mat4 marched_projection(const Mat4& projection, const MarchLayout& layout, uint32_t width, uint32_t height) {
    if (layout.stride == std::array<uint32_t, 2>{1, 1}) return projection;
    const std::array<uint32_t, 2> target = march_target_size({width, height}, layout);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The marched target's NDC c maps to the scene's un-narrowed NDC as u = s * c + e per axis
    // (y up, so the phase counts downward there); the projection is rewritten to give c.
    const float sx = static_cast<float>(layout.stride[0] * target[0]) / w;
    const float sy = static_cast<float>(layout.stride[1] * target[1]) / h;
    const float ex = (sx - 1.0f) + static_cast<float>(2 * layout.phase[0] + 1) / w -
                     static_cast<float>(layout.stride[0]) / w + projection.m[8];
    const float ey = (1.0f - sy) - static_cast<float>(2 * layout.phase[1] + 1) / h +
                     static_cast<float>(layout.stride[1]) / h + projection.m[9];
    // Dividing the scale and offset terms by s rewrites u = s * c + e as c = (u - e) / s; the
    // depth row is untouched.
    Mat4 out = projection;
    out.m[0] = projection.m[0] / sx;
    out.m[5] = projection.m[5] / sy;
    out.m[8] = ex / sx;
    out.m[9] = ey / sy;
    return out;
}

void evaluate(CameraState& camera, const Palette& palette, double offset, double elapsed,
              std::array<float, 2> pointer_slow, uint64_t jitter_index, uint32_t width, uint32_t height,
              Frame& frame, const MarchLayout& march) {
    // The drift and scroll terms are added in double before the one narrowing cast, so a large
    // elapsed time keeps its fractional radians.
    const double drift_and_swing = kDriftRate * elapsed + (static_cast<double>(palette.yaw) + kScrollYawSwing * offset);
    const float yaw = static_cast<float>(drift_and_swing) + kPointerYawLean * pointer_slow[0];
    const float pitch = palette.pitch + kPointerPitchLean * pointer_slow[1];
    const float distance = palette.distance + static_cast<float>(kScrollPullBack * std::fabs(offset));

    // Yaw 0 and pitch 0 put the eye at (0, 0, distance); an offset of 0.5 scenes pulls it back by
    // 0.35 units.
    camera.eye = {std::sin(yaw) * std::cos(pitch) * distance, std::sin(pitch) * distance,
                  std::cos(pitch) * std::cos(yaw) * distance};
    camera.view = look_at(camera.eye);

    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float aspect = w / h;
    camera.fov = vertical_fov(aspect);
    const std::array<float, 2> offset_pixels = jitter_pixels(jitter_index);
    // Pixels become NDC by 2 / size: -0.167 px on a 1280-wide target is about -0.00026.
    const float jitter_x = 2.0f * offset_pixels[0] / w;
    const float jitter_y = 2.0f * offset_pixels[1] / h;
    camera.projection = marched_projection(jittered_projection(camera.fov, aspect, jitter_x, jitter_y), march, width,
                                           height);

    // A slot new to its scene has no history to reproject from: its previous is its current.
    const Mat4 steady = multiply(jittered_projection(camera.fov, aspect, 0.0f, 0.0f), camera.view);
    camera.previous_view_projection = camera.has_previous ? camera.steady_view_projection : steady;
    camera.has_previous = true;
    camera.steady_view_projection = steady;
    camera.view_projection = multiply(camera.projection, camera.view);
    // Inverts the narrowed, jittered matrix, so unprojecting a blob-pass texel gives that texel's
    // own ray.
    camera.inverse_view_projection = inverse(camera.view_projection);

    frame.viewProjection = camera.view_projection;
    frame.inverseViewProjection = camera.inverse_view_projection;
    frame.view = camera.view;
    frame.projection = camera.projection;
    frame.previousViewProjection = camera.previous_view_projection;
    // w carries tan(fov / 2), the half-height of the view at unit distance.
    frame.camera = {camera.eye.x, camera.eye.y, camera.eye.z, std::tan(camera.fov * 0.5f)};
    frame.resolution = {w, h, 1.0f / w, 1.0f / h};
    frame.jitter.x = jitter_x;
    frame.jitter.y = jitter_y;
    frame.time.w = aspect;
}

}  // namespace squelm
