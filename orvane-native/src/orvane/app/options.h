// The framework's option table: one row per option it reads, giving its name, argument, group,
// default, help line, how its value reads and whether it changes a frame. Parsing, --help, film tags
// and every message that names an option take the name from here. Rows are constants of the program.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvane/app/arg_values.h"

namespace orvane {

// Where --help lists an option and the manual documents it.
enum class OptionGroup : uint8_t { Window, ScreenSaver, Wallpaper, Headless };

// A value as a row's parse reads it; each row always gives the same alternative.
using OptionValue = std::variant<uint32_t, uint64_t, float, double, std::string_view, std::array<float, 2>,
                                 std::array<float, 4>, FrameSlice, FramePart>;
// Text to value; none when the text does not parse (then the default applies, or a strict option fails).
using OptionParse = std::optional<OptionValue> (*)(std::string_view text);

// One row of an option table, the framework's or an application's (see AppDescriptor::options).
struct Option {
    std::string_view name;      // "--size"
    std::string_view argument;  // as --help shows it ("WxH", "[N]" when it may be left out); empty for a flag
    OptionGroup group = OptionGroup::Window;
    std::string_view fallback;    // the default as --help shows it; empty when none is shown
    std::string_view help;        // one line; a "\n" starts an indented continuation line
    OptionParse parse = nullptr;  // absent for a flag, and for an option that reads several words
    // Strict options only: what the value must be. One that doesn't parse ends the run with status 2.
    std::string_view strict;
    // False for an option that changes no frame: a film's tags leave it out.
    bool changes_frames = true;
};

// The value of the first occurrence of `option` when it parses; none when absent, last or unparsable.
template <typename T>
std::optional<T> option_value(ArgList args, const Option& option) {
    const std::optional<std::string_view> text = value_of(args, option.name);
    if (!text || option.parse == nullptr) return std::nullopt;
    const std::optional<OptionValue> value = option.parse(*text);
    if (!value) return std::nullopt;
    assert(std::holds_alternative<T>(*value) && "an option read as another type than its row parses");
    const T* typed = std::get_if<T>(&*value);
    return typed ? std::optional<T>(*typed) : std::nullopt;
}

inline bool option_given(ArgList args, const Option& option) { return has_flag(args, option.name); }

// "--size WxH": the name and its argument, as --help and messages show them.
inline std::string option_usage(const Option& option) {
    std::string text(option.name);
    if (!option.argument.empty()) text.append(" ").append(option.argument);
    return text;
}

// ---- the rows --------------------------------------------------------------------------------------
namespace options {

namespace parse {
inline std::optional<OptionValue> text(std::string_view value) { return value; }
inline std::optional<OptionValue> f64(std::string_view value) {
    if (auto number = parse_f64(value)) return *number;
    return std::nullopt;
}
inline std::optional<OptionValue> u32(std::string_view value) {
    if (auto number = parse_u32(value)) return *number;
    return std::nullopt;
}
// Float options that give a viewport: infinity or NaN gives none, so such a value does not parse.
inline std::optional<OptionValue> finite_f32(std::string_view value) {
    if (auto number = parse_f32(value); number && std::isfinite(*number)) return *number;
    return std::nullopt;
}
inline std::optional<OptionValue> finite_pair(std::string_view value) {
    if (auto pair = parse_pair(value, 'x'); pair && std::isfinite((*pair)[0]) && std::isfinite((*pair)[1])) {
        return *pair;
    }
    return std::nullopt;
}
inline std::optional<OptionValue> point(std::string_view value) {
    if (auto pair = parse_pair(value, ',')) return *pair;
    return std::nullopt;
}
inline std::optional<OptionValue> line(std::string_view value) {
    if (auto quad = parse_quad(value)) return *quad;
    return std::nullopt;
}
inline std::optional<OptionValue> slice(std::string_view value) {
    if (auto range = parse_range(value, ':', std::numeric_limits<uint64_t>::max())) {
        return FrameSlice{.first = range->low, .end = range->high};
    }
    return std::nullopt;
}
inline std::optional<OptionValue> part(std::string_view value) {
    if (auto range = parse_range(value, '/', std::numeric_limits<uint32_t>::max())) {
        return FramePart{.index = static_cast<uint32_t>(range->low), .count = static_cast<uint32_t>(range->high)};
    }
    return std::nullopt;
}
}  // namespace parse

// The window (and headless runs where it makes sense).
inline constexpr Option kFullscreen{
    .name = "--fullscreen", .help = "start in borderless fullscreen", .changes_frames = false};
inline constexpr Option kPresent{.name = "--present",
                                 .argument = "MODE",
                                 .fallback = "vsync",
                                 .help = "fifo/vsync, immediate or mailbox, any case",
                                 .parse = parse::text,
                                 .changes_frames = false};
inline constexpr Option kLatency{.name = "--latency",
                                 .argument = "N",
                                 .fallback = "2",
                                 .help = "desired frame latency of the window surface, 0 counts as 1",
                                 .parse = parse::u32,
                                 .changes_frames = false};
inline constexpr Option kMaxFps{.name = "--max-fps",
                                .argument = "F",
                                .fallback = "the display's rate; a wallpaper 30, 10 on a CPU device",
                                .help = "draw at most F frames a second, sleeping between them (fractional allowed;\n"
                                        "0, negative or unparsable: no cap); not headless",
                                .parse = parse::f64,
                                .changes_frames = false};
inline constexpr Option kOnBattery{.name = "--on-battery",
                                   .argument = "POLICY",
                                   .fallback = "slow",
                                   .help = "on battery or in the power-saver profile: slow (half the rate),\n"
                                           "pause, or run as on mains; any other value is slow",
                                   .parse = parse::text,
                                   .changes_frames = false};
inline constexpr Option kReducedMotion{.name = "--reduced-motion",
                                       .help = "reduced motion, whatever the desktop says (headless: only from here)"};
inline constexpr Option kStats{
    .name = "--stats", .help = "frame statistics and GPU pass timing (also ORVANE_STATS=1)", .changes_frames = false};
inline constexpr Option kAmbient{.name = "--ambient",
                                 .help = "play by itself: a wandering pointer, now and then a pull or a poke,\n"
                                         "the next scene every cycle; a person's input takes over for 20 s"};
inline constexpr Option kExitOnInput{.name = "--exit-on-input",
                                     .help = "the first key, press or pointer movement ends the program"};

// The screen-saver host (X11).
inline constexpr Option kRoot{.name = "--root",
                              .group = OptionGroup::ScreenSaver,
                              .help = "screen saver: draw into XSCREENSAVER_WINDOW's window, else the (virtual)\n"
                                      "root window; plays by itself, no interface, input ignored"};
// The raw text: the host parses it and reports what does not parse.
inline constexpr Option kWindowId{.name = "--window-id",
                                  .argument = "ID",
                                  .group = OptionGroup::ScreenSaver,
                                  .help = "screen saver: draw into the X11 window ID (0x... or decimal);\n"
                                          "wins over --root",
                                  .parse = parse::text};

// The wallpaper host (X11) and monitors by name.
inline constexpr Option kWallpaper{.name = "--wallpaper",
                                   .group = OptionGroup::Wallpaper,
                                   .help = "draw behind the desktop on every monitor (X11), playing by itself;\n"
                                           "no interface, and clicks go to the desktop"};
// The raw list: the host that uses it matches the names against the monitors there are.
inline constexpr Option kMonitor{.name = "--monitor",
                                 .argument = "NAMES",
                                 .group = OptionGroup::Wallpaper,
                                 .help = "the monitors for --wallpaper, the first for --fullscreen: comma-separated\n"
                                         "names as --list-monitors prints them (DP-1, ...) or primary",
                                 .parse = parse::text,
                                 .changes_frames = false};
inline constexpr Option kListMonitors{.name = "--list-monitors",
                                      .group = OptionGroup::Wallpaper,
                                      .help = "print the monitors, one a line: name, size, position, scale",
                                      .changes_frames = false};

// Headless runs.
inline constexpr Option kCapture{.name = "--capture",
                                 .argument = "PATH",
                                 .group = OptionGroup::Headless,
                                 .help = "render offscreen and save the last frame as PNG (parent folders are created)",
                                 .parse = parse::text,
                                 .changes_frames = false};
inline constexpr Option kAt{.name = "--at",
                            .argument = "SECONDS",
                            .group = OptionGroup::Headless,
                            .fallback = "2.0",
                            .help = "capture or recording length: round(at x fps) frames, at least one",
                            .parse = parse::f64,
                            .changes_frames = false};
inline constexpr Option kRecord{.name = "--record",
                                .argument = "PATH",
                                .group = OptionGroup::Headless,
                                .help = "render offscreen and write every frame to a video (.webm, .mp4, .mkv)\n"
                                        "or a PNG sequence (a folder, or a path like out/frame-%05d.png)",
                                .parse = parse::text,
                                .changes_frames = false};
inline constexpr Option kSlice{.name = "--slice",
                               .argument = "A:B",
                               .group = OptionGroup::Headless,
                               .help = "with --record: write only frames A to B-1 of the run",
                               .parse = parse::slice,
                               .strict = "A:B with A below B",
                               .changes_frames = false};
inline constexpr Option kPart{.name = "--part",
                              .argument = "K/N",
                              .group = OptionGroup::Headless,
                              .help = "with --record: write part K (from 0) of N equal parts of the run;\n"
                                      "a part already there whole is not rendered again",
                              .parse = parse::part,
                              .strict = "K/N with K below N",
                              .changes_frames = false};
// It changes frames, but a farm's machines may keep the file at different paths: the film's tags
// carry the track's own identity (name, size, digest) instead of the option.
inline constexpr Option kAudioFile{.name = "--audio-file",
                                   .argument = "PATH",
                                   .group = OptionGroup::Headless,
                                   .help = "with --capture or --record: the blob follows this sound file; a film\n"
                                           "holds its sound, and --at defaults to its length",
                                   .parse = parse::text,
                                   .changes_frames = false};
// OUT, then the parts: the words after it up to the next one beginning with "--".
inline constexpr Option kJoin{.name = "--join",
                              .argument = "OUT PART...",
                              .group = OptionGroup::Headless,
                              .help = "join video parts into OUT by copying their packets, in frame order\n"
                                      "(before every other mode; no GPU needed)",
                              .strict = "the film to write, then its parts"};
inline constexpr Option kBench{.name = "--bench",
                               .argument = "[N]",
                               .group = OptionGroup::Headless,
                               .fallback = "600",
                               .help = "render warm-up plus N measured frames and print timings",
                               .parse = parse::u32,
                               .changes_frames = false};
inline constexpr Option kFrames{.name = "--frames",
                                .argument = "N",
                                .group = OptionGroup::Headless,
                                .fallback = "600",
                                .help = "measured frames when --bench has no number",
                                .parse = parse::u32,
                                .changes_frames = false};
inline constexpr Option kWarmup{.name = "--warmup",
                                .argument = "N",
                                .group = OptionGroup::Headless,
                                .fallback = "60",
                                .help = "bench warm-up frames",
                                .parse = parse::u32,
                                .changes_frames = false};
inline constexpr Option kFps{.name = "--fps",
                             .argument = "F",
                             .group = OptionGroup::Headless,
                             .fallback = "60",
                             .help = "fixed frame rate of the synthetic clock",
                             .parse = parse::f64,
                             .changes_frames = false};
inline constexpr Option kSize{.name = "--size",
                              .argument = "WxH",
                              .group = OptionGroup::Headless,
                              .fallback = "1440x900",
                              .help = "logical size",
                              .parse = parse::finite_pair,
                              .changes_frames = false};
inline constexpr Option kScale{.name = "--scale",
                               .argument = "S",
                               .group = OptionGroup::Headless,
                               .fallback = "2.0; in a window the desktop's",
                               .help = "device scale factor, capped at 2",
                               .parse = parse::finite_f32,
                               .changes_frames = false};
inline constexpr Option kMove{.name = "--move",
                              .argument = "x0,y0,x1,y1",
                              .group = OptionGroup::Headless,
                              .help = "pointer travels along this line",
                              .parse = parse::line};
inline constexpr Option kOrbit{
    .name = "--orbit", .group = OptionGroup::Headless, .help = "pointer orbits the middle of the view"};
inline constexpr Option kPointer{.name = "--pointer",
                                 .argument = "x,y",
                                 .group = OptionGroup::Headless,
                                 .help = "pointer rests here",
                                 .parse = parse::point};
inline constexpr Option kPress{.name = "--press",
                               .group = OptionGroup::Headless,
                               .help = "the left button is pressed on the first frame and held"};
inline constexpr Option kCompare{.name = "--compare",
                                 .argument = "PATH",
                                 .group = OptionGroup::Headless,
                                 .help = "compare the capture with a PNG, JPEG or WebP reference",
                                 .parse = parse::text,
                                 .changes_frames = false};
inline constexpr Option kTolerance{.name = "--tolerance",
                                   .argument = "T",
                                   .group = OptionGroup::Headless,
                                   .fallback = "2.0",
                                   .help = "per-pixel difference that counts as different",
                                   .parse = parse::f64,
                                   .changes_frames = false};
inline constexpr Option kJson{.name = "--json",
                              .argument = "PATH",
                              .group = OptionGroup::Headless,
                              .help = "also write the bench report as JSON",
                              .parse = parse::text,
                              .changes_frames = false};

// The table, in the order --help lists each group.
inline constexpr std::array kFramework = {
    kFullscreen, kPresent, kLatency, kMaxFps, kOnBattery, kReducedMotion, kStats, kAmbient, kExitOnInput, kRoot,
    kWindowId,   kCapture, kAt,      kRecord, kSlice,     kPart,          kAudioFile, kJoin, kBench, kFrames,
    kWarmup,     kFps,     kSize,
    kScale,      kMove,    kOrbit,   kPointer,       kPress, kCompare, kTolerance,   kJson,
    kWallpaper,  kMonitor, kListMonitors,
};

}  // namespace options

inline std::span<const Option> framework_options() { return options::kFramework; }

// Every option of a program: the framework's rows, then its application's.
inline std::vector<Option> program_options(std::span<const Option> application) {
    std::vector<Option> rows(options::kFramework.begin(), options::kFramework.end());
    rows.insert(rows.end(), application.begin(), application.end());
    return rows;
}

// The framework's row named `name`; none for an application's option or an unknown word.
inline const Option* framework_option(std::string_view name) {
    const auto it = std::find_if(options::kFramework.begin(), options::kFramework.end(),
                                 [name](const Option& option) { return option.name == name; });
    return it == options::kFramework.end() ? nullptr : &*it;
}

}  // namespace orvane
