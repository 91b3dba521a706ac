// libFuzzer entry for the XSETTINGS blob (the _XSETTINGS_SETTINGS property a settings manager
// publishes): any bytes parse without reading past the blob, the values found survive being written
// back in either byte order, and the scale chosen from them is usable. Built with -DSQUELM_FUZZ=ON
// and run by scripts/fuzz.sh xsettings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orvane/window/desktop_scale.h"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "xsettings_fuzz: %s\n", what);
    std::abort();
}

void put32(std::string& out, uint32_t value, bool big) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (big ? 24 - 8 * i : 8 * i)));
}

// An integer setting as a manager writes it.
void put_integer(std::string& out, std::string_view name, int32_t value, bool big) {
    out.push_back(0);
    out.push_back(0);
    const auto length = static_cast<uint16_t>(name.size());
    out.push_back(static_cast<char>(big ? length >> 8 : length & 0xff));
    out.push_back(static_cast<char>(big ? length & 0xff : length >> 8));
    out.append(name);
    out.append((4 - name.size() % 4) % 4, '\0');
    put32(out, 0, big);
    put32(out, static_cast<uint32_t>(value), big);
}

std::string blob_of(const orvane::XSettingsScale& found, bool big) {
    std::string body;
    uint32_t count = 0;
    if (found.window_scaling_factor) {
        put_integer(body, "Gdk/WindowScalingFactor", *found.window_scaling_factor, big);
        ++count;
    }
    if (found.xft_dpi) {
        put_integer(body, "Xft/DPI", *found.xft_dpi, big);
        ++count;
    }
    std::string blob(1, big ? '\1' : '\0');
    blob.append(3, '\0');
    put32(blob, 7, big);
    put32(blob, count, big);
    return blob + body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view blob(reinterpret_cast<const char*>(data), size);
    const orvane::XSettingsScale found = orvane::parse_xsettings(blob);
    for (bool big : {false, true}) {
        require(orvane::parse_xsettings(blob_of(found, big)) == found, "the settings found don't read back");
    }
    // Bytes after a whole blob are never read: its settings stay what they were.
    require(orvane::parse_xsettings(std::string(blob) + std::string(64, '\xff')).window_scaling_factor.has_value() >=
                found.window_scaling_factor.has_value(),
            "bytes after the blob lost a setting");

    const orvane::ScaleChoice choice = orvane::choose_desktop_scale({.xsettings = found});
    if (choice.chosen.source == orvane::ScaleSource::Unset) {
        require(choice.chosen.scale == 1.0f, "an unset scale isn't 1");
    } else {
        require(std::isfinite(choice.chosen.scale) && choice.chosen.scale >= 0.5f && choice.chosen.scale <= 8.0f,
                "a chosen scale outside 0.5 .. 8");
    }
    return 0;
}
