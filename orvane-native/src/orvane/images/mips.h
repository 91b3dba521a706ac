// The colour work behind an overlay image's texture: un-premultiplying a rendered raster, the
// gamma-correct, alpha-weighted mip chain down to 1 x 1, and premultiplying the levels again for a
// premultiplied texture. Plain functions over RGBA8 images, no state and no GPU.
#pragma once

#include <cstdint>
#include <vector>

#include "orvane/images/rgba_image.h"

namespace orvane {

// sRGB byte to linear light, through a 256-entry table.
float srgb_to_linear(uint8_t byte);
// Linear light to an sRGB byte, clamped to 0..1 first and rounded.
uint8_t linear_to_srgb(float linear);

// Every pixel with alpha above 0 gets its colour divided back out of the alpha, rounding to nearest
// and saturating at 255; pixels with alpha 0 keep their bytes.
void unpremultiply(RgbaImage& image);
// Every colour byte multiplied by its alpha, rounding to nearest.
void premultiply(RgbaImage& image);

// Levels of a width x height texture down to 1 x 1 (1 for a 1 x 1 image).
uint32_t mip_level_count(uint32_t width, uint32_t height);

// The next smaller level of straight-alpha `image` (half each side, rounded down, at least 1). Each
// texel reduces a 2 x 2 block, reads past the last row or column clamped back onto it. Colour is
// averaged in linear light weighted by alpha, so a transparent texel adds none of its colour; a
// block with no alpha at all takes the plain average. Alpha is the rounded mean.
RgbaImage next_mip(const RgbaImage& image);

// Level 0 (the straight-alpha `base`) followed by every smaller level down to 1 x 1.
std::vector<RgbaImage> mip_chain(RgbaImage base);

// The texture levels of a premultiplied raster: un-premultiplied, reduced, and each level
// premultiplied again.
std::vector<RgbaImage> premultiplied_mips(RgbaImage premultiplied);

}  // namespace orvane
