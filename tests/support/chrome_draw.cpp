// The chrome renderer's frame drawn into a readable target.
#include "support/chrome_draw.h"

#include "orvane/pass/target_pass.h"
#include "support/gpu.h"

namespace test_support {

// The target is a render attachment so the pass can draw into it, and a copy source because
// read_rgba copies it into a buffer.
orvane::TextureWithView make_readable_target(const orvane::GpuContext& gpu, WGPUTextureFormat format, uint32_t width,
                                             uint32_t height) {
    return orvane::create_texture(gpu, {.label = "chrome-test",
                                        .usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc,
                                        .format = format,
                                        .width = width,
                                        .height = height});
}

std::vector<uint8_t> draw_chrome(const orvane::GpuContext& gpu, orvane::ChromeRenderer& chrome,
                                 const orvane::TextureWithView& target, uint32_t width, uint32_t height,
                                 orvane::Color clear) {
    // prepare runs before any pass is recorded: it sends the frame's data through the queue at
    // this size, so that record only has to issue draws against it.
    chrome.prepare(gpu.queue.get(), width, height);
    orvane::gpu::CommandEncoder encoder = make_encoder(gpu);
    const orvane::TargetPass pass{.label = "chrome-test", .target = target.view.get(), .clear = clear};
    orvane::gpu::RenderPassEncoder render = orvane::begin_target_pass(encoder.get(), pass, nullptr);
    chrome.record(render.get());
    // The pass is ended and its encoder released before submit finishes the command encoder,
    // because WebGPU will not finish an encoder while a pass on it is still open.
    wgpuRenderPassEncoderEnd(render.get());
    render.reset();
    submit(gpu, std::move(encoder));
    // read_rgba blocks until the submitted frame has been copied out, and it swaps BGRA targets
    // into RGBA order.
    return read_rgba(gpu, target.texture.get(), width, height);
}

}  // namespace test_support
