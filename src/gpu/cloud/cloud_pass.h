// The blob pass: the "cloud" render pipeline (compiled off the main thread), its per-slot bind
// group, the recording of one pass into a slot's colour and depth targets, and create_cloud, which
// builds the pipeline, the noise volume and the parameters together. It does not own the slots'
// targets or their Frame and Look buffers; every object it hands out lives as long as its owner.
#pragma once

#include <string_view>

#include "orvane/assets/shader_program.h"
#include "orvane/core/result.h"
#include "src/gpu/cloud/noise_volume.h"
#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"

namespace orvane {
class GpuTimer;
}

namespace squelm {

constexpr WGPUTextureFormat kCloudColorFormat = WGPUTextureFormat_RGBA16Float;
constexpr WGPUTextureFormat kCloudDepthFormat = WGPUTextureFormat_Depth32Float;

// The blob's program: frame.wgsl, fullscreen.wgsl and helpers.wgsl, then cloud.wgsl.
orvane::ShaderProgram cloud_shader_program();

// Builds the "cloud" pipeline from `program` (the blob's unless a caller gives another). Safe on a
// worker thread; compile and validation errors come back as the failure, positions named by file.
orvane::Result<orvane::gpu::RenderPipeline> create_cloud_pipeline(const orvane::GpuContext& gpu,
                                                                  const orvane::ShaderProgram& program);
orvane::Result<orvane::gpu::RenderPipeline> create_cloud_pipeline(const orvane::GpuContext& gpu);

// The bind group "cloud" for one scene slot: Frame, Parameters, Look, the volume and its sampler.
orvane::gpu::BindGroup make_cloud_bind_group(const orvane::GpuContext& gpu, WGPURenderPipeline pipeline,
                                             WGPUBuffer frame_buffer, WGPUBuffer parameters_buffer,
                                             WGPUBuffer look_buffer, const NoiseVolume& volume);

// Records the render pass "cloud": colour cleared to (0, 0, 0, 0), depth to 1, one full-screen
// triangle. Timed when `timer` is given and has room in this frame.
void record_cloud_pass(WGPUCommandEncoder encoder, WGPUTextureView color_view, WGPUTextureView depth_view,
                       WGPUBindGroup bind_group, WGPURenderPipeline pipeline, orvane::GpuTimer* timer);

// Everything the blob pass shares between the slots.
struct Cloud {
    orvane::gpu::RenderPipeline pipeline;
    NoiseVolume volume;
    orvane::gpu::Buffer parameters;  // "cloud-parameters"
};

// Compiles the pipeline on one scoped thread while this thread makes the noise volume (kept in
// `cache_folder` between runs, when there is one) and writes the parameters; joins before
// returning. A failed compile is the error (the caller stops with "the cloud compiles"); a thread
// that cannot start stops the program here.
orvane::Result<Cloud> create_cloud(const orvane::GpuContext& gpu,
                                   const std::optional<std::filesystem::path>& cache_folder = std::nullopt);

}  // namespace squelm
