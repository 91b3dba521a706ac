// Surface configuration, frame acquisition and presentation, and the capped target's upscale.
#include "orvane/output/presenter.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/assets/shader_program.h"
#include "orvane/core/fatal.h"
#include "orvane/gpu/pipelines.h"
#include "orvane/pass/target_pass.h"

namespace orvane {

namespace {

// Only the label is set, so the view takes its other fields from the descriptor's defaults.
gpu::TextureView create_surface_view(WGPUTexture surface_texture) {
    const WGPUTextureViewDescriptor descriptor{.label = gpu::to_wgpu_string("orvane-surface")};
    return gpu::TextureView(wgpuTextureCreateView(surface_texture, &descriptor));
}

// Any value other than 1 or 2, 0 included, asks for Fifo.
WGPUPresentMode wanted_present_mode(uint8_t mode) {
    switch (mode) {
        case 1: return WGPUPresentMode_Immediate;
        case 2: return WGPUPresentMode_Mailbox;
        default: return WGPUPresentMode_Fifo;
    }
}

}  // namespace

// Undefined, and any value the switch doesn't list, is named "AutoVsync".
std::string_view present_mode_name(WGPUPresentMode mode) {
    switch (mode) {
        case WGPUPresentMode_Fifo: return "Fifo";
        case WGPUPresentMode_FifoRelaxed: return "FifoRelaxed";
        case WGPUPresentMode_Immediate: return "Immediate";
        case WGPUPresentMode_Mailbox: return "Mailbox";
        case WGPUPresentMode_Undefined: break;
    }
    return "AutoVsync";
}

// For example, wanted 2 on a surface listing only Fifo and Immediate: Mailbox isn't found, a
// diagnostic is logged and Fifo is returned. The fallback is not checked against the list.
WGPUPresentMode choose_present_mode(std::span<const WGPUPresentMode> available, uint8_t wanted) {
    WGPUPresentMode mode = wanted_present_mode(wanted);
    if (std::find(available.begin(), available.end(), mode) != available.end()) return mode;
    diagnostic(std::string(present_mode_name(mode)) + " isn't available here: presenting with Fifo");
    return WGPUPresentMode_Fifo;
}

// A requested latency of 0 is raised to 1.
Presenter::Presenter(GpuContext& gpu, WGPUSurface surface, uint32_t width, uint32_t height, uint32_t max_frame_latency,
                     uint8_t present_mode)
    : gpu_(gpu), surface_(surface), max_frame_latency_(std::max(max_frame_latency, 1u)) {
    WGPUSurfaceCapabilities capabilities{};
    wgpuSurfaceGetCapabilities(surface_, gpu.adapter.get(), &capabilities);
    // The lists are copied out because wgpuSurfaceCapabilitiesFreeMembers frees the arrays the
    // capabilities point to.
    std::vector<WGPUPresentMode> modes(capabilities.presentModes,
                                       capabilities.presentModes + capabilities.presentModeCount);
    std::vector<WGPUCompositeAlphaMode> alphas(capabilities.alphaModes,
                                               capabilities.alphaModes + capabilities.alphaModeCount);
    wgpuSurfaceCapabilitiesFreeMembers(capabilities);

    WGPUPresentMode mode = choose_present_mode(modes, present_mode);
    // Opaque is preferred when listed; otherwise the first listed mode is used, and Auto only when
    // the surface lists none.
    WGPUCompositeAlphaMode alpha = WGPUCompositeAlphaMode_Auto;
    if (std::find(alphas.begin(), alphas.end(), WGPUCompositeAlphaMode_Opaque) != alphas.end()) {
        alpha = WGPUCompositeAlphaMode_Opaque;
    } else if (!alphas.empty()) {
        alpha = alphas.front();
    }
    // The API has no frame-latency setting on surfaces: the swap chain's own depth applies, and the
    // requested value is only reported.
    configuration_ = WGPUSurfaceConfiguration{
        .device = gpu.device.get(),
        .format = gpu.surface_format,
        .usage = WGPUTextureUsage_RenderAttachment,
        .width = std::max(width, 1u),
        .height = std::max(height, 1u),
        .alphaMode = alpha,
        .presentMode = mode,
    };
    // The surface is configured before the upscale pipeline is built; both sides were clamped to
    // at least 1 above.
    configure();

    // The upscale pass, with an explicit layout: a filterable texture and a filtering sampler.
    WGPUBindGroupLayoutEntry entries[2] = {
        {.binding = 0,
         .visibility = WGPUShaderStage_Fragment,
         .texture = {.sampleType = WGPUTextureSampleType_Float, .viewDimension = WGPUTextureViewDimension_2D}},
        {.binding = 1, .visibility = WGPUShaderStage_Fragment, .sampler = {.type = WGPUSamplerBindingType_Filtering}},
    };
    WGPUBindGroupLayoutDescriptor layout_descriptor{
        .label = gpu::to_wgpu_string("orvane-upscale"), .entryCount = 2, .entries = entries};
    // Binding 0 is a filterable float 2D texture and binding 1 a filtering sampler; the bind
    // groups size_capped makes must match this layout.
    upscale_layout_ = gpu::BindGroupLayout(wgpuDeviceCreateBindGroupLayout(gpu.device.get(), &layout_descriptor));
    WGPUBindGroupLayout layouts[] = {upscale_layout_.get()};
    WGPUPipelineLayoutDescriptor pipeline_layout_descriptor{
        .label = gpu::to_wgpu_string("orvane-upscale"), .bindGroupLayoutCount = 1, .bindGroupLayouts = layouts};
    gpu::PipelineLayout pipeline_layout(wgpuDeviceCreatePipelineLayout(gpu.device.get(), &pipeline_layout_descriptor));

    // The two sources are combined so that vs_fullscreen and fs_upscale come from one module.
    const ShaderProgram upscale = shader_program({"fullscreen.wgsl", "upscale.wgsl"});
    gpu::ShaderModule module = create_shader_module(gpu, "orvane-upscale", upscale.source);
    WGPUColorTargetState target{.format = gpu.surface_format, .writeMask = WGPUColorWriteMask_All};
    WGPUFragmentState fragment{
        .module = module.get(), .entryPoint = gpu::to_wgpu_string("fs_upscale"), .targetCount = 1, .targets = &target};
    WGPURenderPipelineDescriptor pipeline_descriptor{
        .label = gpu::to_wgpu_string("orvane-upscale"),
        .layout = pipeline_layout.get(),
        .vertex = {.module = module.get(), .entryPoint = gpu::to_wgpu_string("vs_fullscreen")},
        .primitive = {.topology = WGPUPrimitiveTopology_TriangleList},
        .multisample = {.count = 1},
        .fragment = &fragment,
    };
    // The pipeline is built once, whether or not a capped target is ever needed.
    upscale_pipeline_ = create_render_pipeline(gpu, pipeline_descriptor);
}

// The surface view goes before the surface is unconfigured; the surface itself belongs to the
// caller and is not released here.
Presenter::~Presenter() {
    frame_view_.reset();
    if (surface_ != nullptr) wgpuSurfaceUnconfigure(surface_);
}

void Presenter::configure() { wgpuSurfaceConfigure(surface_, &configuration_); }

// A zero side (a minimised window) keeps the old configuration, and an unchanged size skips the
// reconfiguration.
void Presenter::reconfigure(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return;
    if (width == configuration_.width && height == configuration_.height) return;
    configuration_.width = width;
    configuration_.height = height;
    configure();
}

// Compares against the configured surface size, so reconfigure must come first. For example, a
// surface of 3840x2160 with a render size of 1920x1080 gets a 1920x1080 capped texture; a render
// size of 3840x2160 drops it, and frames draw straight into the surface.
void Presenter::size_capped(uint32_t render_width, uint32_t render_height) {
    const uint32_t width = std::max(render_width, 1u);
    const uint32_t height = std::max(render_height, 1u);
    if (width == configuration_.width && height == configuration_.height) {
        capped_.reset();
        return;
    }
    // The same capped size keeps the existing texture and bind group.
    if (capped_ && capped_->target.width == width && capped_->target.height == height) return;

    const TextureSpec spec{
        .label = "orvane-capped",
        .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment,
        .format = gpu_.surface_format,
        .width = width,
        .height = height,
    };
    CappedTarget capped{.target = create_texture(gpu_, spec)};
    WGPUBindGroupEntry entries[2] = {
        {.binding = 0, .textureView = capped.target.view.get()},
        {.binding = 1, .sampler = gpu_.linear_sampler.get()},
    };
    WGPUBindGroupDescriptor bind_group_descriptor{
        .label = gpu::to_wgpu_string("orvane-upscale"),
        .layout = upscale_layout_.get(),
        .entryCount = 2,
        .entries = entries,
    };
    capped.bind_group = gpu::BindGroup(wgpuDeviceCreateBindGroup(gpu_.device.get(), &bind_group_descriptor));
    // Replacing the optional releases the previous capped texture and its bind group.
    capped_ = std::move(capped);
}

// Suboptimal, outdated and lost textures are released, the surface is reconfigured and a second
// attempt is made; timeouts and errors stop at once. After both attempts fail, retry_soon_ is set
// and no frame is returned.
std::optional<FrameOutput> Presenter::acquire() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        WGPUSurfaceTexture current{};
        wgpuSurfaceGetCurrentTexture(surface_, &current);
        gpu::Texture texture(current.texture);
        switch (current.status) {
            case WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal: {
                FrameOutput output{.surface_texture = std::move(texture)};
                // The view is kept beyond this call for record_upscale and surface_view; drawing
                // goes into the capped target instead whenever one exists.
                frame_view_ = create_surface_view(output.surface_texture.get());
                output.view = capped_ ? capped_->target.view.get() : frame_view_.get();
                return output;
            }
            case WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal:
            case WGPUSurfaceGetCurrentTextureStatus_Outdated:
            case WGPUSurfaceGetCurrentTextureStatus_Lost:
                // The stale texture goes before the surface is configured anew.
                texture.reset();
                configure();
                continue;
            default:
                // Setting attempt to 2 stops the loop after the switch's break, because the loop's
                // increment takes it past the limit.
                attempt = 2;  // timeout or error: give up for this frame
                break;
        }
    }
    retry_soon_ = true;
    return std::nullopt;
}

void Presenter::record_upscale(WGPUCommandEncoder encoder, const FrameOutput& output) {
    // Nothing is drawn without a surface texture, a capped target or this frame's view.
    if (!output.surface_texture || !capped_ || !frame_view_) return;
    // The presenter holds no timer: the upscale stays out of the pass timings.
    record_full_screen(encoder, {.label = "orvane-upscale", .target = frame_view_.get(), .clear = Color{0, 0, 0, 1}},
                       upscale_pipeline_.get(), {capped_->bind_group.get()}, nullptr);
}

// The view and texture are released after presenting, so each frame's surface texture lives only
// from acquire to here.
void Presenter::present(gpu::Texture surface_texture) {
    wgpuSurfacePresent(surface_);
    frame_view_.reset();
    surface_texture.reset();
}

}  // namespace orvane
