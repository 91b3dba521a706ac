// The desktop's scale factor on X11 and where it came from: the command line, GDK_SCALE, Xft.dpi in
// the root window's resources, then XSETTINGS, the first that is set winning. Pure parsing and
// choice here; reading the X server is the window host's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

enum class ScaleSource : uint8_t { CommandLine, GdkScale, XftDpi, XSettingsScale, XSettingsDpi, Unset };

struct DesktopScale {
    float scale = 1;
    ScaleSource source = ScaleSource::Unset;
    bool operator==(const DesktopScale&) const = default;
};

// As the statistics line names it: "--scale", "GDK_SCALE", "Xft.dpi", ...
std::string_view scale_source_name(ScaleSource source);

// The two scale settings an XSETTINGS manager may publish (integers as the format stores them).
struct XSettingsScale {
    std::optional<int32_t> window_scaling_factor;  // Gdk/WindowScalingFactor
    std::optional<int32_t> xft_dpi;                // Xft/DPI, in 1024ths of a dot per inch
    bool operator==(const XSettingsScale&) const = default;
};

// The _XSETTINGS_SETTINGS property's bytes; a truncated or malformed blob yields what was read
// before the fault.
XSettingsScale parse_xsettings(std::string_view blob);

// Xft.dpi from the RESOURCE_MANAGER property's text ("name:\tvalue" lines), when it is a number.
std::optional<float> xft_dpi_from_resources(std::string_view resources);

// Everything the choice reads, as found; unset sources are empty.
struct ScaleSources {
    std::optional<float> command_line;
    std::optional<std::string> gdk_scale;  // GDK_SCALE's text
    std::optional<std::string> resources;  // RESOURCE_MANAGER's text
    XSettingsScale xsettings;
};

struct ScaleChoice {
    DesktopScale chosen;
    // A source that was set but unusable (not a number, or out of range) and was passed over.
    std::string problem;
};

// The first usable source in the documented order, else 1. Usable scales lie in 0.5 .. 8.
ScaleChoice choose_desktop_scale(const ScaleSources& sources);

}  // namespace orvane
