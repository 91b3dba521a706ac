// The copy path on the real device: each frame is cleared to its own colour, copied back through the
// presenter's ring and handed to a recording sink. After a frame's submission the presenter shows
// the frame before it and leaves the one just submitted in flight (showing that one would wait a
// whole frame on the GPU).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "orvane/gpu/readback.h"
#include "orvane/output/picture_sink.h"
#include "orvane/output/readback_presenter.h"
#include "support/gpu.h"

namespace orvane {
namespace {

// What was shown: each frame's tag and the red of its first pixel.
struct Shown {
    uint64_t tag = 0;
    uint8_t red = 0;
};

class RecordingSink final : public PictureSink {
public:
    void show(const ReadbackImage& rows) override {
        std::vector<uint8_t> rgba;
        unpack_readback(rows.padded, rows.width, rows.height, rows.row_bytes, rows.bgra, rgba);
        shown.push_back({rows.tag, rgba.empty() ? uint8_t{0} : rgba[0]});
    }
    std::vector<Shown> shown;
};

using ReadbackPresenterTest = test_support::GpuTest;

// Full or no red, so an sRGB target stores the same bytes as a linear one.
uint8_t red_of(uint64_t frame) { return frame % 2 == 0 ? 255 : 0; }

TEST_F(ReadbackPresenterTest, ShowsTheFrameBeforeTheOneJustSubmitted) {
    RecordingSink sink;
    {
        ReadbackPresenter presenter(gpu(), sink, 8, 4);
        for (uint64_t frame = 0; frame < 4; ++frame) {
            SCOPED_TRACE(frame);
            const std::optional<FrameOutput> output = presenter.acquire();
            ASSERT_TRUE(output);
            gpu::CommandEncoder encoder = test_support::make_encoder(gpu());
            test_support::clear_pass(encoder.get(), output->view, WGPUColor{red_of(frame) / 255.0, 0, 0, 1});
            presenter.finish(encoder.get(), *output);
            test_support::submit(gpu(), std::move(encoder));
            presenter.present();

            EXPECT_EQ(presenter.frames_in_flight(), 1u) << "the frame just submitted stays in flight";
            ASSERT_EQ(sink.shown.size(), frame) << "one frame shown per frame after the first";
            if (frame == 0) continue;
            EXPECT_EQ(sink.shown.back().tag, frame - 1);
            EXPECT_EQ(sink.shown.back().red, red_of(frame - 1));
        }
    }
    // Closing drops the last copy unshown: the window is going.
    EXPECT_EQ(sink.shown.size(), 3u);
}

}  // namespace
}  // namespace orvane
