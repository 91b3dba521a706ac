// The ring of nine scene palettes (colours, camera placement, noise seed) and the sRGB-to-linear
// conversion that turns their packed colours into the shader's linear rows.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "src/scene/uniforms.h"

namespace squelm {

inline constexpr uint32_t kSceneCount = 9;

// Colours are packed sRGB 0xRRGGBB; distance in world units; pitch and yaw in radians.
struct Palette {
    std::string_view name;
    uint32_t background;
    uint32_t crust;
    float distance;
    uint32_t glow;
    float pitch;
    float seed;
    uint32_t sheen;
    float yaw;
};

// Indexed by scene number 0..8, in ring order.
extern const std::array<Palette, kSceneCount> kPalettes;

// The palette of scene `scene` (taken modulo the ring).
const Palette& palette(uint32_t scene);

// The sRGB transfer function undone for one channel value in 0..1.
double srgb_to_linear(double value);

// A packed 0xRRGGBB sRGB colour as a linear row with w = 1.
Vec4 linear_color(uint32_t packed);

// The `Look` rows a palette gives a scene at `growth` (0..1): its linear colours and, in `state`,
// the growth and the noise seed. `grab` and `pull` are left zero.
Look palette_look(const Palette& colours, float growth);

}  // namespace squelm
