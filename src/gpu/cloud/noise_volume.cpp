// Noise-volume generation: the two textures, the sampler, the "noise-volume" compute pipeline
// (layout derived from the shader) writing half-float texels into two staging buffers, and the
// copies into the textures, all in one submission. Generator errors surface through the device's
// uncaptured-error handling, or, when the result is to be kept, are reported the same way and keep
// it out of the cache. The cache file holds the shape texels then the detail texels.
#include "src/gpu/cloud/noise_volume.h"

#include <span>
#include <string>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/core/fatal.h"
#include "orvane/gpu/bindings.h"
#include "orvane/gpu/pipelines.h"
#include "orvane/system/cache_files.h"

namespace squelm {

namespace gpu = orvane::gpu;

namespace {

constexpr uint32_t kWorkgroupEdge = 4;
// Each invocation makes two neighbouring texels along x.
static_assert(kNoiseVolumeSize % (2 * kWorkgroupEdge) == 0);

constexpr uint64_t kTexels = uint64_t{kNoiseVolumeSize} * kNoiseVolumeSize * kNoiseVolumeSize;
constexpr uint32_t kShapeTexelBytes = 4;   // rg16float
constexpr uint32_t kDetailTexelBytes = 2;  // r16float
constexpr uint64_t kCacheBytes = kTexels * (kShapeTexelBytes + kDetailTexelBytes);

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

void write_volume(const orvane::GpuContext& gpu, const orvane::TextureWithView& volume, uint32_t texel_bytes,
                  std::span<const std::byte> texels) {
    const WGPUTexelCopyTextureInfo destination{.texture = volume.texture.get(), .aspect = WGPUTextureAspect_All};
    const WGPUTexelCopyBufferLayout layout{
        .offset = 0, .bytesPerRow = kNoiseVolumeSize * texel_bytes, .rowsPerImage = kNoiseVolumeSize};
    const WGPUExtent3D extent{kNoiseVolumeSize, kNoiseVolumeSize, kNoiseVolumeSize};
    wgpuQueueWriteTexture(gpu.queue.get(), &destination, texels.data(), texels.size(), &layout, &extent);
}

// The staging buffers copied into one mappable buffer in the generation's encoder, mapped once the
// submission is done.
std::unique_ptr<NoiseCacheWrite> start_cache_write(const orvane::GpuContext& gpu, WGPUCommandEncoder encoder,
                                                   const Staged& shape, const Staged& detail,
                                                   const std::filesystem::path& path) {
    auto write = std::make_unique<NoiseCacheWrite>();
    write->path = path;
    const WGPUBufferDescriptor descriptor{
        .label = gpu::to_wgpu_string("noise-cache"),
        .usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst,
        .size = kCacheBytes,
    };
    write->texels = gpu::Buffer(wgpuDeviceCreateBuffer(gpu.device.get(), &descriptor));
    const uint64_t shape_bytes = kTexels * kShapeTexelBytes;
    wgpuCommandEncoderCopyBufferToBuffer(encoder, shape.buffer.get(), 0, write->texels.get(), 0, shape_bytes);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, detail.buffer.get(), 0, write->texels.get(), shape_bytes,
                                         kTexels * kDetailTexelBytes);
    return write;
}

}  // namespace

std::filesystem::path noise_cache_path(const orvane::GpuContext& gpu, const std::filesystem::path& cache_folder) {
    // Another generator, size, format or adapter (driver versions included in its name) names
    // another file.
    const std::string inputs = std::string(orvane::shader_source("noise_volume.wgsl")) + "\n" +
                               std::to_string(kNoiseVolumeSize) + " rg16float r16float\n" + gpu.adapter_name + "\n" +
                               std::string(orvane::backend_name(gpu.backend));
    return cache_folder / orvane::cache_file_name("noise-volume", inputs);
}

