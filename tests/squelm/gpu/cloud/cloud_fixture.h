// Test support for the blob's GPU side: half-float decoding of what it writes, and a resting scene
// filled by the application's own camera, palette and uniform records. Header-only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"
#include "src/scene/camera.h"
#include "src/scene/palette.h"
#include "src/scene/uniforms.h"

namespace squelm::testing {

inline float half_to_float(uint16_t bits) {
    const uint32_t exponent = (bits >> 10) & 0x1F;
    const uint32_t mantissa = bits & 0x3FF;
    float value;
    if (exponent == 0) {
        value = std::ldexp(static_cast<float>(mantissa), -24);
    } else if (exponent == 31) {
        value = mantissa != 0 ? NAN : INFINITY;
    } else {
        value = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
    }
    return (bits & 0x8000) != 0 ? -value : value;
}

// Half-float texels (rgba16float, rg16float, r16float) -> floats, one per channel.
inline std::vector<float> decode_half_floats(const std::vector<uint8_t>& bytes) {
    std::vector<float> values(bytes.size() / 2);
    for (size_t i = 0; i < values.size(); ++i) {
        uint16_t bits;
        std::memcpy(&bits, bytes.data() + 2 * i, 2);
        values[i] = half_to_float(bits);
    }
    return values;
}

// ---- a scene as the application fills it ----

// Scene 0 ("Violet") at rest at time 0 with growth 0: the orbit camera, the Frame rows and the Look
// rows from the application's own functions, with no pointer and no grab.
struct RestingScene {
    CameraState camera;
    Frame frame;
    Look look;
};

inline RestingScene resting_scene(uint32_t width, uint32_t height) {
    RestingScene scene;
    const Palette& colours = palette(0);
    evaluate(scene.camera, colours, 0.0, 0.0, {0.0f, 0.0f}, 0, width, height, scene.frame);
    scene.frame.time.x = 0.0f;
    scene.frame.time.y = 1.0f / 60.0f;
    scene.frame.time.z = 0.0f;
    scene.look = palette_look(colours, 0.0f);
    return scene;
}

}  // namespace squelm::testing
