// Headless mode: the application driven on a fixed clock with scripted pointer input, rendered into
// an offscreen texture; then a PNG capture (and compare) or a bench report.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/app.h"
#include "app/args.h"
#include "core/result.h"
#include "gpu/context.h"

namespace orvane {

// Runs the whole headless mode; ends the process with status 1 on the failures it reports.
void run_headless(const AppDescriptor& descriptor, const Args& args, AppFactory create);

// Frames rendered by a capture of `at` seconds at `fps`: max(1, round(at * fps)), saturated.
uint64_t capture_frame_count(double at, double fps);

// Bytes per row of the capture readback: width * 4 rounded up to a multiple of 256.
uint32_t padded_row_bytes(uint32_t width);

// The scripted pointer position of frame `index`, or none when no script applies.
std::optional<std::array<float, 2>> scripted_pointer(const Args& args, uint64_t index, uint64_t frame_count,
                                                     double time, const Viewport& viewport);

// Copies a whole 8-bit colour texture back from the GPU as tightly packed RGBA, alpha 255. Blocks.
Result<std::vector<uint8_t>> read_back_rgba(const GpuContext& gpu, WGPUTexture texture, uint32_t width,
                                            uint32_t height);

// Padded readback rows -> tightly packed RGBA with alpha 255; BGRA sources are swizzled.
void unpack_readback(std::span<const uint8_t> padded, uint32_t width, uint32_t height, uint32_t row_bytes, bool bgra,
                     std::vector<uint8_t>& rgba);

}  // namespace orvane
