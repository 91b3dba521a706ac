// What a shader binds, made the one way this program makes them: samplers from a short spec (the
// rest of the descriptor keeps the API's defaults), and bind groups for group 0 of a pipeline made
// with an automatic layout. The handles returned own their objects.
#pragma once

#include <span>
#include <string_view>

#include "orvane/gpu/handles.h"

namespace orvane {

struct SamplerSpec {
    std::string_view label;
    WGPUAddressMode address = WGPUAddressMode_ClampToEdge;  // on all three axes
    WGPUFilterMode filter = WGPUFilterMode_Linear;          // magnifying and minifying alike
    WGPUMipmapFilterMode mipmap_filter = WGPUMipmapFilterMode_Nearest;
};

gpu::Sampler create_sampler(WGPUDevice device, const SamplerSpec& spec);

// The pipeline's implicit layout for group 0 is fetched, used and released here.
gpu::BindGroup create_bind_group(WGPUDevice device, WGPURenderPipeline pipeline, std::string_view label,
                                 std::span<const WGPUBindGroupEntry> entries);
gpu::BindGroup create_bind_group(WGPUDevice device, WGPUComputePipeline pipeline, std::string_view label,
                                 std::span<const WGPUBindGroupEntry> entries);

}  // namespace orvane
