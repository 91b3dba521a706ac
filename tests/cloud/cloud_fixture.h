// Test support for the blob's GPU side: half-float decoding, the Frame and Look bytes as the blob shader lays them out, and a scene camera built like the
// application's (look-at and perspective, no jitter). Header-only; nothing here is production code.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"

namespace squelm::testing {

// Decodes IEEE binary16: sign in bit 15, five exponent bits, ten mantissa bits.
inline float half_to_float(uint16_t bits) {
    const uint32_t exponent = (bits >> 10) & 0x1F;
    const uint32_t mantissa = bits & 0x3FF;
    float value;
    if (exponent == 0) {
        // Subnormal values are mantissa times 2^-24, so 0x0001 gives 2^-24 and 0x0000 gives zero.
        value = std::ldexp(static_cast<float>(mantissa), -24);
    } else if (exponent == 31) {
        // An all-ones exponent means infinity when the mantissa is zero and NaN otherwise.
        value = mantissa != 0 ? NAN : INFINITY;
    } else {
        // Normal values restore the implicit bit 0x400 and scale by 2^(exponent-25). For 0x3C00,
        // the exponent is 15 and the mantissa is 0, giving 1024 × 2^-10 = 1.0.
        value = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
    }
    return (bits & 0x8000) != 0 ? -value : value;
}

// Half-float texels (rgba16float, rg16float, r16float) -> floats, one per channel.
inline std::vector<float> decode_half_floats(const std::vector<uint8_t>& bytes) {
    // An odd trailing byte is dropped. memcpy reads each pair in host byte order without needing
    // alignment.
    std::vector<float> values(bytes.size() / 2);
    for (size_t i = 0; i < values.size(); ++i) {
        uint16_t bits;
        std::memcpy(&bits, bytes.data() + 2 * i, 2);
        values[i] = half_to_float(bits);
    }
    return values;
}

// ---- uniform blocks, as the blob shader declares them (column-major matrices) ----

using Mat4 = std::array<float, 16>;
using Vec4 = std::array<float, 4>;

// Five 64-byte matrices followed by five vec4s. The static_asserts pin the byte offsets, so any
// drift in this layout fails to compile.
struct FrameBlock {
    Mat4 view_projection{};
    Mat4 inverse_view_projection{};
    Mat4 view{};
    Mat4 projection{};
    Mat4 previous_view_projection{};
    Vec4 camera{};
    Vec4 resolution{};
    Vec4 time{};
    Vec4 pointer{};
    Vec4 jitter{};
};
// 5 × 64 + 5 × 16 = 400 bytes, with camera starting right after the matrices at 320.
static_assert(sizeof(FrameBlock) == 400);
static_assert(offsetof(FrameBlock, camera) == 320 && offsetof(FrameBlock, jitter) == 384);

// Seven vec4s, 112 bytes in all.
struct LookBlock {
    Vec4 background{};
    Vec4 crust{};
    Vec4 glow{};
    Vec4 sheen{};
    Vec4 state{};
    Vec4 grab{};
    Vec4 pull{};
};
static_assert(sizeof(LookBlock) == 112);
static_assert(offsetof(LookBlock, state) == 64 && offsetof(LookBlock, pull) == 96);

using DMat4 = std::array<double, 16>;  // column-major: m[column * 4 + row]

// Column-major product a·b: element (r, c) is row r of a dotted with column c of b.
inline DMat4 multiply(const DMat4& a, const DMat4& b) {
    DMat4 out{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
    }
    return out;
}

// Gauss-Jordan with partial pivoting; the camera matrices are well conditioned.
inline DMat4 inverse(const DMat4& m) {
    // Builds the augmented matrix [m | I] in row-major form from the column-major input.
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[c * 4 + r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
        }
        // Swaps whole 8-wide rows to bring the largest-magnitude pivot up, then normalizes that
        // row.
        std::swap(a[col], a[pivot]);
        const double p = a[col][col];
        for (double& v : a[col]) v /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[r][col];
            // Clears this column in every other row. Once all four columns are done, the left half
            // is the identity and the right half is the inverse.
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    DMat4 out{};
    for (int r = 0; r < 4; ++r) {
        // Copies the right half back into column-major order.
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = a[r][c + 4];
    }
    return out;
}

// Computes m·v with v as a column vector, so w is kept for a perspective divide by the caller.
inline std::array<double, 4> transform(const DMat4& m, std::array<double, 4> v) {
    std::array<double, 4> out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[r] += m[c * 4 + r] * v[c];
    }
    return out;
}

