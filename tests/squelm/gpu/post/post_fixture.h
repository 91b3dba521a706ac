// Test support for the post chain on the real device: filling render targets (depth clears and a
// pattern pass), reading float targets back through a copy pass (the scene targets cannot be copied
// from), and CPU mirrors of the shaders' small helpers. Header-only; nothing here is production code.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/assets/shader_program.h"
#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"
#include "orvane/pass/pass.h"
#include "support/gpu.h"

namespace squelm::testing {

namespace gpu = orvane::gpu;

using test_support::make_encoder;
using test_support::submit;

inline void clear_depth(WGPUCommandEncoder encoder, WGPUTextureView view, float depth) {
    const WGPURenderPassDepthStencilAttachment attachment{
        .view = view,
        .depthLoadOp = WGPULoadOp_Clear,
        .depthStoreOp = WGPUStoreOp_Store,
        .depthClearValue = depth,
    };
    const WGPURenderPassDescriptor descriptor{.depthStencilAttachment = &attachment};
    gpu::RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder, &descriptor));
    wgpuRenderPassEncoderEnd(pass.get());
}

inline orvane::Pass make_test_pass(const orvane::GpuContext& context, std::string_view label, std::string_view fragment,
                                   std::span<const orvane::PassBinding> bindings, WGPUTextureFormat format) {
    orvane::ShaderProgram program = orvane::shader_program({"fullscreen.wgsl"});
    orvane::append_shader(program, label, fragment);
    orvane::Result<orvane::Pass> pass = orvane::Pass::create(context, {.label = label,
                                                                       .source = program.source,
                                                                       .pieces = program.pieces,
                                                                       .bindings = bindings,
                                                                       .target_format = format});
    EXPECT_TRUE(pass) << pass.error();
    return pass ? std::move(pass).value() : orvane::Pass{};
}

// An HDR pattern with different values in neighbouring pixels, for the temporal pass's `current`.
constexpr std::string_view kPatternFragment = R"(
@fragment
fn fs_pattern(in: FullscreenVertex) -> @location(0) vec4<f32> {
    let p = floor(in.position.xy);
    return vec4<f32>(fract(p.x * 0.37) * 3.0, fract(p.y * 0.61) * 2.0, fract((p.x + p.y) * 0.23), 1.0);
}
)";

// Texel-exact copy of a float texture into one that can be read back.
constexpr std::string_view kCopyFragment = R"(
@group(0) @binding(0) var picture: texture_2d<f32>;

@fragment
fn fs_copy(in: FullscreenVertex) -> @location(0) vec4<f32> {
    return textureLoad(picture, vec2<i32>(in.position.xy), 0);
}
)";
constexpr orvane::PassBinding kCopyBindings[] = {{.name = "picture", .binding = 0}};

// Reads an rgba16float texture that lacks CopySrc: copies it with `copy` (kCopyFragment, target
// rgba32float) into a readable texture, then maps that. Four floats per texel, rows top first.
inline std::vector<float> read_float_texture(const orvane::GpuContext& context, const orvane::Pass& copy,
                                             WGPUTextureView view, uint32_t width, uint32_t height) {
    const WGPUTextureDescriptor texture_descriptor{
        .label = gpu::to_wgpu_string("post-test-readable"),
        .usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc,
        .dimension = WGPUTextureDimension_2D,
        .size = {width, height, 1},
        .format = WGPUTextureFormat_RGBA32Float,
    };
    gpu::Texture readable(wgpuDeviceCreateTexture(context.device.get(), &texture_descriptor));
    gpu::TextureView readable_view(wgpuTextureCreateView(readable.get(), nullptr));
    const orvane::PassResource resources[] = {view};
    gpu::BindGroup group = copy.bind_group(context, resources);

    gpu::CommandEncoder encoder = make_encoder(context);
    copy.run(encoder.get(), readable_view.get(), group.get(), std::nullopt, nullptr);
    submit(context, std::move(encoder));
    const std::vector<uint8_t> bytes = test_support::read_texture(context, readable.get(), {width, height, 1}, 16);
    std::vector<float> texels(bytes.size() / sizeof(float));
    std::memcpy(texels.data(), bytes.data(), bytes.size());
    return texels;
}

// ---- CPU mirrors of the shaders' helpers ----

using Rgb = std::array<double, 3>;

inline double luminance(const Rgb& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; }

inline double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// In f32 like the shader: the hash depends on the exact rounding of every step.
inline float hash12(float qx, float qy) {
    auto fract = [](float x) { return x - std::floor(x); };
    float vx = fract(qx * 0.1031f);
    float vy = fract(qy * 0.1031f);
    float vz = fract(qx * 0.1031f);
    const float d = vx * (vy + 33.33f) + vy * (vz + 33.33f) + vz * (vx + 33.33f);
    vx += d;
    vy += d;
    vz += d;
    return fract((vx + vy) * vz);
}

}  // namespace squelm::testing
