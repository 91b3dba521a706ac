// The palette table, the colour conversion and a palette's rows of `Look`.
#include "src/scene/palette.h"

#include <cmath>

namespace squelm {

// Rows follow Palette's field order: name, background, crust, distance, glow, pitch, seed, sheen,
// yaw. The row index is the scene number.
const std::array<Palette, kSceneCount> kPalettes = {{
    {"Violet", 0x12031f, 0x35186a, 2.1f, 0xb443ff, 0.12f, 0.0f, 0xff9cf2, 0.2f},
    {"Teal", 0x02100f, 0x1f1e3c, 2.6f, 0x22e8b0, -0.1f, 1.0f, 0x8cffe8, 1.4f},
    {"Amber", 0x120803, 0x2a1208, 2.5f, 0xff8a24, 0.05f, 4.0f, 0xffd4a6, 5.1f},
    {"Cobalt", 0x030716, 0x0f1946, 2.4f, 0x3a86ff, 0.3f, 2.0f, 0xa9c4ff, 2.7f},
    {"Magenta", 0x16031a, 0x3b0d35, 2.4f, 0xff2fb4, 0.18f, 5.0f, 0xffc29a, 0.9f},
    {"Lime", 0x050f03, 0x162a12, 2.5f, 0x8dff2c, -0.15f, 6.0f, 0xf4ffb0, 2.1f},
    {"Crimson", 0x130309, 0x36101e, 2.6f, 0xff2552, -0.2f, 3.0f, 0xffa3b4, 3.9f},
    {"Ice", 0x040b14, 0x1a2246, 2.3f, 0x6fd6ff, 0.22f, 7.0f, 0xe2d4ff, 3.3f},
    {"Gold", 0x110b02, 0x2c1d07, 2.4f, 0xffc61f, -0.05f, 8.0f, 0xfff1c2, 4.5f},
}};

// Any scene number wraps onto the ring, so scene 10 uses row 1.
const Palette& palette(uint32_t scene) { return kPalettes[scene % kSceneCount]; }

double srgb_to_linear(double value) {
    // The piecewise sRGB decode: a linear segment up to 0.04045, the 2.4 power curve above it.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

Vec4 linear_color(uint32_t packed) {
    // Takes the byte at `shift` as a value in 0..1, decodes it in double and narrows the result to
    // float.
    auto channel = [packed](int shift) {
        return static_cast<float>(srgb_to_linear(static_cast<double>((packed >> shift) & 0xffu) / 255.0));
    };
    return {channel(16), channel(8), channel(0), 1.0f};
}

Look palette_look(const Palette& colours, float growth) {
    Look look;
    look.background = linear_color(colours.background);
    look.crust = linear_color(colours.crust);
    look.glow = linear_color(colours.glow);
    look.sheen = linear_color(colours.sheen);
    // `state` holds growth in x and the seed in y. The grab, pull and sound rows keep their
    // defaults for the caller to fill.
    look.state = {growth, colours.seed, 0, 0};
    return look;
}

}  // namespace squelm
