// The "cloud" pipeline, bind group and pass, and the blob job of create: pipeline compilation on a
// nested scoped thread while the creating thread generates the noise volume. Compile failures are
// caught with error scopes, which this Dawn keeps per thread, so the concurrent generation on the
// creating thread never lands in the compile thread's scope.
#include "src/gpu/cloud/cloud_pass.h"

#include <optional>
#include <string>
#include <utility>

#include "orvane/assets/shader_program.h"
#include "orvane/core/scoped_job.h"
#include "orvane/gpu/bindings.h"
#include "orvane/gpu/pipelines.h"
#include "src/gpu/cloud/parameters.h"
#include "orvane/pass/target_pass.h"

namespace squelm {

namespace gpu = orvane::gpu;

orvane::ShaderProgram cloud_shader_program() {
    return orvane::shader_program({"frame.wgsl", "fullscreen.wgsl", "helpers.wgsl", "cloud.wgsl"});
}

orvane::Result<gpu::RenderPipeline> create_cloud_pipeline(const orvane::GpuContext& gpu,
                                                          const orvane::ShaderProgram& program) {
    const WGPUStringView label = gpu::to_wgpu_string("cloud");
    orvane::ErrorScope scope(gpu);
    gpu::RenderPipeline pipeline;
    {
        gpu::ShaderModule module = orvane::create_shader_module(gpu, "cloud", program.source);
        const WGPUColorTargetState target{
            .format = kCloudColorFormat,
            .blend = nullptr,
            .writeMask = WGPUColorWriteMask_All,
        };
        const WGPUFragmentState fragment{
            .module = module.get(),
            .entryPoint = gpu::to_wgpu_string("fs"),
            .targetCount = 1,
            .targets = &target,
        };
        // The shader writes its own depth, so the test always passes and only the write matters.
        constexpr WGPUStencilFaceState no_stencil{
            .compare = WGPUCompareFunction_Always,
            .failOp = WGPUStencilOperation_Keep,
            .depthFailOp = WGPUStencilOperation_Keep,
            .passOp = WGPUStencilOperation_Keep,
        };
        const WGPUDepthStencilState depth_stencil{
            .format = kCloudDepthFormat,
            .depthWriteEnabled = WGPUOptionalBool_True,
            .depthCompare = WGPUCompareFunction_Always,
            .stencilFront = no_stencil,
            .stencilBack = no_stencil,
            .stencilReadMask = 0,
            .stencilWriteMask = 0,
        };
        const WGPURenderPipelineDescriptor descriptor{
            .label = label,
            .layout = nullptr,
            .vertex = {.module = module.get(), .entryPoint = gpu::to_wgpu_string("vs_fullscreen")},
            .primitive = {.topology = WGPUPrimitiveTopology_TriangleList},
            .depthStencil = &depth_stencil,
            .multisample = {.count = 1, .mask = 0xFFFFFFFF, .alphaToCoverageEnabled = 0},
            .fragment = &fragment,
        };
        pipeline = orvane::create_render_pipeline(gpu, descriptor);
    }
    if (const orvane::Status compiled = scope.close(); !compiled) {
        return orvane::fail("the cloud pipeline doesn't compile: " +
                            orvane::name_shader_lines(program.pieces, compiled.error()));
    }
    if (!pipeline) return orvane::fail("the cloud pipeline was not created");
    return pipeline;
}

orvane::Result<gpu::RenderPipeline> create_cloud_pipeline(const orvane::GpuContext& gpu) {
    return create_cloud_pipeline(gpu, cloud_shader_program());
}

gpu::BindGroup make_cloud_bind_group(const orvane::GpuContext& gpu, WGPURenderPipeline pipeline,
                                     WGPUBuffer frame_buffer, WGPUBuffer parameters_buffer, WGPUBuffer look_buffer,
                                     const NoiseVolume& volume) {
    const WGPUBindGroupEntry entries[] = {
        {.binding = 0, .buffer = frame_buffer},          {.binding = 1, .buffer = parameters_buffer},
        {.binding = 2, .buffer = look_buffer},           {.binding = 3, .textureView = volume.shape.view.get()},
        {.binding = 4, .sampler = volume.sampler.get()}, {.binding = 5, .textureView = volume.detail.view.get()},
    };
    return orvane::create_bind_group(gpu.device.get(), pipeline, "cloud", entries);
}

void record_cloud_pass(WGPUCommandEncoder encoder, WGPUTextureView color_view, WGPUTextureView depth_view,
                       WGPUBindGroup bind_group, WGPURenderPipeline pipeline, orvane::GpuTimer* timer) {
    const orvane::TargetPass pass{
        .label = "cloud",
        .target = color_view,
        .clear = orvane::Color{0, 0, 0, 0},
        .depth = depth_view,
    };
    orvane::record_full_screen(encoder, pass, pipeline, {bind_group}, timer);
}

orvane::Result<Cloud> create_cloud(const orvane::GpuContext& gpu,
                                   const std::optional<std::filesystem::path>& cache_folder) {
    // The job always yields a value: a failed compile is the Result inside, handed to the caller.
    orvane::ScopedJob compile("the cloud pipeline was not created",
                              [&gpu] { return std::optional(create_cloud_pipeline(gpu)); });
    Cloud cloud;
    // The generation only depends on the device; it runs while the pipeline compiles.
    cloud.volume = generate_noise_volume(gpu, WGPUTextureUsage_None, cache_folder);
    cloud.parameters = create_parameters_buffer(gpu);
    orvane::Result<gpu::RenderPipeline> pipeline = compile.take();
    if (!pipeline) return orvane::fail(pipeline.error());
    cloud.pipeline = std::move(pipeline).value();
    return cloud;
}

}  // namespace squelm
