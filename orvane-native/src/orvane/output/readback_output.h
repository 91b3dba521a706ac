// The output whose frames are copied back to the CPU and handed to something that shows them: the
// window library's renderer on a Wayland window today, later a background surface. The copies are
// the readback presenter's; the frame renders at the output's render size and the picture sink
// stretches it over the window.
#pragma once

#include <memory>

#include "orvane/output/output.h"
#include "orvane/output/picture_sink.h"
#include "orvane/output/readback_presenter.h"

namespace orvane {

class ReadbackOutput final : public Output {
public:
    // `picture` outlives the output and stays across a device's replacement.
    ReadbackOutput(GpuContext& gpu, PictureSink& picture, const OutputShape& shape, const ViewportRule& rule);

    std::optional<FrameOutput> acquire() override;
    void finish(WGPUCommandEncoder encoder, const FrameOutput& output) override;
    void present(gpu::Texture surface_texture) override;
    OutputDescription describe() const override;
    void move_to(GpuContext* gpu) override;

private:
    void fit_targets() override;

    GpuContext* gpu_;
    PictureSink& picture_;
    std::unique_ptr<ReadbackPresenter> presenter_;  // absent between a device's loss and its replacement
};

}  // namespace orvane
