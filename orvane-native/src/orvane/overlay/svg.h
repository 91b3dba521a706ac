// The overlay's SVG images: a table of documents (views of embedded bytes), each rasterised at exactly
// the device-pixel size it is drawn at, with a mip chain, into a premultiplied texture that the chrome
// renderer samples as a tinted mask. Images live as long as the table, which lives as long as the
// overlay (one per GPU device); a texture is made on first draw and replaced on every size change.
// The source bytes must outlive the table (embedded assets do).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "orvane/core/values.h"
#include "orvane/gpu/texture.h"
#include "orvane/images/svg_raster.h"

namespace orvane {

class ChromeRenderer;
struct GpuContext;

struct SvgImage {
    std::span<const std::byte> source;
    SvgSize intrinsic;          // document units
    uint32_t raster_width = 0;  // pixel size of `texture`; 0 x 0 until first drawn
    uint32_t raster_height = 0;
    TextureWithView texture;      // all mip levels, premultiplied; none until first drawn
    uint32_t rasterisations = 0;  // how often the document was drawn into a raster
};

struct ImageTable {
    std::vector<SvgImage> images;  // referred to by index, which is also the chrome renderer's image index
};

// A rectangle of whole device pixels.
struct PixelRect {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 1;
    uint32_t height = 1;
};

// Where an image of `intrinsic` size lands in the logical box (x, y, width, height) at `scale` device
// pixels per unit: contained, centred, snapped to whole pixels (halves away from zero), never less
// than 1 x 1.
PixelRect place_svg(float x, float y, float width, float height, SvgSize intrinsic, float scale);

// Parses the document once for its size and stores it without a texture. A document that doesn't
// parse (compressed, not UTF-8, not SVG) is a build error and stops the program.
uint32_t load_svg(ImageTable& table, std::span<const std::byte> source);

// Draws image `image` contained and centred in the logical box, as `tint` masked by the image's
// alpha, with alpha tint.a x `alpha` x the renderer's opacity and its current blend. Rasterises and
// uploads only when the image's pixel size differs from its texture's. An index the table doesn't
// hold draws nothing. A raster that cannot be made (a side over the rasteriser's or the device's
// limit) stops the program with the reason: images are built in, so their sizes are the program's.
void draw_svg(ImageTable& table, ChromeRenderer& chrome, const GpuContext& gpu, uint32_t image, float x, float y,
              float width, float height, Color tint, float alpha, float scale);

}  // namespace orvane
