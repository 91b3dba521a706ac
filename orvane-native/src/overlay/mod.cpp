// The overlay's frame bookkeeping and the brand card's intro timing; its draws record nothing.
#include "overlay/mod.h"

namespace orvane {

Overlay::Overlay(GpuContext& gpu) : gpu_(gpu) {}

void Overlay::begin_frame(double time, float delta, const Viewport& viewport, bool reduced_motion) {
    time_ = time;
    delta_ = delta;
    viewport_ = viewport;
    reduced_motion_ = reduced_motion;
    opacity_ = 1;
    blend_ = Blend::Normal;
    draw_count_ = 0;
}

void Overlay::handle_input(const Input&, double) {}

void Overlay::prepare(WGPUQueue) {}

void Overlay::record(WGPURenderPassEncoder) {}

void Overlay::veil(Color, float) {}

void Overlay::start_intro(double now, bool reduced_motion) {
    if (intro_start_ || !brand_card_) return;
    intro_start_ = now;
    intro_duration_ = reduced_motion ? brand_card_->reduced_motion_intro_duration : brand_card_->intro.duration;
}

}  // namespace orvane
