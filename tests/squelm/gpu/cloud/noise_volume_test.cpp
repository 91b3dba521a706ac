// The noise volumes as the GPU generates them, read back whole: every channel tiles across the
// cube's faces and stays in its range; the cache file gives both back texel for texel, and is named
// apart for each adapter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "orvane/app/app.h"
#include "squelm/gpu/cloud/cloud_fixture.h"
#include "src/gpu/cloud/noise_volume.h"
#include "support/gpu.h"

namespace squelm {
namespace {

// N is the edge length of every cube: each channel holds N·N·N floats, ordered as at() indexes
// them.
constexpr uint32_t N = kNoiseVolumeSize;

// The three sampled noises, each read out of its texture into a plain cube of floats.
enum Channel { kCloud, kGradient, kDetail, kChannels };
// Indexed by Channel and used only to label traces and failure messages.
constexpr const char* kChannelNames[] = {"perlin-worley", "gradient", "detail"};

// The volumes are generated and read back once per suite and shared by every test through the
// static cubes_. Each test's SetUp then checks that this read back happened.
class NoiseVolumeTest : public test_support::GpuTest {
protected:
    // Runs once before the suite's tests. Without a shared device it returns early and leaves
    // cubes_ null, so each SetUp reports the missing read back unless GpuTest::SetUp has already
    // failed fatally.
    static void SetUpTestSuite() {
        orvane::GpuContext* gpu = test_support::shared_gpu();
        if (gpu == nullptr) return;
        // No cache folder is passed, so the volume is generated here. CopySrc usage lets
        // read_texture copy the textures out.
        NoiseVolume volume = generate_noise_volume(*gpu, WGPUTextureUsage_CopySrc);
        // The shape texture is read at 4 bytes per texel and decoded as half floats, so each texel
        // yields two floats. For texel i, the first (2i) goes to the cloud cube and the second (2i
        // + 1) to the gradient cube.
        const std::vector<float> shape =
            testing::decode_half_floats(test_support::read_texture(*gpu, volume.shape.texture.get(), {N, N, N}, 4));
        // The detail texture is read at 2 bytes per texel, one half float each, so detail.size()
        // is N³ and sets the copy loop's bound.
        const std::vector<float> detail =
            testing::decode_half_floats(test_support::read_texture(*gpu, volume.detail.texture.get(), {N, N, N}, 2));
        cubes_ = std::make_unique<Cubes>();
        // Each cube is sized to N³ before the loop writes into it by index.
        for (std::vector<float>& cube : *cubes_) cube.resize(size_t{N} * N * N);
        // The loop is bounded by the detail count, so shape must hold twice as many floats for
        // shape[2 * i + 1] to stay in range.
        for (size_t i = 0; i < detail.size(); ++i) {
            (*cubes_)[kCloud][i] = shape[2 * i];
            (*cubes_)[kGradient][i] = shape[2 * i + 1];
            (*cubes_)[kDetail][i] = detail[i];
        }
    }
    // Frees the shared cubes after the last test of the suite.
    static void TearDownTestSuite() { cubes_.reset(); }
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        // cubes_ is null when SetUpTestSuite found no device. Asserting here fails each test
        // instead of dereferencing null in at().
        ASSERT_NE(cubes_, nullptr) << "the volumes were not read back";
    }

    // The index is (z·N + y)·N + x, so x varies fastest: at(1,0,0) is element 1 and at(0,1,0) is
    // element N. Nothing is checked, so the coordinates must be below N and the channel below
    // kChannels.
    static float at(uint32_t x, uint32_t y, uint32_t z, int channel) {
        return (*cubes_)[channel][(size_t{z} * N + y) * N + x];
    }

