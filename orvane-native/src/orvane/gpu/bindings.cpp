// Samplers and implicit-layout bind groups.
#include "orvane/gpu/bindings.h"

namespace orvane {

namespace {

gpu::BindGroup bind_group_with_layout(WGPUDevice device, WGPUBindGroupLayout layout_reference, std::string_view label,
                                      std::span<const WGPUBindGroupEntry> entries) {
    // The handle takes the reference the GetBindGroupLayout call returned and releases it when
    // this function returns, after the bind group has been created from it.
    const gpu::BindGroupLayout layout(layout_reference);
    const WGPUBindGroupDescriptor descriptor{
        .label = gpu::to_wgpu_string(label),
        .layout = layout.get(),
        .entryCount = entries.size(),
        .entries = entries.data(),
    };
    // The entries must match group 0 of the pipeline's implicit layout; the count and pointer come
    // straight from the span, which must outlive this call.
    return gpu::BindGroup(wgpuDeviceCreateBindGroup(device, &descriptor));
}

}  // namespace

// One address mode serves U, V and W, and one filter serves magnification and minification; only
// the mipmap filter is set apart.
gpu::Sampler create_sampler(WGPUDevice device, const SamplerSpec& spec) {
    const WGPUSamplerDescriptor descriptor{
        .label = gpu::to_wgpu_string(spec.label),
        .addressModeU = spec.address,
        .addressModeV = spec.address,
        .addressModeW = spec.address,
        .magFilter = spec.filter,
        .minFilter = spec.filter,
        .mipmapFilter = spec.mipmap_filter,
    };
    return gpu::Sampler(wgpuDeviceCreateSampler(device, &descriptor));
}

// The two overloads differ only in which pipeline kind's group-0 layout they fetch; other groups
// can't be bound through these helpers.
gpu::BindGroup create_bind_group(WGPUDevice device, WGPURenderPipeline pipeline, std::string_view label,
                                 std::span<const WGPUBindGroupEntry> entries) {
    return bind_group_with_layout(device, wgpuRenderPipelineGetBindGroupLayout(pipeline, 0), label, entries);
}

gpu::BindGroup create_bind_group(WGPUDevice device, WGPUComputePipeline pipeline, std::string_view label,
                                 std::span<const WGPUBindGroupEntry> entries) {
    return bind_group_with_layout(device, wgpuComputePipelineGetBindGroupLayout(pipeline, 0), label, entries);
}

}  // namespace orvane
