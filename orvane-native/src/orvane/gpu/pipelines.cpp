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

// One create of either kind: the asynchronous one waited for, the plain one when it is refused.
template <typename Pipeline, typename Descriptor, typename CallbackInfo>
Pipeline create(const GpuContext& gpu, const Descriptor& descriptor,
                WGPUFuture (*create_async)(WGPUDevice, const Descriptor*, CallbackInfo),
                Pipeline (*create_plain)(WGPUDevice, const Descriptor*), void (*release)(Pipeline)) {
    Reply<Pipeline> reply;
    const CallbackInfo callback{
        .mode = WGPUCallbackMode_WaitAnyOnly, .callback = keep_reply<Pipeline>, .userdata1 = &reply};
    wait_for(gpu, create_async(gpu.device.get(), &descriptor, callback));
    if (reply.status == WGPUCreatePipelineAsyncStatus_Success && reply.pipeline) return reply.pipeline;
    if (reply.pipeline) release(reply.pipeline);
    return create_plain(gpu.device.get(), &descriptor);
}

}  // namespace

gpu::RenderPipeline create_render_pipeline(const GpuContext& gpu, const WGPURenderPipelineDescriptor& descriptor) {
    return gpu::RenderPipeline(create(gpu, descriptor, wgpuDeviceCreateRenderPipelineAsync,
                                      wgpuDeviceCreateRenderPipeline, wgpuRenderPipelineRelease));
}

gpu::ComputePipeline create_compute_pipeline(const GpuContext& gpu, const WGPUComputePipelineDescriptor& descriptor) {
    return gpu::ComputePipeline(create(gpu, descriptor, wgpuDeviceCreateComputePipelineAsync,
                                       wgpuDeviceCreateComputePipeline, wgpuComputePipelineRelease));
}

}  // namespace orvane
