// Parsing the X resources and the XSETTINGS format, and the order in which scale sources win.
#include "orvane/window/desktop_scale.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "orvane/app/options.h"
#include "orvane/core/format.h"

namespace orvane {

namespace {

// Both ends are inclusive; `usable` applies them, and the passed-over message states the same
// bounds.
constexpr float kMinScale = 0.5f;
constexpr float kMaxScale = 8.0f;

// `\r` is stripped only at the back, so lines ending in CRLF still compare and parse.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// A whole finite number, nothing after it.
std::optional<float> parse_number(std::string_view text) {
    // The copy gives `strtof` a terminated string. For example, " 1.5 " gives 1.5, "1.5x" fails
    // because `end` stops at the x, and "inf" fails `isfinite`.
    const std::string owned(trim(text));
    if (owned.empty()) return std::nullopt;
    char* end = nullptr;
    const float value = std::strtof(owned.c_str(), &end);
    if (end != owned.c_str() + owned.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool usable(float scale) { return scale >= kMinScale && scale <= kMaxScale; }

// Reads the XSETTINGS blob's fixed-size fields in its own byte order.
struct Reader {
    std::string_view bytes;
    size_t at = 0;
    bool big_endian = false;

    bool has(size_t n) const { return at <= bytes.size() && bytes.size() - at >= n; }
    uint32_t u32() {
        uint8_t b[4];
        std::memcpy(b, bytes.data() + at, 4);
        at += 4;
        // The same bytes 01 00 00 00 read as 1 little-endian and as 16777216 big-endian.
        return big_endian ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
                          : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
    }
    uint16_t u16() {
        const auto b0 = static_cast<uint8_t>(bytes[at]), b1 = static_cast<uint8_t>(bytes[at + 1]);
        at += 2;
        return big_endian ? uint16_t(b0 << 8 | b1) : uint16_t(b1 << 8 | b0);
    }
};

// Rounds up to a multiple of 4: 5 and 8 both become 8, and 0 stays 0.
size_t padded(size_t n) { return (n + 3) & ~size_t{3}; }

}  // namespace

std::string_view scale_source_name(ScaleSource source) {
    switch (source) {
        case ScaleSource::CommandLine: return options::kScale.name;
        case ScaleSource::GdkScale: return "GDK_SCALE";
        case ScaleSource::XftDpi: return "Xft.dpi";
        case ScaleSource::XSettingsScale: return "XSETTINGS Gdk/WindowScalingFactor";
        case ScaleSource::XSettingsDpi: return "XSETTINGS Xft/DPI";
        case ScaleSource::Unset: break;
    }
    return "no desktop setting";
}

XSettingsScale parse_xsettings(std::string_view blob) {
    XSettingsScale found;
    // Header: byte order (0 least significant byte first, 1 most), 3 unused, serial, count.
    Reader reader{.bytes = blob};
    // The header is 12 bytes: the order byte, 3 unused bytes, the serial at offset 4 and the count
    // at offset 8. A shorter blob yields nothing.
    if (!reader.has(12)) return found;
    // Any byte other than 1 is read as little-endian.
    reader.big_endian = blob[0] == 1;
    reader.at = 8;
    // The count comes from the blob itself. A count larger than the data just ends at the first
    // failed `has`.
    const uint32_t count = reader.u32();
    for (uint32_t i = 0; i < count; ++i) {
        // Each setting: type, 1 unused, name length, name padded to 4, last-change serial, value.
        if (!reader.has(4)) return found;
        // The type byte is read in place, then it and the unused byte are skipped together.
        const auto type = static_cast<uint8_t>(blob[reader.at]);
        reader.at += 2;
        const uint16_t name_length = reader.u16();
        // The padded name and the 4-byte serial must both fit. For example, "Xft/DPI" has length
        // 7, pads to 8, and needs 12 bytes here.
        if (!reader.has(padded(name_length) + 4)) return found;
        const std::string_view name = blob.substr(reader.at, name_length);
        reader.at += padded(name_length) + 4;
        // Every value must be skipped by its exact size to reach the next setting; only integers
        // are kept.
        switch (type) {
            case 0: {  // integer
                if (!reader.has(4)) return found;
                const auto value = static_cast<int32_t>(reader.u32());
                if (name == "Gdk/WindowScalingFactor") found.window_scaling_factor = value;
                if (name == "Xft/DPI") found.xft_dpi = value;
                break;
            }
            case 1: {  // string: length, bytes padded to 4
                if (!reader.has(4)) return found;
                const uint32_t length = reader.u32();
                if (!reader.has(padded(length))) return found;
                reader.at += padded(length);
                break;
            }
            case 2:  // colour: four 16-bit channels
                if (!reader.has(8)) return found;
                reader.at += 8;
                break;
            default: return found;  // an unknown type's size is unknown: nothing after it can be read
        }
    }
    return found;
}

// The last line is read even without a trailing newline.
std::optional<float> xft_dpi_from_resources(std::string_view resources) {
    std::optional<float> dpi;
    while (!resources.empty()) {
        const size_t end = resources.find('\n');
        const std::string_view line = resources.substr(0, end);
        resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
        const size_t colon = line.find(':');
        // The name is trimmed before comparing, so "Xft.dpi :" matches, while "*dpi" or "Xft.dpiX"
        // do not.
        if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "Xft.dpi") continue;
        // A later definition that is not a number clears an earlier good one, leaving no value.
        dpi = parse_number(line.substr(colon + 1));  // the last definition holds, as in xrdb
    }
    return dpi;
}

ScaleChoice choose_desktop_scale(const ScaleSources& sources) {
    ScaleChoice choice;
    // Takes a candidate when usable; otherwise says why it was passed over.
    auto take = [&](std::optional<float> scale, ScaleSource source, std::string_view what) {
        if (scale && usable(*scale)) {
            choice.chosen = {*scale, source};
            return true;
        }
        if (choice.problem.empty()) {
            choice.problem = std::string(what) + " isn't a scale between 0.5 and 8: it is passed over";
        }
        return false;
    };
    // An out-of-range command-line scale falls through to the desktop sources and is noted as the
    // problem.
    if (sources.command_line && take(sources.command_line, ScaleSource::CommandLine, options::kScale.name)) {
        return choice;
    }
    // A GDK_SCALE that is empty or only blanks counts as unset with no problem; "abc" is passed
    // over with a problem.
    if (sources.gdk_scale && !trim(*sources.gdk_scale).empty() &&
        take(parse_number(*sources.gdk_scale), ScaleSource::GdkScale, "GDK_SCALE=" + *sources.gdk_scale)) {
        return choice;
    }
    if (sources.resources) {
        if (const std::optional<float> dpi = xft_dpi_from_resources(*sources.resources)) {
            // 96 dpi is scale 1, so 192 gives 2 and 144 gives 1.5; anything below 48 falls under
            // 0.5 and is passed over.
            if (take(*dpi / 96.0f, ScaleSource::XftDpi, "Xft.dpi " + format_shortest(*dpi))) return choice;
        }
    }
    const XSettingsScale& xsettings = sources.xsettings;
    if (xsettings.window_scaling_factor &&
        take(float(*xsettings.window_scaling_factor), ScaleSource::XSettingsScale,
             "Gdk/WindowScalingFactor " + std::to_string(*xsettings.window_scaling_factor))) {
        return choice;
    }
    // The value is in 1024ths of a dpi, so 98304 gives 96 dpi, which is scale 1, and 196608 gives
    // 2.
    if (xsettings.xft_dpi && take(float(*xsettings.xft_dpi) / 1024.0f / 96.0f, ScaleSource::XSettingsDpi,
                                  "Xft/DPI " + std::to_string(*xsettings.xft_dpi))) {
        return choice;
    }
    // A problem from a passed-over source may still be set alongside this default.
    choice.chosen = {1.0f, ScaleSource::Unset};
    return choice;
}

}  // namespace orvane
