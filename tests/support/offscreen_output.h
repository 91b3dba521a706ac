// The output a host would hand the frame: an offscreen texture of the surface format that tests
// read back instead of presenting.
#pragma once

#include <cstdint>
#include <optional>

#include "orvane/app/app.h"
#include "orvane/gpu/texture.h"

namespace test_support {

class OffscreenOutput final : public orvane::FrameSource {
public:
    OffscreenOutput(const orvane::GpuContext& gpu, uint32_t width, uint32_t height)
        : target(orvane::create_texture(gpu, {.label = "test-output",
                                              .usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc,
                                              .format = gpu.surface_format,
                                              .width = width,
                                              .height = height})) {}
    std::optional<orvane::FrameOutput> acquire() override { return orvane::FrameOutput{.view = target.view.get()}; }
    void finish(WGPUCommandEncoder, const orvane::FrameOutput&) override {}

    orvane::TextureWithView target;
};

}  // namespace test_support
