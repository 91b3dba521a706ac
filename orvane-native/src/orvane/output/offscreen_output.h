// The output that is never shown: frames render into an offscreen texture and are handed to a sink
// that keeps what it needs of them (a capture's last frame, a film's every frame, nothing for a
// bench). The texture stays valid until the output is resized or moved to another device.
#pragma once

#include <cstdint>
#include <memory>

#include "orvane/core/result.h"
#include "orvane/output/output.h"

namespace orvane {

// What the offscreen output hands each frame to.
class OffscreenSink {
public:
    virtual ~OffscreenSink() = default;
    // Frame `index` is drawn into the texture and its commands are still open: a sink that keeps
    // frames records its copy here.
    virtual void on_drawn(WGPUCommandEncoder /*encoder*/, uint64_t /*index*/) {}
    // The frame just drawn is submitted.
    virtual void on_submitted() {}
};

class OffscreenOutput final : public Output {
public:
    // Fails, saying so, when the render size is larger than the device draws.
    static Result<std::unique_ptr<OffscreenOutput>> create(GpuContext& gpu, const OutputShape& shape,
                                                           const ViewportRule& rule);

    std::optional<FrameOutput> acquire() override { return FrameOutput{.view = target_.view.get()}; }
    void finish(WGPUCommandEncoder encoder, const FrameOutput& output) override;
    void present(gpu::Texture surface_texture) override;
    OutputDescription describe() const override;
    void move_to(GpuContext* gpu) override;

    WGPUTexture texture() const { return target_.texture.get(); }
    void set_sink(OffscreenSink* sink) { sink_ = sink; }
    // The number the sink sees with the next frame (the host's frame count, skipped frames included).
    void set_frame_index(uint64_t index) { index_ = index; }

    OffscreenOutput(GpuContext& gpu, const OutputShape& shape, const ViewportRule& rule);

private:
    void fit_targets() override;

    GpuContext* gpu_;
    TextureWithView target_;
    OffscreenSink* sink_ = nullptr;
    uint64_t index_ = 0;
};

}  // namespace orvane
