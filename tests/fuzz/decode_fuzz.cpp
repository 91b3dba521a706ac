// libFuzzer entry for the reference-image decoder: any bytes must decode or fail as a value, never
// crash, leak or allocate past the caps. Built by hand, not by CMake, from the repository root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Iorvane-native/src \
//     tests/fuzz/decode_fuzz.cpp orvane-native/src/headless/image_decode.cpp \
//     $(pkg-config --cflags --libs libpng libjpeg libwebp) -o /tmp/decode_fuzz
//   /tmp/decode_fuzz -max_total_time=60 -malloc_limit_mb=1024 /tmp/decode_corpus
#include <cstddef>
#include <cstdint>
#include <span>

#include "headless/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const orvane::Result<orvane::RgbaImage> image = orvane::decode_image_memory(std::span(data, size));
    if (!image.ok()) return 0;
    if (image->pixels.size() != size_t{image->width} * image->height * 4) __builtin_trap();
    // Exercise the resize on what decoded, a shrink of one axis and a stretch of the other; big images
    // are skipped only to keep each run fast.
    if (image->pixels.size() > (size_t{1} << 22)) return 0;
    const orvane::RgbaImage resized = orvane::resize_triangle(image.value(), image->width / 3 + 1, image->height * 2);
    if (resized.pixels.size() != size_t{resized.width} * resized.height * 4) __builtin_trap();
    return 0;
}
