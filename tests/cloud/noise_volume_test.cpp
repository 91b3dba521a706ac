// The noise volume as the GPU generates it, read back whole: every channel tiles across the cube's
// faces and stays in its range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/app.h"
#include "cloud/cloud_fixture.h"
#include "gpu/cloud/noise_volume.h"
#include "support/gpu.h"

namespace squelm {
namespace {

constexpr uint32_t N = kNoiseVolumeSize;

class NoiseVolumeTest : public test_support::GpuTest {
protected:
    static void SetUpTestSuite() {
        orvane::GpuContext* gpu = test_support::shared_gpu();
        if (gpu == nullptr) return;
        NoiseVolume volume = generate_noise_volume(*gpu, WGPUTextureUsage_CopySrc);
        texels_ = std::make_unique<std::vector<float>>(
            testing::decode_rgba16f(test_support::read_texture(*gpu, volume.texture.get(), {N, N, N}, 8)));
    }
    static void TearDownTestSuite() { texels_.reset(); }
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(texels_, nullptr) << "the volume was not read back";
    }

    static float at(uint32_t x, uint32_t y, uint32_t z, int channel) {
        return (*texels_)[((size_t{z} * N + y) * N + x) * 4 + channel];
    }

    static std::unique_ptr<std::vector<float>> texels_;
};

std::unique_ptr<std::vector<float>> NoiseVolumeTest::texels_;

// Along each axis, the step across the wrap (127 -> 0) looks like any other step between
// neighbours. A lattice that does not wrap with the evaluation frequency shows there as a jump
// of the size of the channel's whole spread.
TEST_F(NoiseVolumeTest, OppositeFacesContinueEachOther) {
    const char* channel_names = "rgba";
    for (int channel = 0; channel < 4; ++channel) {
        for (int axis = 0; axis < 3; ++axis) {
            auto value = [&](uint32_t i, uint32_t u, uint32_t v) {
                if (axis == 0) return at(i, u, v, channel);
                if (axis == 1) return at(u, i, v, channel);
                return at(u, v, i, channel);
            };
            double neighbour_sum = 0, neighbour_max = 0, wrap_sum = 0, wrap_max = 0;
            for (uint32_t u = 0; u < N; ++u) {
                for (uint32_t v = 0; v < N; ++v) {
                    for (uint32_t i = 0; i + 1 < N; ++i) {
                        const double step = std::abs(value(i + 1, u, v) - value(i, u, v));
                        neighbour_sum += step;
                        neighbour_max = std::max(neighbour_max, step);
                    }
                    const double wrap = std::abs(value(0, u, v) - value(N - 1, u, v));
                    wrap_sum += wrap;
                    wrap_max = std::max(wrap_max, wrap);
                }
            }
            const double neighbour_mean = neighbour_sum / (double(N) * N * (N - 1));
            const double wrap_mean = wrap_sum / (double(N) * N);
            SCOPED_TRACE(::testing::Message() << "channel " << channel_names[channel] << ", axis " << axis);
            EXPECT_GT(neighbour_mean, 0.0);
            EXPECT_LE(wrap_mean, neighbour_mean * 1.25) << "neighbour mean " << neighbour_mean;
            EXPECT_LE(wrap_max, neighbour_max * 1.25) << "neighbour max " << neighbour_max;
        }
    }
}

TEST_F(NoiseVolumeTest, ChannelsStayInTheirRanges) {
    float low[4] = {INFINITY, INFINITY, INFINITY, INFINITY};
    float high[4] = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};
    for (size_t i = 0; i < texels_->size(); ++i) {
        const float v = (*texels_)[i];
        ASSERT_TRUE(std::isfinite(v)) << "texel value " << i;
        low[i % 4] = std::min(low[i % 4], v);
        high[i % 4] = std::max(high[i % 4], v);
    }
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_GE(low[channel], 0.0f) << "channel " << channel;
        EXPECT_LE(high[channel], 1.0f) << "channel " << channel;
    }
    // The gradient fBm is stored unclamped: about 0..1, never far outside.
    EXPECT_GT(low[3], -0.1f);
    EXPECT_LT(high[3], 1.1f);
    // Every channel, the unsampled b included, carries noise rather than a constant.
    for (int channel = 0; channel < 4; ++channel) {
        EXPECT_GT(high[channel] - low[channel], 0.3f)
            << "channel " << channel << ": " << low[channel] << ".." << high[channel];
    }
}

}  // namespace
}  // namespace squelm
