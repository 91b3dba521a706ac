// Presentation for windows the GPU library can make no surface for (a native Wayland window with
// a library built for X11 surfaces only): each frame renders into an offscreen texture of the
// render size, is copied back through the readback ring and shown by the window library's own
// renderer, which stretches it over the window. Copies of two frames are in flight, so the CPU
// shows the previous frame while the GPU works on the one just submitted.
#pragma once

#include <cstdint>
#include <optional>

#include "orvane/app/app.h"
#include "orvane/gpu/context.h"
#include "orvane/gpu/readback.h"
#include "orvane/gpu/texture.h"
#include "orvane/output/picture_sink.h"

namespace orvane {

class ReadbackPresenter final : public FrameSource {
public:
    static constexpr size_t kFramesInFlight = 2;

    ReadbackPresenter(const GpuContext& gpu, PictureSink& picture, uint32_t render_width, uint32_t render_height);
    ~ReadbackPresenter() override;
    ReadbackPresenter(const ReadbackPresenter&) = delete;
    ReadbackPresenter& operator=(const ReadbackPresenter&) = delete;

    // The frame renders at the render size whatever the window's; the window library stretches it.
    void size_render_target(uint32_t width, uint32_t height);

    std::optional<FrameOutput> acquire() override { return FrameOutput{.view = target_.view.get()}; }
    // Records the copy of the finished frame into the ring.
    void finish(WGPUCommandEncoder encoder, const FrameOutput& output) override;
    // After the frame's submission: shows the previous frame, waiting for it if the GPU is not done.
    void present();

    uint32_t width() const { return width_; }
    // Copies submitted and not yet shown.
    size_t frames_in_flight() const { return ring_.pending(); }
    uint32_t height() const { return height_; }

private:
    // Shows the oldest frame in flight, waiting for the GPU to finish it, and frees its slot.
    void show_oldest();

    const GpuContext& gpu_;
    PictureSink& picture_;
    TextureWithView target_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    ReadbackRing ring_{"orvane-readback", kFramesInFlight};
    uint64_t frames_ = 0;
};

}  // namespace orvane
