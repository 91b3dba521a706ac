// The tileable 3D noise the blob shader samples: two volumes (the shape channels and the detail
// channel), their repeating sampler, and the one compute dispatch and copies that fill them.
// Generated once per application instance, or read from the cache folder where an earlier run
// kept them: on a CPU device the generation costs about half a second of start-up. The GPU objects
// live as long as the NoiseVolume that owns them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"
#include "orvane/gpu/texture.h"

namespace squelm {

// Texels per edge of each cube (the generator's SIZE).
constexpr uint32_t kNoiseVolumeSize = 128;
// r: perlin-worley, the base cloud; g: gradient fBm, the warp and the wrinkles (8 MiB).
constexpr WGPUTextureFormat kNoiseShapeFormat = WGPUTextureFormat_RG16Float;
// r: Worley fBm at frequency 8, the erosion detail and the strand ripple (4 MiB).
constexpr WGPUTextureFormat kNoiseDetailFormat = WGPUTextureFormat_R16Float;

// Generated volumes on their way to the cache file: copied into a mappable buffer by the
// generation's own submission and written once mapped, so start-up never waits for them.
struct NoiseCacheWrite {
    std::filesystem::path path;
    orvane::gpu::Buffer texels;  // "noise-cache": the shape texels, then the detail texels
    WGPUFuture mapped{};
    WGPUMapAsyncStatus status = WGPUMapAsyncStatus_Error;  // written by the map's callback
};

// Split by use rather than packed four to a texel: each lookup of the march reads only the bytes
// it needs, and on a CPU device the smaller footprint is most of the march's cost.
struct NoiseVolume {
    orvane::TextureWithView shape;   // "noise-shape"
    orvane::TextureWithView detail;  // "noise-detail"
    orvane::gpu::Sampler sampler;    // "noise-volume": repeat on all axes, linear
    std::unique_ptr<NoiseCacheWrite> cache_write;  // while a generation is still to be kept
};

// Creates the volumes and fills them: from the cache file in `cache_folder` made on this adapter by
// this generator, else by submitting their generation at once (queue order makes them ready before
// any later submission samples them), to be kept in the cache by `keep_noise_volume`. Nothing here
// waits for the GPU. `extra_usage` adds texture usages (a test reading them back wants CopySrc);
// the program passes none.
NoiseVolume generate_noise_volume(const orvane::GpuContext& gpu, WGPUTextureUsage extra_usage = WGPUTextureUsage_None,
                                  const std::optional<std::filesystem::path>& cache_folder = std::nullopt);

// Writes the cache file of a generation once the GPU has finished it: with `wait` (before the
// volume goes) waiting for it, otherwise leaving one still running to a later call. Nothing once
// written, or for volumes read from the cache; a failure only costs the next run the generation.
void keep_noise_volume(const orvane::GpuContext& gpu, NoiseVolume& volume, bool wait);

// The cache file of the volumes this adapter generates.
std::filesystem::path noise_cache_path(const orvane::GpuContext& gpu, const std::filesystem::path& cache_folder);

}  // namespace squelm
