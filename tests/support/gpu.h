// The GPU device the tests of one process share, the fixture that checks each GPU test ends without
// a GPU error, and the few steps tests record around the code under test: a clear pass and texture
// read-backs. The shared device lives from its first use until the process ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"

namespace test_support {

// The process's device, created on first use: headless, with exact timestamps (timed passes read
// real durations) and implicit device synchronisation where offered (passes compile on several
// threads). Null when no device could be created; `shared_gpu_error` then says why.
orvane::GpuContext* shared_gpu();
const std::string& shared_gpu_error();

// A test on the shared device. Every GPU error its thread raises between SetUp and TearDown
// (validation, out of memory, internal) fails it. Suites that build objects once for all their
// tests do so in SetUpTestSuite with `shared_gpu()` and drop them in TearDownTestSuite.
class GpuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    static orvane::GpuContext& gpu() { return *shared_gpu(); }

private:
    std::optional<orvane::ErrorScope> errors_;
};

// A labelled encoder, and its commands submitted to the queue under the same label.
orvane::gpu::CommandEncoder make_encoder(const orvane::GpuContext& gpu, const char* label = "test");
void submit(const orvane::GpuContext& gpu, orvane::gpu::CommandEncoder encoder, const char* label = "test");

// A render pass that only clears `view` to `color`.
void clear_pass(WGPUCommandEncoder encoder, WGPUTextureView view, WGPUColor color);

// Copies mip 0 of `texture` (every layer or slice) back as tightly packed texels of `texel_bytes`,
// rows top first. Blocks until the copy is read. The texture needs CopySrc.
std::vector<uint8_t> read_texture(const orvane::GpuContext& gpu, WGPUTexture texture, WGPUExtent3D size,
                                  uint32_t texel_bytes, WGPUTextureAspect aspect = WGPUTextureAspect_All);

// An 8-bit colour texture (RGBA8 or BGRA8, sRGB or not) as RGBA bytes, rows top first.
std::vector<uint8_t> read_rgba(const orvane::GpuContext& gpu, WGPUTexture texture, uint32_t width, uint32_t height);

}  // namespace test_support
