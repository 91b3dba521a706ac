// Noise-volume generation: the two textures, the sampler, the "noise-volume" compute pipeline
// (layout derived from the shader) writing half-float texels into two staging buffers, and the
// copies into the textures, all in one submission. Generator errors surface through the device's
// uncaptured-error handling; nothing here waits for the GPU.
#include "src/gpu/cloud/noise_volume.h"

#include "orvane/assets/assets.h"

namespace squelm {

namespace gpu = orvane::gpu;

namespace {

constexpr uint32_t kWorkgroupEdge = 4;
// Each invocation makes two neighbouring texels along x.
static_assert(kNoiseVolumeSize % (2 * kWorkgroupEdge) == 0);

constexpr uint64_t kTexels = uint64_t{kNoiseVolumeSize} * kNoiseVolumeSize * kNoiseVolumeSize;

struct Staged {
    uint32_t bytes_per_texel;
    gpu::Buffer buffer;
};

Staged create_staging(const orvane::GpuContext& gpu, const char* label, uint32_t bytes_per_texel) {
    const WGPUBufferDescriptor descriptor{
        .label = gpu::to_wgpu_string(label),
        .usage = WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc,
        .size = kTexels * bytes_per_texel,
    };
    return {bytes_per_texel, gpu::Buffer(wgpuDeviceCreateBuffer(gpu.device.get(), &descriptor))};
}

orvane::TextureWithView create_volume(const orvane::GpuContext& gpu, const char* label, WGPUTextureFormat format,
                                      WGPUTextureUsage extra_usage) {
    return orvane::create_texture(gpu, {
                                           .label = label,
                                           .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst |
                                                    extra_usage,
                                           .format = format,
                                           .width = kNoiseVolumeSize,
                                           .height = kNoiseVolumeSize,
                                           .depth = kNoiseVolumeSize,
                                       });
}

void record_copy(WGPUCommandEncoder encoder, const Staged& staged, const orvane::TextureWithView& volume) {
    const WGPUTexelCopyBufferInfo source{
        .layout = {.offset = 0,
                   .bytesPerRow = kNoiseVolumeSize * staged.bytes_per_texel,
                   .rowsPerImage = kNoiseVolumeSize},
        .buffer = staged.buffer.get(),
    };
    const WGPUTexelCopyTextureInfo destination{.texture = volume.texture.get(), .aspect = WGPUTextureAspect_All};
    const WGPUExtent3D extent{kNoiseVolumeSize, kNoiseVolumeSize, kNoiseVolumeSize};
    wgpuCommandEncoderCopyBufferToTexture(encoder, &source, &destination, &extent);
}

}  // namespace

NoiseVolume generate_noise_volume(const orvane::GpuContext& gpu, WGPUTextureUsage extra_usage) {
    const WGPUStringView label = gpu::to_wgpu_string("noise-volume");
    WGPUDevice device = gpu.device.get();
    NoiseVolume volume{
        .shape = create_volume(gpu, "noise-shape", kNoiseShapeFormat, extra_usage),
        .detail = create_volume(gpu, "noise-detail", kNoiseDetailFormat, extra_usage),
    };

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

    // Storage textures of one- and two-channel half floats are not core WebGPU, so the generator
    // writes packed halves into buffers and copies put them in place. The buffers go when this
    // returns; the queue keeps them alive until the copies have run.
    const Staged shape = create_staging(gpu, "noise-shape-staging", 4);
    const Staged detail = create_staging(gpu, "noise-detail-staging", 2);

    gpu::ShaderModule module =
        orvane::create_shader_module(gpu, "noise-volume", orvane::shader_source("noise_volume.wgsl"));
    const WGPUComputePipelineDescriptor pipeline_descriptor{
        .label = label,
        .layout = nullptr,
        .compute = {.module = module.get(), .entryPoint = gpu::to_wgpu_string("main")},
    };
    gpu::ComputePipeline pipeline(wgpuDeviceCreateComputePipeline(device, &pipeline_descriptor));

    gpu::BindGroupLayout layout(wgpuComputePipelineGetBindGroupLayout(pipeline.get(), 0));
    const WGPUBindGroupEntry entries[] = {
        {.binding = 0, .buffer = shape.buffer.get(), .size = kTexels * shape.bytes_per_texel},
        {.binding = 1, .buffer = detail.buffer.get(), .size = kTexels * detail.bytes_per_texel},
    };
    const WGPUBindGroupDescriptor bind_group_descriptor{
        .label = label,
        .layout = layout.get(),
        .entryCount = std::size(entries),
        .entries = entries,
    };
    gpu::BindGroup bind_group(wgpuDeviceCreateBindGroup(device, &bind_group_descriptor));

    const WGPUCommandEncoderDescriptor encoder_descriptor{.label = label};
    gpu::CommandEncoder encoder(wgpuDeviceCreateCommandEncoder(device, &encoder_descriptor));
    const WGPUComputePassDescriptor pass_descriptor{.label = label};
    gpu::ComputePassEncoder pass(wgpuCommandEncoderBeginComputePass(encoder.get(), &pass_descriptor));
    wgpuComputePassEncoderSetPipeline(pass.get(), pipeline.get());
    wgpuComputePassEncoderSetBindGroup(pass.get(), 0, bind_group.get(), 0, nullptr);
    constexpr uint32_t groups = kNoiseVolumeSize / kWorkgroupEdge;
    wgpuComputePassEncoderDispatchWorkgroups(pass.get(), groups / 2, groups, groups);
    wgpuComputePassEncoderEnd(pass.get());
    record_copy(encoder.get(), shape, volume.shape);
    record_copy(encoder.get(), detail, volume.detail);

    const WGPUCommandBufferDescriptor finished{.label = label};
    gpu::CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), &finished));
    WGPUCommandBuffer raw = commands.get();
    wgpuQueueSubmit(gpu.queue.get(), 1, &raw);
    return volume;
}

}  // namespace squelm
