// One overlay frame drawn on the device and read back: the small readable target and the prepare,
// pass and record steps the chrome renderer's device tests share.
#pragma once

#include <cstdint>
#include <vector>

#include "orvane/core/values.h"
#include "orvane/gpu/texture.h"
#include "orvane/overlay/chrome.h"

namespace test_support {

// A render target the tests can read back.
orvane::TextureWithView make_readable_target(const orvane::GpuContext& gpu, WGPUTextureFormat format, uint32_t width,
                                             uint32_t height);

// Uploads the renderer's frame and records it over `target` cleared to `clear`; returns RGBA bytes.
std::vector<uint8_t> draw_chrome(const orvane::GpuContext& gpu, orvane::ChromeRenderer& chrome,
                                 const orvane::TextureWithView& target, uint32_t width, uint32_t height,
                                 orvane::Color clear);

}  // namespace test_support
