// libFuzzer entry for the X resources text (RESOURCE_MANAGER) and the scale choice over it: any
// bytes read as no Xft.dpi or a finite one, the last definition wins as in xrdb, and the chosen
// scale is always usable. Built with -DSQUELM_FUZZ=ON and run by scripts/fuzz.sh xresources.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "orvane/window/desktop_scale.h"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "xresources_fuzz: %s\n", what);
    std::abort();
}

void check_choice(const orvane::ScaleSources& sources) {
    const orvane::ScaleChoice choice = orvane::choose_desktop_scale(sources);
    const float scale = choice.chosen.scale;
    if (choice.chosen.source == orvane::ScaleSource::Unset) {
        require(scale == 1.0f, "an unset scale isn't 1");
    } else {
        require(std::isfinite(scale) && scale >= 0.5f && scale <= 8.0f, "a chosen scale outside 0.5 .. 8");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<float> dpi = orvane::xft_dpi_from_resources(text);
    if (dpi) require(std::isfinite(*dpi), "an Xft.dpi that isn't finite");

    // A definition after everything else decides; one before decides only when nothing follows it.
    const std::optional<float> last = orvane::xft_dpi_from_resources(text + "\nXft.dpi:\t144\n");
    require(last == 144.0f, "a later Xft.dpi line didn't win");
    const std::optional<float> first = orvane::xft_dpi_from_resources("Xft.dpi:\t144\n" + text);
    require(dpi ? first == dpi : first == 144.0f || !first, "an earlier Xft.dpi line won over a later one");

    // The same bytes as GDK_SCALE and as resources: whatever is chosen is usable.
    check_choice({.gdk_scale = text});
    check_choice({.resources = text});
    check_choice({.gdk_scale = text, .resources = text});
    return 0;
}
