// The overlay's frame bookkeeping, the brand card's intro timing, and its draws handed to the chrome
// renderer.
#include "overlay/mod.h"

#include "gpu/context.h"

namespace orvane {

Overlay::Overlay(GpuContext& gpu) : gpu_(gpu), chrome_(gpu, gpu.surface_format) {}

void Overlay::begin_frame(double time, float delta, const Viewport& viewport, bool reduced_motion) {
    time_ = time;
    delta_ = delta;
    viewport_ = viewport;
    reduced_motion_ = reduced_motion;
    chrome_.begin_frame(viewport.scale);
}

void Overlay::handle_input(const Input&, double) {}

void Overlay::prepare(WGPUQueue queue) { chrome_.prepare(queue, viewport_.width, viewport_.height); }

void Overlay::record(WGPURenderPassEncoder pass) { chrome_.record(pass); }

void Overlay::veil(Color, float) {}

void Overlay::start_intro(double now, bool reduced_motion) {
    if (intro_start_ || !brand_card_) return;
    intro_start_ = now;
    intro_duration_ = reduced_motion ? brand_card_->reduced_motion_intro_duration : brand_card_->intro.duration;
}

}  // namespace orvane
