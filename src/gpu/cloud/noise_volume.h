// The tileable 3D noise volume the blob shader samples: its texture, view and repeating sampler,
// and the one compute dispatch that fills it. Generated once per application instance; the GPU
// objects live as long as the NoiseVolume that owns them. No readback and no wait happen here.
#pragma once

#include <cstdint>

#include "gpu/context.h"
#include "gpu/handles.h"
#include "gpu/texture.h"

namespace squelm {

// Texels per edge of the cube (128^3 rgba16float, 16 MiB).
constexpr uint32_t kNoiseVolumeSize = 128;
constexpr WGPUTextureFormat kNoiseVolumeFormat = WGPUTextureFormat_RGBA16Float;

// The texture "noise-volume" and its default view: storage target while generating, sampled after.
struct NoiseVolume : orvane::TextureWithView {
    orvane::gpu::Sampler sampler;  // "noise-volume": repeat on all axes, linear
};

// Creates the volume and submits its generation at once. Queue order makes it ready before any
// later submission samples it. `extra_usage` adds texture usages (a test reading it back wants
// CopySrc); the program passes none.
NoiseVolume generate_noise_volume(const orvane::GpuContext& gpu, WGPUTextureUsage extra_usage = WGPUTextureUsage_None);

}  // namespace squelm
