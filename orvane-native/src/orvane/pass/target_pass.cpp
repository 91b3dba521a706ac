// Beginning a render pass on one target and drawing the full-screen triangle in it.
#include "orvane/pass/target_pass.h"

#include <cstdint>

#include "orvane/timer/timer.h"

namespace orvane {

gpu::RenderPassEncoder begin_target_pass(WGPUCommandEncoder encoder, const TargetPass& pass, GpuTimer* timer) {
    // With a clear colour the target is cleared first; without one its contents are loaded and
    // drawn over. The result is stored either way.
    WGPURenderPassColorAttachment color{
        .view = pass.target,
        .loadOp = pass.clear ? WGPULoadOp_Clear : WGPULoadOp_Load,
        .storeOp = WGPUStoreOp_Store,
    };
    if (pass.clear) color.clearValue = WGPUColor{pass.clear->r, pass.clear->g, pass.clear->b, pass.clear->a};
    // The depth attachment is always filled in, but it is attached only when pass.depth is
    // non-null.
    const WGPURenderPassDepthStencilAttachment depth{
        .view = pass.depth,
        .depthLoadOp = WGPULoadOp_Clear,
        .depthStoreOp = WGPUStoreOp_Store,
        .depthClearValue = 1.0f,
    };
    // timestamps is a local, so the pointer taken to its value below stays valid through the
    // BeginRenderPass call.
    const std::optional<WGPUPassTimestampWrites> timestamps =
        timer != nullptr ? timer->begin_timed_pass(pass.label) : std::nullopt;
    const WGPURenderPassDescriptor descriptor{
        .label = gpu::to_wgpu_string(pass.label),
        .colorAttachmentCount = 1,
        .colorAttachments = &color,
        .depthStencilAttachment = pass.depth != nullptr ? &depth : nullptr,
        .timestampWrites = timestamps ? &*timestamps : nullptr,
    };
    return gpu::RenderPassEncoder(wgpuCommandEncoderBeginRenderPass(encoder, &descriptor));
}

void draw_full_screen(WGPURenderPassEncoder pass, WGPURenderPipeline pipeline,
                      std::initializer_list<WGPUBindGroup> bind_groups) {
    wgpuRenderPassEncoderSetPipeline(pass, pipeline);
    // index counts every slot, null ones included. A null first group leaves group 0 unset, and
    // the next group still goes to group 1.
    uint32_t index = 0;
    for (WGPUBindGroup group : bind_groups) {
        if (group != nullptr) wgpuRenderPassEncoderSetBindGroup(pass, index, group, 0, nullptr);
        ++index;
    }
    // Three vertices and one instance draw the single triangle, with no vertex buffers bound.
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
}

void record_full_screen(WGPUCommandEncoder encoder, const TargetPass& pass, WGPURenderPipeline pipeline,
                        std::initializer_list<WGPUBindGroup> bind_groups, GpuTimer* timer) {
    gpu::RenderPassEncoder render_pass = begin_target_pass(encoder, pass, timer);
    draw_full_screen(render_pass.get(), pipeline, bind_groups);
    // End runs while render_pass still holds the encoder, before the wrapper is destroyed at scope
    // exit.
    wgpuRenderPassEncoderEnd(render_pass.get());
}

}  // namespace orvane
