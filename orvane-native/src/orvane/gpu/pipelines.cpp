// The asynchronous creates waited for on the calling thread; a refused one is made again the plain
// way, so its error reaches the open error scope (or the device's handler) with the usual message.
#include "orvane/gpu/pipelines.h"

namespace orvane {

namespace {

template <typename Pipeline>
struct Reply {
    WGPUCreatePipelineAsyncStatus status{};
    Pipeline pipeline = nullptr;
};

template <typename Pipeline>
void keep_reply(WGPUCreatePipelineAsyncStatus status, Pipeline pipeline, WGPUStringView, void* userdata, void*) {
    auto& reply = *static_cast<Reply<Pipeline>*>(userdata);
    reply.status = status;
    reply.pipeline = pipeline;
}

}  // namespace

gpu::RenderPipeline create_render_pipeline(const GpuContext& gpu, const WGPURenderPipelineDescriptor& descriptor) {
    Reply<WGPURenderPipeline> reply;
    wait_for(gpu, wgpuDeviceCreateRenderPipelineAsync(gpu.device.get(), &descriptor,
                                                      {.mode = WGPUCallbackMode_WaitAnyOnly,
                                                       .callback = keep_reply<WGPURenderPipeline>,
                                                       .userdata1 = &reply}));
    if (reply.status == WGPUCreatePipelineAsyncStatus_Success && reply.pipeline) {
        return gpu::RenderPipeline(reply.pipeline);
    }
    if (reply.pipeline) wgpuRenderPipelineRelease(reply.pipeline);
    return gpu::RenderPipeline(wgpuDeviceCreateRenderPipeline(gpu.device.get(), &descriptor));
}

gpu::ComputePipeline create_compute_pipeline(const GpuContext& gpu, const WGPUComputePipelineDescriptor& descriptor) {
    Reply<WGPUComputePipeline> reply;
    wait_for(gpu, wgpuDeviceCreateComputePipelineAsync(gpu.device.get(), &descriptor,
                                                       {.mode = WGPUCallbackMode_WaitAnyOnly,
                                                        .callback = keep_reply<WGPUComputePipeline>,
                                                        .userdata1 = &reply}));
    if (reply.status == WGPUCreatePipelineAsyncStatus_Success && reply.pipeline) {
        return gpu::ComputePipeline(reply.pipeline);
    }
    if (reply.pipeline) wgpuComputePipelineRelease(reply.pipeline);
    return gpu::ComputePipeline(wgpuDeviceCreateComputePipeline(gpu.device.get(), &descriptor));
}

}  // namespace orvane
