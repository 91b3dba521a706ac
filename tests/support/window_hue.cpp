// Window colour through ImageMagick and pointer and keys through xdotool.
#include "support/window_hue.h"

#include <cstdlib>

#include "orvane/images/image_decode.h"

namespace test_support {

// `import` writes the shot to a file, which is then decoded; the result is left at zeros if
// decoding fails or yields no pixels.
Hue window_hue(unsigned long window, const std::filesystem::path& shot) {
    std::system(("import -window " + std::to_string(window) + " '" + shot.string() + "' 2>/dev/null").c_str());
    Hue hue;
    auto image = orvane::decode_image_file(shot);
    if (!image || image->pixels.empty()) return hue;
    // The pixels are taken as four bytes each, red, green, blue and alpha; alpha is skipped and
    // each mean lies in 0..255.
    const size_t n = image->pixels.size() / 4;
    for (size_t i = 0; i < n; ++i) {
        hue.r += image->pixels[4 * i];
        hue.g += image->pixels[4 * i + 1];
        hue.b += image->pixels[4 * i + 2];
    }
    const auto count = static_cast<double>(n);
    hue.r /= count;
    hue.g /= count;
    hue.b /= count;
    return hue;
}

// Violet needs both red and blue above green: (120, 40, 160) is violet, not teal.
bool is_violet(const Hue& hue) { return hue.b > hue.g && hue.r > hue.g; }
bool is_teal(const Hue& hue) { return hue.g > hue.r; }

std::string describe(const Hue& hue) {
    return "(" + std::to_string(hue.r) + ", " + std::to_string(hue.g) + ", " + std::to_string(hue.b) + ")";
}

// `arguments` are pasted into the shell command as they stand, so the caller quotes them.
void xdo(const std::string& arguments) { std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()); }

}  // namespace test_support
