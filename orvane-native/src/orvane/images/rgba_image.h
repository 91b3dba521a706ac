// The plain 8-bit RGBA image every image operation of the framework takes and returns. It owns its
// pixels; nothing refers into it after a call returns.
#pragma once

#include <cstdint>
#include <vector>

namespace orvane {

// Rows top to bottom, 4 bytes per pixel (R, G, B, A), no padding between rows.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

}  // namespace orvane