NoiseVolume generate_noise_volume(const orvane::GpuContext& gpu, WGPUTextureUsage extra_usage,
                                  const std::optional<std::filesystem::path>& cache_folder) {
    const WGPUStringView label = gpu::to_wgpu_string("noise-volume");
    WGPUDevice device = gpu.device.get();
    NoiseVolume volume{
        .shape = create_volume(gpu, "noise-shape", kNoiseShapeFormat, extra_usage),
        .detail = create_volume(gpu, "noise-detail", kNoiseDetailFormat, extra_usage),
    };

    // Repeat addressing is what lets the blob shader sample at unbounded coordinates.
    volume.sampler = orvane::create_sampler(device, {.label = "noise-volume", .address = WGPUAddressMode_Repeat});

    const std::optional<std::filesystem::path> cache_path =
        cache_folder ? std::optional(noise_cache_path(gpu, *cache_folder)) : std::nullopt;
    if (cache_path) {
        if (std::optional<std::vector<std::byte>> cached = orvane::read_cache_file(*cache_path, kCacheBytes)) {
            const std::span<const std::byte> texels(*cached);
            write_volume(gpu, volume.shape, kShapeTexelBytes, texels.first(kTexels * kShapeTexelBytes));
            write_volume(gpu, volume.detail, kDetailTexelBytes, texels.subspan(kTexels * kShapeTexelBytes));
            return volume;
        }
    }

    // Only a generation that raised no error is kept; its errors are reported as usual.
    std::optional<orvane::ErrorScope> errors;
    if (cache_path) errors.emplace(gpu);
    std::unique_ptr<NoiseCacheWrite> cache_write;

    // Storage textures of one- and two-channel half floats are not core WebGPU, so the generator
    // writes packed halves into buffers and copies put them in place. The buffers go when this
    // returns; the queue keeps them alive until the copies have run.
    const Staged shape = create_staging(gpu, "noise-shape-staging", kShapeTexelBytes);
    const Staged detail = create_staging(gpu, "noise-detail-staging", kDetailTexelBytes);

    gpu::ShaderModule module =
        orvane::create_shader_module(gpu, "noise-volume", orvane::shader_source("noise_volume.wgsl"));
    const WGPUComputePipelineDescriptor pipeline_descriptor{
        .label = label,
        .layout = nullptr,
        .compute = {.module = module.get(), .entryPoint = gpu::to_wgpu_string("main")},
    };
    gpu::ComputePipeline pipeline = orvane::create_compute_pipeline(gpu, pipeline_descriptor);

    const WGPUBindGroupEntry entries[] = {
        {.binding = 0, .buffer = shape.buffer.get(), .size = kTexels * shape.bytes_per_texel},
        {.binding = 1, .buffer = detail.buffer.get(), .size = kTexels * detail.bytes_per_texel},
    };
    const gpu::BindGroup bind_group = orvane::create_bind_group(device, pipeline.get(), "noise-volume", entries);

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
    if (cache_path) cache_write = start_cache_write(gpu, encoder.get(), shape, detail, *cache_path);

    const WGPUCommandBufferDescriptor finished{.label = label};
    gpu::CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), &finished));
    WGPUCommandBuffer raw = commands.get();
    wgpuQueueSubmit(gpu.queue.get(), 1, &raw);
    if (errors) {
        if (const orvane::Status generated = errors->close(); !generated) {
            orvane::diagnostic("GPU error: " + generated.error());
        } else {
            NoiseCacheWrite& write = *cache_write;
            const WGPUBufferMapCallbackInfo mapped{
                .mode = WGPUCallbackMode_WaitAnyOnly,
                .callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* userdata, void*) {
                    *static_cast<WGPUMapAsyncStatus*>(userdata) = status;
                },
                .userdata1 = &write.status,
            };
            write.mapped = wgpuBufferMapAsync(write.texels.get(), WGPUMapMode_Read, 0, kCacheBytes, mapped);
            volume.cache_write = std::move(cache_write);
        }
    }
    return volume;
}

void keep_noise_volume(const orvane::GpuContext& gpu, NoiseVolume& volume, bool wait) {
    if (!volume.cache_write) return;
    NoiseCacheWrite& write = *volume.cache_write;
    // The map's callback writes into `write`, so it goes only once the callback has run.
    if (wait) {
        orvane::wait_for(gpu, write.mapped);
    } else {
        WGPUFutureWaitInfo info{.future = write.mapped};
        if (wgpuInstanceWaitAny(gpu.instance.get(), 1, &info, 0) != WGPUWaitStatus_Success) return;
    }
    if (write.status == WGPUMapAsyncStatus_Success) {
        const auto* texels =
            static_cast<const std::byte*>(wgpuBufferGetConstMappedRange(write.texels.get(), 0, kCacheBytes));
        if (texels) (void)orvane::write_cache_file(write.path, {texels, kCacheBytes});
        wgpuBufferUnmap(write.texels.get());
    }
    volume.cache_write.reset();
}

}  // namespace squelm
