// C++ twins of the scene's uniform blocks (`Frame` of frame.wgsl, `Look` of cloud.wgsl), byte for
// byte, and `UniformBlock`: a uniform buffer written only when its value changed since the last
// write. Blocks are plain values; one without a buffer keeps its value and never uploads. Other
// blocks (`Parameters`, the post chain's) live with the code that fills them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "orvane/gpu/handles.h"

namespace squelm {

// One 16-byte row.
struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;

    bool operator==(const Vec4&) const = default;
};
static_assert(sizeof(Vec4) == 16);

// Column-major: element (row r, column c) is m[c * 4 + r], as WGSL's mat4x4<f32> stores it.
struct Mat4 {
    float m[16] = {};

    bool operator==(const Mat4&) const = default;
};
static_assert(sizeof(Mat4) == 64);

Mat4 identity_matrix();

// Per scene slot; buffer "frame".
struct Frame {
    Mat4 viewProjection;
    Mat4 inverseViewProjection;
    Mat4 view;
    Mat4 projection;
    Mat4 previousViewProjection;
    Vec4 camera;      // xyz eye, w tan(fov_y / 2)
    Vec4 resolution;  // W, H, 1/W, 1/H of the scene targets
    Vec4 time;        // elapsed, clamped dt, frame counter, aspect
    Vec4 pointer;     // xy smoothed pointer (NDC), zw motion accumulator
    Vec4 jitter;      // xy jitter (NDC units), z render scale, w pointer activity
};
static_assert(sizeof(Frame) == 400);
static_assert(offsetof(Frame, viewProjection) == 0);
static_assert(offsetof(Frame, inverseViewProjection) == 64);
static_assert(offsetof(Frame, view) == 128);
static_assert(offsetof(Frame, projection) == 192);
static_assert(offsetof(Frame, previousViewProjection) == 256);
static_assert(offsetof(Frame, camera) == 320);
static_assert(offsetof(Frame, resolution) == 336);
static_assert(offsetof(Frame, time) == 352);
static_assert(offsetof(Frame, pointer) == 368);
static_assert(offsetof(Frame, jitter) == 384);

// Per scene slot; buffer "look". Colours are linear RGB with w = 1.
struct Look {
    Vec4 background;
    Vec4 crust;
    Vec4 glow;
    Vec4 sheen;
    Vec4 state;  // x growth, y palette seed
    Vec4 grab;   // xyz grab point, w grab radius; zero unless this slot shows the interactive scene
    Vec4 pull;   // xyz pull vector, w heat; zero unless this slot shows the interactive scene
    Vec4 sound;  // x core glow swell, y glint lift, z churn time ahead, w breath; zero in silence
};
static_assert(sizeof(Look) == 128);
static_assert(offsetof(Look, background) == 0);
static_assert(offsetof(Look, crust) == 16);
static_assert(offsetof(Look, glow) == 32);
static_assert(offsetof(Look, sheen) == 48);
static_assert(offsetof(Look, state) == 64);
static_assert(offsetof(Look, grab) == 80);
static_assert(offsetof(Look, pull) == 96);
static_assert(offsetof(Look, sound) == 112);

// Whether a block must be written: it never was, or some float differs from the last written copy.
// Compared as floats, so a NaN always counts as changed (and -0 equals +0).
bool block_changed(std::span<const float> current, std::span<const float> uploaded, bool has_uploaded);

// A uniform buffer (usage Uniform | CopyDst) with its current value and the copy last written to it.
template <typename T>
class UniformBlock {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 16 == 0, "uniform blocks are rows of 16 bytes");
    using Floats = std::array<float, sizeof(T) / sizeof(float)>;

public:
    // No buffer: holds a value only (tests, or before the GPU objects exist).
    UniformBlock() = default;

    UniformBlock(WGPUDevice device, std::string_view label) : label_(label) {
        const WGPUBufferDescriptor descriptor{
            .label = orvane::gpu::to_wgpu_string(label_),
            .usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
            .size = sizeof(T),
            .mappedAtCreation = false,
        };
        buffer_.reset(wgpuDeviceCreateBuffer(device, &descriptor));
    }

    // The value to write this frame; uploaded at the next `upload` if it changed.
    T& value() { return value_; }
    const T& value() const { return value_; }

    bool needs_upload() const {
        const Floats current = std::bit_cast<Floats>(value_);
        const Floats uploaded = std::bit_cast<Floats>(uploaded_value_);
        return block_changed(current, uploaded, uploaded_);
    }

    // Writes the whole block when it changed; returns whether it wrote. Without a buffer, nothing.
    bool upload(WGPUQueue queue) {
        if (!buffer_ || !needs_upload()) return false;
        wgpuQueueWriteBuffer(queue, buffer_.get(), 0, &value_, sizeof(T));
        uploaded_value_ = value_;
        uploaded_ = true;
        return true;
    }

    WGPUBuffer buffer() const { return buffer_.get(); }
    const std::string& label() const { return label_; }
    static constexpr uint64_t size() { return sizeof(T); }

private:
    orvane::gpu::Buffer buffer_;
    std::string label_;
    T value_{};
    T uploaded_value_{};
    bool uploaded_ = false;
};

}  // namespace squelm
