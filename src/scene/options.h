// The application's option table: the rows Squelm adds to the framework's (orvane/app/options.h),
// registered through AppDescriptor::options. It sits at the foot of the application's layers so that
// the scene, ambient play and the usage all read their options through it. Rows are constants.
#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>

#include "orvane/app/options.h"
#include "src/scene/palette.h"

namespace squelm::options {

using orvane::Option;
using orvane::OptionValue;

namespace parse {
inline std::optional<OptionValue> scene(std::string_view value) {
    if (auto scene = orvane::parse_u64(value); scene && *scene < kSceneCount) return static_cast<uint32_t>(*scene);
    return std::nullopt;
}
// Infinite or NaN positions have no scene.
inline std::optional<OptionValue> finite_f64(std::string_view value) {
    if (auto number = orvane::parse_f64(value); number && std::isfinite(*number)) return *number;
    return std::nullopt;
}
inline std::optional<OptionValue> positive_f32(std::string_view value) {
    if (auto number = orvane::parse_f32(value); number && std::isfinite(*number) && *number > 0) return *number;
    return std::nullopt;
}
inline std::optional<OptionValue> positive_f64(std::string_view value) {
    if (auto number = orvane::parse_f64(value); number && std::isfinite(*number) && *number > 0) return *number;
    return std::nullopt;
}
}  // namespace parse

inline constexpr Option kScene{
    .name = "--scene", .argument = "N", .fallback = "0", .help = "first scene, 0 to 8", .parse = parse::scene};
inline constexpr Option kScroll{.name = "--scroll",
                                .argument = "X",
                                .help = "pin the scroll position (2.5 is halfway between scenes 2 and 3)",
                                .parse = parse::finite_f64};
inline constexpr Option kRender{.name = "--render",
                                .argument = "S",
                                .fallback = "adaptive",
                                .help = "fixed scene render scale",
                                .parse = parse::positive_f32};
// A grab starts from the pick of the frame before it: a film with it can't be split.
inline constexpr Option kGrab{.name = "--grab",
                              .argument = "SECONDS",
                              .help = "press once the scene has run this long, where the pointer is:\n"
                                      "a grab when the blob is under it, else a scroll drag",
                              .parse = orvane::options::parse::f64};
inline constexpr Option kCycle{.name = "--cycle",
                               .argument = "SECONDS",
                               .fallback = "30",
                               .help = "in ambient play: seconds between scenes",
                               .parse = parse::positive_f64};
inline constexpr Option kHelp{.name = "--help", .help = "print this help and exit"};
inline constexpr Option kVersion{.name = "--version",
                                 .help = "print the version and the WebGPU library in use, and exit"};

// The table, in the order --help lists it after the framework's rows of each group.
inline constexpr std::array kApplication = {kScene, kScroll, kRender, kGrab, kCycle, kHelp, kVersion};

}  // namespace squelm::options

namespace squelm {
inline std::span<const orvane::Option> application_options() { return options::kApplication; }
}  // namespace squelm
