// The blob shader's fixed parameters: the C++ twin of the WGSL `Parameters` block (twenty 16-byte
// rows, each value in its row's x) and its uniform buffer "cloud-parameters". The buffer is written
// once when it is made and never again; it lives as long as its owner keeps the handle.
#pragma once

#include <array>
#include <cstddef>

#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"

namespace squelm {

// One uniform row: the value in x, the other three components 0.
using ParameterRow = std::array<float, 4>;

// Rows in the order the WGSL struct declares them; the defaults are the program's values.
struct Parameters {
    ParameterRow absorption{45.0f};
    ParameterRow backlight{1.1f};
    ParameterRow debug{0.0f};
    ParameterRow coverage{0.64f};
    ParameterRow creases{2.0f};
    ParameterRow erosion{0.08f};
    ParameterRow falloff{0.9f};
    ParameterRow gloss{0.12f};
    ParameterRow haze{0.08f};
    ParameterRow intensity{1.3f};
    ParameterRow radius{2.2f};
    ParameterRow reflection{1.0f};
    ParameterRow scale{2.2f};
    ParameterRow scatter{0.45f};
    ParameterRow sheets{0.6f};
    ParameterRow speed{1.0f};
    ParameterRow wrinkle_scale{6.0f};
    ParameterRow wrinkles{3.0f};
    ParameterRow density{4.0f};
    ParameterRow translucency{0.8f};
};

static_assert(sizeof(ParameterRow) == 16);
static_assert(sizeof(Parameters) == 320 && sizeof(Parameters) % 16 == 0);
static_assert(offsetof(Parameters, absorption) == 0 * 16);
static_assert(offsetof(Parameters, backlight) == 1 * 16);
static_assert(offsetof(Parameters, debug) == 2 * 16);
static_assert(offsetof(Parameters, coverage) == 3 * 16);
static_assert(offsetof(Parameters, creases) == 4 * 16);
static_assert(offsetof(Parameters, erosion) == 5 * 16);
static_assert(offsetof(Parameters, falloff) == 6 * 16);
static_assert(offsetof(Parameters, gloss) == 7 * 16);
static_assert(offsetof(Parameters, haze) == 8 * 16);
static_assert(offsetof(Parameters, intensity) == 9 * 16);
static_assert(offsetof(Parameters, radius) == 10 * 16);
static_assert(offsetof(Parameters, reflection) == 11 * 16);
static_assert(offsetof(Parameters, scale) == 12 * 16);
static_assert(offsetof(Parameters, scatter) == 13 * 16);
static_assert(offsetof(Parameters, sheets) == 14 * 16);
static_assert(offsetof(Parameters, speed) == 15 * 16);
static_assert(offsetof(Parameters, wrinkle_scale) == 16 * 16);
static_assert(offsetof(Parameters, wrinkles) == 17 * 16);
static_assert(offsetof(Parameters, density) == 18 * 16);
static_assert(offsetof(Parameters, translucency) == 19 * 16);

// Creates the uniform buffer "cloud-parameters" (uniform, copy destination) and writes `values`
// into it once.
orvane::gpu::Buffer create_parameters_buffer(const orvane::GpuContext& gpu, const Parameters& values = {});

}  // namespace squelm