    using Cubes = std::array<std::vector<float>, kChannels>;
    // Static, so one GPU read back serves every test. It is defined out of class below.
    static std::unique_ptr<Cubes> cubes_;
};

std::unique_ptr<NoiseVolumeTest::Cubes> NoiseVolumeTest::cubes_;

// Along each axis, the step across the wrap (127 -> 0) looks like any other step between
// neighbours. A lattice that does not wrap with the evaluation frequency shows there as a jump
// of the size of the channel's whole spread. The noises are isotropic, so neighbour steps are
// alike along all three axes; texels packed in the wrong order make the x steps stand out.
TEST_F(NoiseVolumeTest, OppositeFacesContinueEachOtherAndNeighboursAreAlikeOnEveryAxis) {
    // Each channel is judged separately, because the spreads differ and the bounds are relative to
    // the channel's own steps.
    for (int channel = 0; channel < kChannels; ++channel) {
        double axis_means[3] = {};
        // The axis chooses which coordinate i walks (0 for x, 1 for y, 2 for z). u and v fill the
        // other two, so every line along that axis is visited once.
        for (int axis = 0; axis < 3; ++axis) {
            auto value = [&](uint32_t i, uint32_t u, uint32_t v) {
                if (axis == 0) return at(i, u, v, channel);
                if (axis == 1) return at(u, i, v, channel);
                return at(u, v, i, channel);
            };
            double neighbour_sum = 0, neighbour_max = 0, wrap_sum = 0, wrap_max = 0;
            for (uint32_t u = 0; u < N; ++u) {
                for (uint32_t v = 0; v < N; ++v) {
                    // The bound i + 1 < N gives N − 1 steps per line, N·N·(N − 1) in all, which is
                    // the divisor of neighbour_mean.
                    for (uint32_t i = 0; i + 1 < N; ++i) {
                        const double step = std::abs(value(i + 1, u, v) - value(i, u, v));
                        neighbour_sum += step;
                        neighbour_max = std::max(neighbour_max, step);
                    }
                    // The wrap step joins the last texel of a line to its first. There is one per
                    // (u, v) pair, so N·N of them, which is the divisor of wrap_mean.
                    const double wrap = std::abs(value(0, u, v) - value(N - 1, u, v));
                    wrap_sum += wrap;
                    wrap_max = std::max(wrap_max, wrap);
                }
            }
            const double neighbour_mean = neighbour_sum / (double(N) * N * (N - 1));
            const double wrap_mean = wrap_sum / (double(N) * N);
            SCOPED_TRACE(::testing::Message() << kChannelNames[channel] << ", axis " << axis);
            // Guards the relative bounds below. For a constant channel both means would be 0, and
            // 0 ≤ 0·1.25 would pass.
            EXPECT_GT(neighbour_mean, 0.0);
            // The wrap may exceed the ordinary neighbour step by at most a quarter. For example, a
            // neighbour mean of 0.02 allows a wrap mean up to 0.025.
            EXPECT_LE(wrap_mean, neighbour_mean * 1.25) << "neighbour mean " << neighbour_mean;
            EXPECT_LE(wrap_max, neighbour_max * 1.25) << "neighbour max " << neighbour_max;
            axis_means[axis] = neighbour_mean;
        }
        // Compares the three per-axis neighbour means of the channel: the largest may be at most
        // 20% above the smallest.
        const auto [least, most] = std::minmax_element(std::begin(axis_means), std::end(axis_means));
        EXPECT_LE(*most, *least * 1.2) << kChannelNames[channel] << ": neighbour steps along x, y, z "
                                       << axis_means[0] << ", " << axis_means[1] << ", " << axis_means[2];
    }
}

TEST_F(NoiseVolumeTest, ChannelsStayInTheirRanges) {
    for (int channel = 0; channel < kChannels; ++channel) {
        SCOPED_TRACE(kChannelNames[channel]);
        const std::vector<float>& cube = (*cubes_)[channel];
        // Checked first and fatal, because a NaN would make the min and max below meaningless.
        ASSERT_TRUE(std::all_of(cube.begin(), cube.end(), [](float v) { return std::isfinite(v); }));
        const auto [low, high] = std::minmax_element(cube.begin(), cube.end());
        // Only the gradient gets a 0.1 margin on each side of 0..1. The other two channels must
        // lie within 0..1 inclusive.
        if (channel == kGradient) {
            // The gradient fBm is stored unclamped: about 0..1, never far outside.
            EXPECT_GT(*low, -0.1f);
            EXPECT_LT(*high, 1.1f);
        } else {
            EXPECT_GE(*low, 0.0f);
            EXPECT_LE(*high, 1.0f);
        }
        // Noise rather than a constant.
        EXPECT_GT(*high - *low, 0.3f) << *low << ".." << *high;
    }
}

using NoiseVolumeCache = test_support::GpuTest;

TEST_F(NoiseVolumeCache, TheCacheFileGivesBackBothVolumesTexelForTexel) {
    // The process id in the folder name keeps concurrent test runs apart. The folder is removed
    // first so the first generation finds no file.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("squelm-noise-volume-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    // With a folder but no file in it, generation runs. A non-null cache_write marks a generated
    // volume whose data can still be stored.
    NoiseVolume generated = generate_noise_volume(gpu(), WGPUTextureUsage_CopySrc, folder);
    ASSERT_NE(generated.cache_write, nullptr) << "a generation to keep";
    // keep_noise_volume writes the file. The next assertion looks for it at the path
    // noise_cache_path derives for this device.
    keep_noise_volume(gpu(), generated, true);
    ASSERT_TRUE(std::filesystem::exists(noise_cache_path(gpu(), folder)));

    // This second call finds the file, so cache_write stays null.
    NoiseVolume cached = generate_noise_volume(gpu(), WGPUTextureUsage_CopySrc, folder);
    EXPECT_EQ(cached.cache_write, nullptr) << "read from the file, nothing generated";
    // Pairs the generated and the cached texture of one volume with its bytes per texel, the same
    // sizes the suite above decodes.
    struct Volume {
        const char* name;
        WGPUTexture generated, cached;
        uint32_t texel_bytes;
    };
    const Volume volumes[] = {
        {"shape", generated.shape.texture.get(), cached.shape.texture.get(), 4},
        {"detail", generated.detail.texture.get(), cached.detail.texture.get(), 2},
    };
    for (const Volume& v : volumes) {
        // The raw bytes are compared rather than decoded floats, so the cached volume must match
        // bit for bit.
        const std::vector<uint8_t> made = test_support::read_texture(gpu(), v.generated, {N, N, N}, v.texel_bytes);
        const std::vector<uint8_t> read = test_support::read_texture(gpu(), v.cached, {N, N, N}, v.texel_bytes);
        ASSERT_EQ(read.size(), made.size()) << v.name;
        // std::mismatch yields the first differing position, and `at == end` means no difference.
        // Reading `read` at made's length relies on the size assertion above.
        const auto [at, _] = std::mismatch(made.begin(), made.end(), read.begin());
        EXPECT_TRUE(at == made.end()) << v.name << " differs first at byte " << (at - made.begin());
    }
    // Cleanup is skipped when an ASSERT above returns early; the next run's remove_all clears a
    // folder left behind.
    std::filesystem::remove_all(folder);
}

TEST(NoiseCachePath, EachAdapterAndBackendNamesItsOwnFile) {
    // Needs no device: a default GpuContext with only adapter_name and backend set is enough for
    // noise_cache_path to derive a path.
    auto path_for = [](const char* adapter, WGPUBackendType backend) {
        orvane::GpuContext gpu;
        gpu.adapter_name = adapter;
        gpu.backend = backend;
        return noise_cache_path(gpu, "/cache").string();
    };
    const std::string lavapipe = path_for("llvmpipe (LLVM 19.1.7, 256 bits)", WGPUBackendType_Vulkan);
    // The same adapter and backend must give the same string on every call.
    EXPECT_EQ(path_for("llvmpipe (LLVM 19.1.7, 256 bits)", WGPUBackendType_Vulkan), lavapipe) << "the same file again";
    EXPECT_TRUE(lavapipe.starts_with("/cache/noise-volume-")) << lavapipe;
    const std::string others[] = {
        path_for("llvmpipe (LLVM 19.1.7, 128 bits)", WGPUBackendType_Vulkan),
        path_for("AMD Radeon RX 7600 (RADV NAVI33)", WGPUBackendType_Vulkan),
        path_for("llvmpipe (LLVM 19.1.7, 256 bits)", WGPUBackendType_OpenGLES),
    };
    // Changing only the adapter string, or only the backend, must change the path.
    for (const std::string& other : others) EXPECT_NE(other, lavapipe);
    // The two adapter variants must also differ from each other, not just from the reference.
    EXPECT_NE(others[0], others[1]);
}

}  // namespace
}  // namespace squelm
