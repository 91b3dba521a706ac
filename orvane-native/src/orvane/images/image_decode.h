// Reference images for the compare: PNG, JPEG and WebP decoded to 8-bit RGBA, and the triangle-filter
// resize. Inputs are untrusted user files, so every failure (truncated, corrupt, oversized) comes back
// as an error value. Returned images own their pixels; nothing here keeps state between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "orvane/core/result.h"
#include "orvane/images/rgba_image.h"

namespace orvane {

// Largest image decoded, checked before any pixel buffer is allocated: 64 Mpx, 256 MiB of RGBA,
// several times an 8K capture, so a header claiming a huge size fails instead of allocating.
inline constexpr uint64_t kMaxImagePixels = uint64_t{1} << 26;
// Largest side, also handed to libpng's own limit; a single side can't exceed the pixel cap anyway.
inline constexpr uint32_t kMaxImageSide = 1u << 15;
// Largest file read into memory.
inline constexpr uint64_t kMaxImageFileBytes = uint64_t{1} << 29;

// Detects the format by its magic bytes (PNG, JPEG or WebP; anything else fails). 16-bit samples are
// scaled to 8 bits, palette and grey expanded, CMYK JPEG converted naively (no colour profile), and
// alpha is 255 where the source has none. No gamma or colour-profile conversion happens. Running out
// of memory fails as a value too.
Result<RgbaImage> decode_image_memory(std::span<const uint8_t> bytes);

// Reads the whole file (up to kMaxImageFileBytes) and decodes it as decode_image_memory does.
Result<RgbaImage> decode_image_file(const std::filesystem::path& path);

// Separable triangle (tent) filter on all four channels, matching the usual image-library "Triangle"
// resize: output pixel i samples the source around (i + 0.5) × src / dst, with a tent whose radius is
// max(1, src / dst) source pixels and normalised weights, so upscaling is plain bilinear with clamped
// edges. Rounds to nearest. A source without pixels gives an all-zero image of the requested size.
// Working memory is about four times the output's bytes, whatever the source's shape; running out of
// memory fails as a value.
Result<RgbaImage> resize_triangle(const RgbaImage& source, uint32_t width, uint32_t height);

}  // namespace orvane
