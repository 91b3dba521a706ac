// The command line: the `Args` record `run` parses once at start from the framework's option table
// (options.h); the number syntax and argument lookup it reads with are in arg_values.h. Options never fail: an absent, trailing or
// unparsable value means "not given" and the default applies, except the strict film-farm options,
// where a silent default would waste a farm. Nothing here reads the environment; the caller passes
// ORVANE_STATS in and fills `environment`. Views point into the argument list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvane/app/arg_values.h"
#include "orvane/system/environment.h"

namespace orvane {

// ---- the framework's options -----------------------------------------------------------------------
struct WindowedMode {};
struct CaptureMode {
    std::string path;
    double at = 2.0;  // seconds of scene time rendered before the saved frame
};
struct BenchMode {
    uint32_t frames = 600;
};
// Every frame of a capture-length run, written as a film.
struct RecordMode {
    std::string path;
    double at = 2.0;
    std::optional<FrameSlice> slice;
    std::optional<FramePart> part;
};
// Film parts joined into one film; needs no GPU.
struct JoinMode {
    std::string output;
    std::vector<std::string> parts;
};
using RunMode = std::variant<WindowedMode, CaptureMode, BenchMode, RecordMode, JoinMode>;

struct Args {
    RunMode mode = WindowedMode{};
    std::optional<std::string> compare;
    // The sound a capture or film follows; --at was given (else a sound's length sets it).
    std::optional<std::string> audio_file;
    bool at_given = false;
    std::optional<std::string> json;
    std::optional<std::string> present;  // raw value; present_mode_from interprets it
    std::optional<uint32_t> latency;
    double fps = 60.0;
    double tolerance = 2.0;
    std::optional<std::array<float, 4>> move;
    std::optional<std::array<float, 2>> pointer;
    std::array<float, 2> size = {1440.0f, 900.0f};  // both finite: inf or nan in --size keeps the default
    float scale = 2.0f;
    bool scale_given = false;  // in a window only a given --scale overrides the desktop's
    uint32_t warmup = 60;
    bool fullscreen = false;
    bool orbit = false;
    bool reduced_motion = false;
    bool stats = false;
    bool press = false;
    // Ambient play: the visual plays by itself until a person takes over.
    bool ambient = false;
    // The screen-saver host: draw into a foreign X11 window instead of opening one. `window_id` is
    // the raw --window-id value (parsed by the host, which reports what does not parse).
    bool root = false;
    std::optional<std::string> window_id;
    // The wallpaper host: a window of its own behind the desktop on each monitor `monitor` names
    // (the raw --monitor list, which also places --fullscreen), or every monitor.
    bool wallpaper = false;
    std::optional<std::string> monitor;
    bool list_monitors = false;
    // The first key, press or pointer movement ends the program.
    bool exit_on_input = false;
    // The application reads its own options from here when it is created.
    std::vector<std::string> raw;
    // A film-farm option that doesn't parse: the one line the run ends with, status 2.
    std::optional<std::string> usage_error;
    // The environment settings, read once at start by the entry.
    Environment environment;
};

// `orvane_stats_env` is the value of ORVANE_STATS, nullptr when unset.
Args parse_args(std::vector<std::string> argv, const char* orvane_stats_env);

bool is_headless(const Args& args);

// Drawing into a window the program is given (--root or --window-id), in a windowed mode.
bool is_screen_saver(const Args& args);

// Drawing behind the desktop (--wallpaper), in a windowed mode; a screen saver's window wins.
bool is_wallpaper(const Args& args);

// Whether a film of this run can't be split: it is a slice or part of a run whose frames depend on
// the GPU's pick of earlier frames (--press, or one of the application's `pick_options`). The line
// to end with, status 2.
std::optional<std::string> split_refusal(const Args& args, std::span<const std::string> pick_options);

// Statistics are on with --stats or ORVANE_STATS (already folded into `args.stats`), and always in
// bench mode.
bool statistics_enabled(const Args& args);

// ORVANE_STATS turns statistics on when set to valid UTF-8 that is neither empty nor exactly "0".
bool stats_env_enabled(const char* value);

// "fifo" and "vsync" -> 0, "immediate" -> 1, "mailbox" -> 2, any letter case; anything else -> none.
std::optional<uint8_t> present_mode_from(std::string_view value);

// Writes `--present` (when it names a mode) and `--latency` (at least 1) over the descriptor's values.
void apply_to_descriptor(const Args& args, uint8_t& present_mode, uint32_t& max_frame_latency);

}  // namespace orvane
