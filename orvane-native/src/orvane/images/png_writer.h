// PNG writer for captures and difference images: 8-bit RGBA, non-interlaced, through libpng.
// It creates missing parent folders and reports failures as values; what a failure means for the
// run (exit, or nothing) is the caller's decision.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "orvane/core/result.h"

namespace orvane {

// Writes `rgba` (width × height × 4 bytes, rows top to bottom) to `path`, creating every missing
// parent folder first. A partly written file is removed on failure.
Status write_png(const std::filesystem::path& path, uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

}  // namespace orvane
