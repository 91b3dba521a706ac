// The frame target handed to `render`: the encoder, the final view and the overlay's chrome pass,
// borrowed from the host's frame source for one frame.
#include <chrono>

#include "orvane/app/app.h"
#include "orvane/gpu/context.h"

namespace orvane {

FrameTarget::FrameTarget(GpuContext& frame_gpu, GpuTimer* frame_timer, Overlay& frame_overlay, double frame_time,
                         float frame_delta, const Viewport& frame_viewport, Color frame_background, FrameSource& source)
    : gpu(frame_gpu), timer(frame_timer), overlay(frame_overlay), time(frame_time), delta(frame_delta),
      viewport(frame_viewport), background(frame_background), source_(source) {}

WGPUCommandEncoder FrameTarget::encoder() {
    if (!encoder_) {
        WGPUCommandEncoderDescriptor descriptor{.label = gpu::to_wgpu_string("orvane-frame")};
        encoder_ = gpu::CommandEncoder(wgpuDeviceCreateCommandEncoder(gpu.device.get(), &descriptor));
    }
    return encoder_.get();
}

gpu::CommandEncoder FrameTarget::take_encoder() {
    encoder();
    return std::move(encoder_);
}

void FrameTarget::submit() {
    if (!encoder_) return;
    gpu::CommandEncoder encoder = std::move(encoder_);
    const WGPUCommandBufferDescriptor finished{.label = gpu::to_wgpu_string("orvane-frame")};
    gpu::CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), &finished));
    WGPUCommandBuffer raw = commands.get();
    wgpuQueueSubmit(gpu.queue.get(), 1, &raw);
}

const FrameOutput* FrameTarget::output() {
    output_requested_ = true;
    if (output_) return &*output_;
    if (acquire_failed) return nullptr;
    // Let the GPU start on the offscreen work while the CPU waits for the surface.
    submit();
    auto started = std::chrono::steady_clock::now();
    output_ = source_.acquire();
    acquire_wait_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (!output_) {
        acquire_failed = true;
        return nullptr;
    }
    return &*output_;
}

gpu::Texture FrameTarget::take_surface_texture() {
    if (!output_) return {};
    return std::move(output_->surface_texture);
}

}  // namespace orvane
