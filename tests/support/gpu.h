// Small GPU steps tests record around the code under test.
#pragma once

#include "gpu/handles.h"

namespace test_support {

// A render pass that only clears `view` to `color`.
inline void clear_pass(WGPUCommandEncoder encoder, WGPUTextureView view, WGPUColor color) {
    WGPURenderPassColorAttachment attachment{
        .view = view,
        .depthSlice = WGPU_DEPTH_SLICE_UNDEFINED,
        .loadOp = WGPULoadOp_Clear,
        .storeOp = WGPUStoreOp_Store,
        .clearValue = color,
    };
    WGPURenderPassDescriptor descriptor{.colorAttachmentCount = 1, .colorAttachments = &attachment};
    orvane::gpu::RenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder, &descriptor));
    wgpuRenderPassEncoderEnd(pass.get());
}

}  // namespace test_support
