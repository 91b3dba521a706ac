// Creating a texture and its default view in one step.
#include "orvane/gpu/texture.h"

namespace orvane {

TextureWithView create_texture(const GpuContext& gpu, const TextureSpec& spec) {
    const WGPUStringView label = gpu::to_wgpu_string(spec.label);
    // Mip level and sample counts are fixed at 1, and any depth above 1 gives a 3D texture, so a
    // spec of 64x64x4 makes one volume of 4 slices, never a 2D array of 4 layers.
    const WGPUTextureDescriptor descriptor{
        .label = label,
        .usage = spec.usage,
        .dimension = spec.depth > 1 ? WGPUTextureDimension_3D : WGPUTextureDimension_2D,
        .size = {spec.width, spec.height, spec.depth},
        .format = spec.format,
        .mipLevelCount = 1,
        .sampleCount = 1,
    };
    TextureWithView made{.width = spec.width, .height = spec.height};
    made.texture = gpu::Texture(wgpuDeviceCreateTexture(gpu.device.get(), &descriptor));
    // Only the label is set, so the view takes its format, dimension and full mip and layer ranges
    // from the texture.
    const WGPUTextureViewDescriptor view_descriptor{.label = label};
    made.view = gpu::TextureView(wgpuTextureCreateView(made.texture.get(), &view_descriptor));
    return made;
}

}  // namespace orvane