inline Mat4 to_float(const DMat4& m) {
    Mat4 out{};
    for (size_t i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
    return out;
}

struct SceneCamera {
    std::array<double, 3> eye{};
    DMat4 view{};
    DMat4 projection{};
    DMat4 view_projection{};
    DMat4 inverse_view_projection{};
    double tan_half_fov = 0;
};

// The orbit camera at rest (no drift, no pointer lean): eye on the sphere of `distance` at the
// given pitch and yaw, looking at the origin, fov 38 degrees, near 0.05, far 50, depth 0..1.
inline SceneCamera scene_camera(double distance, double pitch, double yaw, uint32_t width, uint32_t height) {
    SceneCamera camera;
    // Yaw 0 and pitch 0 put the eye on +z at `distance`. Pitch lifts it along y, and yaw turns it
    // toward +x.
    camera.eye = {std::sin(yaw) * std::cos(pitch) * distance, std::sin(pitch) * distance,
                  std::cos(pitch) * std::cos(yaw) * distance};
    const auto& e = camera.eye;
    auto normalize = [](std::array<double, 3> v) {
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<double, 3>{v[0] / l, v[1] / l, v[2] / l};
    };
    auto cross = [](std::array<double, 3> a, std::array<double, 3> b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](std::array<double, 3> a, std::array<double, 3> b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const auto f = normalize({-e[0], -e[1], -e[2]});
    // The side vector is forward crossed with world up. At pitch ±90° the cross product is zero
    // and normalize divides by zero, so pitch must stay off the poles.
    const auto s = normalize(cross(f, {0, 1, 0}));
    const auto u = cross(s, f);
    // Column-major look-at: the first three columns carry s, u and -f row-wise, and the last
    // column holds the translation -dot(axis, eye).
    camera.view = {s[0], u[0], -f[0], 0, s[1],       u[1],       -f[1],     0,
                   s[2], u[2], -f[2], 0, -dot(s, e), -dot(u, e), dot(f, e), 1};
    const double aspect = double(width) / double(height);
    // Below aspect 1.1, tan(fov/2)·aspect is held at 0.37876, widening the vertical fov as the
    // view narrows. For example, aspect 0.5 gives tan(fov/2) = 0.7575. At 1.1 and above, the
    // vertical fov is fixed.
    const double fov = aspect < 1.1 ? 2.0 * std::atan(0.37876037 / aspect) : 0.6632251;
    // The focal length is cot(fov/2), computed as cos/sin.
    const double focal = std::cos(fov / 2) / std::sin(fov / 2);
    // The -1 in the third column makes clip w equal to -z_view.
    camera.projection = {focal / aspect, 0, 0, 0, 0, focal, 0, 0, 0, 0, -1.001001, -1, 0, 0, -0.05005005, 0};
    camera.view_projection = multiply(camera.projection, camera.view);
    camera.inverse_view_projection = inverse(camera.view_projection);
    camera.tan_half_fov = std::tan(fov / 2);
    return camera;
}

inline FrameBlock frame_block(const SceneCamera& camera, uint32_t width, uint32_t height, float elapsed,
                              float frame_counter) {
    FrameBlock frame;
    frame.view_projection = to_float(camera.view_projection);
    frame.inverse_view_projection = to_float(camera.inverse_view_projection);
    frame.view = to_float(camera.view);
    frame.projection = to_float(camera.projection);
    // Previous equals current, so the shader sees no camera motion. Jitter is left zero.
    frame.previous_view_projection = frame.view_projection;
    frame.camera = {float(camera.eye[0]), float(camera.eye[1]), float(camera.eye[2]), float(camera.tan_half_fov)};
    // Packs the size and its reciprocal.
    frame.resolution = {float(width), float(height), 1.0f / float(width), 1.0f / float(height)};
    // Uses a fixed 1/60 s step, with the aspect ratio in w.
    frame.time = {elapsed, 1.0f / 60.0f, frame_counter, float(width) / float(height)};
    return frame;
}

inline float srgb_to_linear(uint32_t byte) {
    const double v = byte / 255.0;
    // Piecewise sRGB decode: linear segment up to 0.04045, power 2.4 curve above.
    return static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

inline Vec4 linear_color(uint32_t packed) {
    // Reads the packed value as 0xRRGGBB, ignores the top byte and sets alpha to 1.
    return {srgb_to_linear((packed >> 16) & 0xFF), srgb_to_linear((packed >> 8) & 0xFF), srgb_to_linear(packed & 0xFF),
            1.0f};
}

}  // namespace squelm::testing
