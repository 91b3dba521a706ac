// The "cloud-parameters" buffer: made and filled once; nothing writes it at run time.
#include "src/gpu/cloud/parameters.h"

namespace squelm {

orvane::gpu::Buffer create_parameters_buffer(const orvane::GpuContext& gpu, const Parameters& values) {
    const WGPUBufferDescriptor descriptor{
        .label = orvane::gpu::to_wgpu_string("cloud-parameters"),
        .usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
        .size = sizeof(Parameters),
    };
    orvane::gpu::Buffer buffer(wgpuDeviceCreateBuffer(gpu.device.get(), &descriptor));
    wgpuQueueWriteBuffer(gpu.queue.get(), buffer.get(), 0, &values, sizeof(Parameters));
    return buffer;
}

}  // namespace squelm
