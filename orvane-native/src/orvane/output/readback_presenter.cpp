// The offscreen target, its copy into the readback ring and the hand-over to the window library.
#include "orvane/output/readback_presenter.h"

#include <algorithm>

#include "orvane/core/fatal.h"
#include "orvane/output/output.h"

namespace orvane {

ReadbackPresenter::ReadbackPresenter(const GpuContext& gpu, PictureSink& picture, uint32_t render_width,
                                     uint32_t render_height)
    : gpu_(gpu), picture_(picture) {
    size_render_target(render_width, render_height);
}

ReadbackPresenter::~ReadbackPresenter() {
    // The ring's buffers may still be mapping; they must finish before the device goes.
    ring_.drain(gpu_);
}

void ReadbackPresenter::size_render_target(uint32_t width, uint32_t height) {
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    if (target_.texture && width == width_ && height == height_) return;
    // Frames in flight copied from the old texture stay valid: the copies own their bytes.
    target_ = create_render_target(gpu_, "orvane-readback-target", width, height);
    width_ = width;
    height_ = height;
}

void ReadbackPresenter::finish(WGPUCommandEncoder encoder, const FrameOutput&) {
    // A frame whose copy was never shown (a render step that stopped early) gives its slot back.
    while (!ring_.has_free_slot()) show_oldest();
    ring_.record_copy(gpu_, encoder, target_.texture.get(), width_, height_, frames_++);
}

void ReadbackPresenter::present() {
    ring_.start_map();
    while (ring_.pending() >= kFramesInFlight) show_oldest();
}

void ReadbackPresenter::show_oldest() {
    std::optional<Result<ReadbackImage>> image = ring_.oldest(gpu_, true);
    if (!image) {
        // Waiting found nothing to wait for: a copy that was never submitted holds the slot.
        ring_.release_oldest();
        return;
    }
    if (image->ok()) {
        picture_.show(image->value());
    } else {
        diagnostic(image->error());
    }
    ring_.release_oldest();
}

}  // namespace orvane
