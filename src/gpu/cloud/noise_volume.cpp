// Noise-volume generation: texture, sampler, the "noise-volume" compute pipeline (layout derived
// from the shader) and one dispatch of 32^3 workgroups of 4^3. Generator errors surface through
// the device's uncaptured-error handling; nothing here waits for the GPU.
#include "gpu/cloud/noise_volume.h"

#include "assets/assets.h"

namespace squelm {

namespace gpu = orvane::gpu;

namespace {

constexpr uint32_t kWorkgroupEdge = 4;
static_assert(kNoiseVolumeSize % kWorkgroupEdge == 0);

}  // namespace

NoiseVolume generate_noise_volume(const orvane::GpuContext& gpu, WGPUTextureUsage extra_usage) {
    const WGPUStringView label = gpu::to_wgpu_string("noise-volume");
    WGPUDevice device = gpu.device.get();
    NoiseVolume volume{orvane::create_texture(
        gpu, {
                 .label = "noise-volume",
                 .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_StorageBinding | extra_usage,
                 .format = kNoiseVolumeFormat,
                 .width = kNoiseVolumeSize,
                 .height = kNoiseVolumeSize,
                 .depth = kNoiseVolumeSize,
             })};

    // Repeat addressing is what lets the blob shader sample at unbounded coordinates.
    const WGPUSamplerDescriptor sampler_descriptor{
        .label = label,
        .addressModeU = WGPUAddressMode_Repeat,
        .addressModeV = WGPUAddressMode_Repeat,
        .addressModeW = WGPUAddressMode_Repeat,
        .magFilter = WGPUFilterMode_Linear,
        .minFilter = WGPUFilterMode_Linear,
        .mipmapFilter = WGPUMipmapFilterMode_Nearest,
        .lodMinClamp = 0.0f,
        .lodMaxClamp = 32.0f,
        .compare = WGPUCompareFunction_Undefined,
        .maxAnisotropy = 1,
    };
    volume.sampler = gpu::Sampler(wgpuDeviceCreateSampler(device, &sampler_descriptor));

    gpu::ShaderModule module =
        orvane::create_shader_module(gpu, "noise-volume", orvane::shader_source("noise_volume.wgsl"));
    const WGPUComputePipelineDescriptor pipeline_descriptor{
        .label = label,
        .layout = nullptr,
        .compute = {.module = module.get(), .entryPoint = gpu::to_wgpu_string("main")},
    };
    gpu::ComputePipeline pipeline(wgpuDeviceCreateComputePipeline(device, &pipeline_descriptor));

    gpu::BindGroupLayout layout(wgpuComputePipelineGetBindGroupLayout(pipeline.get(), 0));
    const WGPUBindGroupEntry entry{.binding = 0, .textureView = volume.view.get()};
    const WGPUBindGroupDescriptor bind_group_descriptor{
        .label = label,
        .layout = layout.get(),
        .entryCount = 1,
        .entries = &entry,
    };
    gpu::BindGroup bind_group(wgpuDeviceCreateBindGroup(device, &bind_group_descriptor));

    const WGPUCommandEncoderDescriptor encoder_descriptor{.label = label};
    gpu::CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(device, &encoder_descriptor));
    const WGPUComputePassDescriptor pass_descriptor{.label = label};
    gpu::ComputePassEncoder pass(wgpuCommandEncoderBeginComputePass(encoder.get(), &pass_descriptor));
    wgpuComputePassEncoderSetPipeline(pass.get(), pipeline.get());
    wgpuComputePassEncoderSetBindGroup(pass.get(), 0, bind_group.get(), 0, nullptr);
    constexpr uint32_t groups = kNoiseVolumeSize / kWorkgroupEdge;
    wgpuComputePassEncoderDispatchWorkgroups(pass.get(), groups, groups, groups);
    wgpuComputePassEncoderEnd(pass.get());

    const WGPUCommandBufferDescriptor finished{.label = label};
    gpu::CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), &finished));
    WGPUCommandBuffer raw = commands.get();
    wgpuQueueSubmit(gpu.queue.get(), 1, &raw);
    return volume;
}

}  // namespace squelm
