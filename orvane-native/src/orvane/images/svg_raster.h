// Reading and rasterising SVG documents held as bytes: the document's own size, and a premultiplied
// RGBA8 raster of it contained and centred in a pixel size. Each call parses the bytes afresh and
// keeps nothing; compressed documents are refused. Failures come back as values with the texts the
// overlay stops the program with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "orvane/core/result.h"
#include "orvane/images/rgba_image.h"

namespace orvane {

inline constexpr std::string_view kSvgParseError = "the SVG doesn't parse";
inline constexpr std::string_view kSvgRasteriseError = "the SVG doesn't rasterise: ";
inline constexpr std::string_view kSvgNoArea = "the SVG has no area";
// The largest side the rasteriser's image surfaces take.
inline constexpr uint32_t kLargestSvgRaster = 32767;

// The reason a W x H raster is refused: "a raster of W x H pixels is larger than `limit`" (the
// limit says whose, and how large).
std::string svg_raster_too_large(uint32_t width, uint32_t height, std::string_view limit);

// Width and height in the document's own units (at 96 dots per inch). A document that gives no
// size takes its view box's, and without one 100 x 100.
struct SvgSize {
    float width = 0;
    float height = 0;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool is_valid_utf8(std::span<const std::byte> bytes);

// The document's size; fails with "the SVG doesn't parse" for gzip data, bytes that are not UTF-8
// and anything the parser rejects.
Result<SvgSize> parse_svg(std::span<const std::byte> source);

// The document drawn into a transparent width x height raster, scaled uniformly to fit and centred,
// as premultiplied sRGB RGBA8. Sides of 0 are raised to 1. Fails with "the SVG doesn't rasterise: "
// and the reason: "the SVG has no area" for a side of 2^29 or more, `svg_raster_too_large` for a
// side above `kLargestSvgRaster`.
Result<RgbaImage> rasterise_svg(std::span<const std::byte> source, uint32_t width, uint32_t height);

}  // namespace orvane
