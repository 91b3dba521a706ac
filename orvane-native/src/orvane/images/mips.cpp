// Mip chains and alpha conversions on RGBA8 images.
#include "orvane/images/mips.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace orvane {

namespace {

std::array<float, 256> make_decode_table() {
    std::array<float, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        const double v = static_cast<double>(i) / 255.0;
        table[i] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return table;
}

}  // namespace

float srgb_to_linear(uint8_t byte) {
    // Built once, on the first call, and shared by every later call.
    static const std::array<float, 256> table = make_decode_table();
    return table[byte];
}

uint8_t linear_to_srgb(float linear) {
    // This is the inverse of the decode curve. For example, linear 0.5 encodes to about 0.7354,
    // which scales to 187.5 and rounds to byte 188.
    const float encoded = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    // NaN (from no input at all) lands on 0 rather than on an undefined conversion.
    const float scaled = std::round(std::clamp(encoded, 0.0f, 1.0f) * 255.0f);
    return scaled >= 0.0f ? static_cast<uint8_t>(std::min(scaled, 255.0f)) : uint8_t{0};
}

void unpremultiply(RgbaImage& image) {
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        const uint32_t a = image.pixels[i + 3];
        if (a == 0) continue;
        for (size_t c = 0; c < 3; ++c) {
            const uint32_t v = image.pixels[i + c];
            // Adding a/2 makes the division round to nearest. For example, v=64 with a=128 gives
            // (16320+64)/128 = 128. A colour above its alpha, such as v=200 with a=100, would give
            // 510 and is capped at 255.
            image.pixels[i + c] = static_cast<uint8_t>(std::min((v * 255 + a / 2) / a, 255u));
        }
    }
}

void premultiply(RgbaImage& image) {
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        const uint32_t a = image.pixels[i + 3];
        for (size_t c = 0; c < 3; ++c) {
            // Alpha 0 zeroes the colour. For example, 200 at alpha 128 gives (25600+127)/255 =
            // 100.
            image.pixels[i + c] = static_cast<uint8_t>((image.pixels[i + c] * a + 127) / 255);
        }
    }
}

uint32_t mip_level_count(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    // This halves both sides until both reach 1. For example, 5x3 goes to 2x1 and then 1x1, giving
    // 3 levels.
    while (width >= 2 || height >= 2) {
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
        ++levels;
    }
    return levels;
}

RgbaImage next_mip(const RgbaImage& image) {
    RgbaImage next{.width = std::max(image.width / 2, 1u), .height = std::max(image.height / 2, 1u)};
    next.pixels.resize(size_t{next.width} * next.height * 4);
    // An image with no pixels still yields a zeroed 1x1 level, so the chain always ends at 1x1.
    if (image.width == 0 || image.height == 0) return next;
    const uint32_t last_x = image.width - 1;
    const uint32_t last_y = image.height - 1;
    auto texel = [&](uint32_t x, uint32_t y) {
        // Clamping matters when a side is 1. For example, a 1x4 image reads x=1 as x=0, so each
        // source texel counts twice in its block.
        return &image.pixels[(size_t{std::min(y, last_y)} * image.width + std::min(x, last_x)) * 4];
    };
    for (uint32_t j = 0; j < next.height; ++j) {
        for (uint32_t i = 0; i < next.width; ++i) {
            const std::array<const uint8_t*, 4> block{texel(2 * i, 2 * j), texel(2 * i + 1, 2 * j),
                                                      texel(2 * i, 2 * j + 1), texel(2 * i + 1, 2 * j + 1)};
            uint32_t alpha_sum = 0;
            for (const uint8_t* t : block) alpha_sum += t[3];
            uint8_t* out = &next.pixels[(size_t{j} * next.width + i) * 4];
            for (size_t c = 0; c < 3; ++c) {
                float sum = 0;
                for (const uint8_t* t : block) {
                    // Alpha weights keep a transparent texel's colour out of the mean. When the
                    // whole block is transparent, each texel weighs 1 and the total becomes 4.
                    const float weight = alpha_sum > 0 ? static_cast<float>(t[3]) : 1.0f;
                    sum += weight * srgb_to_linear(t[c]);
                }
                const float total = alpha_sum > 0 ? static_cast<float>(alpha_sum) : 4.0f;
                out[c] = linear_to_srgb(sum / total);
            }
            // Adding 2 rounds the mean of four to nearest. An alpha sum of 5 gives 1 and a sum of
            // 6 gives 2.
            out[3] = static_cast<uint8_t>((alpha_sum + 2) / 4);
        }
    }
    return next;
}

std::vector<RgbaImage> mip_chain(RgbaImage base) {
    std::vector<RgbaImage> levels;
    // The reserve uses the same halving rule as the loop below, so it matches the final number of
    // levels.
    levels.reserve(mip_level_count(base.width, base.height));
    levels.push_back(std::move(base));
    while (levels.back().width >= 2 || levels.back().height >= 2) {
        RgbaImage next = next_mip(levels.back());
        levels.push_back(std::move(next));
    }
    return levels;
}

std::vector<RgbaImage> premultiplied_mips(RgbaImage premultiplied) {
    // next_mip weights colour by alpha itself, so averaging premultiplied colour would count alpha
    // twice. The colour is un-premultiplied first, reduced, and then each level is premultiplied
    // again.
    unpremultiply(premultiplied);
    std::vector<RgbaImage> levels = mip_chain(std::move(premultiplied));
    for (RgbaImage& level : levels) premultiply(level);
    return levels;
}

}  // namespace orvane
