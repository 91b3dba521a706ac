// A texture together with its default view, made together under one label and released together
// when the record goes. The view is valid as long as the record that holds it.
#pragma once

#include <cstdint>
#include <string_view>

#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"

namespace orvane {

struct TextureWithView {
    gpu::Texture texture;
    gpu::TextureView view;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct TextureSpec {
    std::string_view label;  // names the texture and its view
    WGPUTextureUsage usage = WGPUTextureUsage_None;
    WGPUTextureFormat format = WGPUTextureFormat_Undefined;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;  // above 1: a 3D texture
};

// One mip level, one sample; 3D when `depth` is above 1, else 2D. The view is the default one.
TextureWithView create_texture(const GpuContext& gpu, const TextureSpec& spec);

}  // namespace orvane
