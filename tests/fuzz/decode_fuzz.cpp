// libFuzzer entry for the reference-image decoder: any bytes must decode or fail as a value, never
// crash, leak or allocate past the caps; what decodes must also resize. Built with -DSQUELM_FUZZ=ON
// and run by scripts/fuzz.sh decode.
#include <cstddef>
#include <cstdint>
#include <span>

#include "orvane/images/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const orvane::Result<orvane::RgbaImage> image = orvane::decode_image_memory(std::span(data, size));
    if (!image.ok()) {
        if (image.error().empty()) __builtin_trap();
        return 0;
    }
    if (image->width == 0 || image->height == 0 || image->width > orvane::kMaxImageSide ||
        image->height > orvane::kMaxImageSide || image->pixels.size() != size_t{image->width} * image->height * 4) {
        __builtin_trap();
    }
    // Exercise the resize on what decoded, a shrink of one axis and a stretch of the other; big images
    // are skipped only to keep each run fast.
    if (image->pixels.size() > (size_t{1} << 22)) return 0;
    const orvane::Result<orvane::RgbaImage> resized =
        orvane::resize_triangle(image.value(), image->width / 3 + 1, image->height * 2);
    if (!resized.ok() || resized->pixels.size() != size_t{resized->width} * resized->height * 4) __builtin_trap();
    return 0;
}
