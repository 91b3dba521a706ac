// Parsing of the command line into `Args` from the framework's option table. Only the strict
// options report an error; see args.h.
#include "orvane/app/args.h"

#include <algorithm>

#include "orvane/app/options.h"

namespace orvane {

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
    // ASCII bytes pass one at a time; every other lead byte selects a length, its payload bits and
    // the smallest code point that length may encode.
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        uint32_t smallest = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, smallest = 0x10000;
        } else {
            // A continuation byte (10xxxxxx) in lead position, and the bytes F8 to FF, begin no
            // sequence.
            return false;
        }
        // A sequence cut short by the end of the text is invalid.
        if (text.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest-value test rejects overlong forms; for example, C0 80 decodes to 0, below
        // 0x80. ED A0 80 (0xD800, a surrogate) and F4 90 80 80 (0x110000) fail the other two
        // tests.
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}
}  // namespace

// ---- the framework's options -----------------------------------------------------------------------

bool stats_env_enabled(const char* value) {
    // An unset variable is off. Any other valid UTF-8 value except "" and exactly "0" is on, so
    // "1", "yes" and "00" all enable statistics.
    if (value == nullptr) return false;
    const std::string_view text(value);
    return is_valid_utf8(text) && !text.empty() && text != "0";
}

namespace {

namespace o = options;

// A strict option: absent is none; given, it parses or sets the usage error (the first one stays).
template <typename T>
std::optional<T> strict_value(ArgList args, const Option& option, std::optional<std::string>& error) {
    // When several strict options fail, only the first message is kept. It quotes the rejected
    // word, or says no value followed when the option came last.
    if (!option_given(args, option)) return std::nullopt;
    const std::optional<std::string_view> text = value_of(args, option.name);
    std::optional<T> value = option_value<T>(args, option);
    if (!value && !error) {
        error = std::string(option.name) + " takes " + std::string(option.strict) +
                (text ? ", not \"" + std::string(*text) + "\"" : std::string(", and no value came"));
    }
    return value;
}

// The film to write, then its parts: the words after it up to the next one beginning with "--".
JoinMode parse_join(ArgList args, std::optional<std::string>& error) {
    // For "--join out.film a b --stats", the output is out.film and the parts are a and b. "--join
    // out.film" alone sets the error because no parts follow.
    JoinMode join;
    auto it = std::find(args.begin() + 1, args.end(), o::kJoin.name);
    // rfind from position 0 is a starts-with test for "--".
    auto is_option = [](const std::string& word) { return word.rfind("--", 0) == 0; };
    if (++it != args.end() && !is_option(*it)) join.output = *it++;
    for (; it != args.end() && !is_option(*it); ++it) join.parts.push_back(*it);
    if (join.output.empty() || join.parts.empty()) {
        error = std::string(o::kJoin.name) + " takes " + std::string(o::kJoin.strict);
    }
    return join;
}

// The view into the argument list is copied into an owned string for the record.
std::optional<std::string> text_value(ArgList args, const Option& option) {
    if (auto text = option_value<std::string_view>(args, option)) return std::string(*text);
    return std::nullopt;
}

}  // namespace

// The argument list is moved into out.raw before any view is taken, so every view read below
// points into the record's own storage. Modes are tried in a fixed order: join, capture, record,
// bench, then windowed. With both --capture and --record, capture wins.
Args parse_args(std::vector<std::string> argv, const char* orvane_stats_env) {
    Args out;
    out.raw = std::move(argv);
    const ArgList args = out.raw;

    // An unparsable --size keeps the default rather than failing.
    out.size = option_value<std::array<float, 2>>(args, o::kSize).value_or(out.size);
    if (option_given(args, o::kJoin)) {
        out.mode = parse_join(args, out.usage_error);
    } else if (auto path = text_value(args, o::kCapture)) {
        out.mode = CaptureMode{.path = *path, .at = option_value<double>(args, o::kAt).value_or(2.0)};
    } else if (auto film = text_value(args, o::kRecord)) {
        out.mode = RecordMode{.path = *film,
                              .at = option_value<double>(args, o::kAt).value_or(2.0),
                              .slice = strict_value<FrameSlice>(args, o::kSlice, out.usage_error),
                              .part = strict_value<FramePart>(args, o::kPart, out.usage_error)};
        const RecordMode& record = std::get<RecordMode>(out.mode);
        // The conflict is reported only when no parse error came first, so a malformed --slice is
        // named before the pairing.
        if (record.slice && record.part && !out.usage_error) {
            out.usage_error = std::string(o::kSlice.name) + " and " + std::string(o::kPart.name) + " don't go together";
        }
    } else if (option_given(args, o::kBench)) {
        // A count given with --bench wins over --frames; with neither, the run takes 600 frames.
        auto frames = option_value<uint32_t>(args, o::kBench);
        if (!frames) frames = option_value<uint32_t>(args, o::kFrames);
        out.mode = BenchMode{.frames = frames.value_or(600)};
    }
    out.move = option_value<std::array<float, 4>>(args, o::kMove);
    out.compare = text_value(args, o::kCompare);
    out.audio_file = text_value(args, o::kAudioFile);
    // This is recorded for every mode, since a sound's length sets the time only when --at is
    // absent.
    out.at_given = option_value<double>(args, o::kAt).has_value();
    out.fps = option_value<double>(args, o::kFps).value_or(out.fps);
    out.fullscreen = option_given(args, o::kFullscreen);
    out.orbit = option_given(args, o::kOrbit);
    out.reduced_motion = option_given(args, o::kReducedMotion);
    out.stats = option_given(args, o::kStats) || stats_env_enabled(orvane_stats_env);
    out.json = text_value(args, o::kJson);
    out.latency = option_value<uint32_t>(args, o::kLatency);
    // A --scale that doesn't parse leaves both the default scale and scale_given untouched.
    if (auto scale = option_value<float>(args, o::kScale)) {
        out.scale = *scale;
        out.scale_given = true;
    }
    out.pointer = option_value<std::array<float, 2>>(args, o::kPointer);
    out.present = text_value(args, o::kPresent);
    out.tolerance = option_value<double>(args, o::kTolerance).value_or(out.tolerance);
    out.warmup = option_value<uint32_t>(args, o::kWarmup).value_or(out.warmup);
    out.press = option_given(args, o::kPress);
    out.ambient = option_given(args, o::kAmbient);
    out.root = option_given(args, o::kRoot);
    out.window_id = text_value(args, o::kWindowId);
    out.exit_on_input = option_given(args, o::kExitOnInput);
    out.wallpaper = option_given(args, o::kWallpaper);
    out.monitor = text_value(args, o::kMonitor);
    out.list_monitors = option_given(args, o::kListMonitors);
    return out;
}

// Every mode except WindowedMode counts as headless, join included.
bool is_headless(const Args& args) { return !std::holds_alternative<WindowedMode>(args.mode); }

// The window-id test is on the option's presence, so a value that doesn't parse still selects the
// screen-saver host.
bool is_screen_saver(const Args& args) {
    return !is_headless(args) && (args.root || option_given(args.raw, options::kWindowId));
}

// A screen saver's window wins over --wallpaper when both are given.
bool is_wallpaper(const Args& args) { return !is_headless(args) && !is_screen_saver(args) && args.wallpaper; }

// Only a record run with a slice or part is checked, and the refusal names --part when it is set.
// --press is checked before the application's options, and the first matching option is the one
// named.
std::optional<std::string> split_refusal(const Args& args, std::span<const std::string> pick_options) {
    const auto* record = std::get_if<RecordMode>(&args.mode);
    if (!record || (!record->slice && !record->part)) return std::nullopt;
    const std::string_view split = record->part ? options::kPart.name : options::kSlice.name;
    auto refuse = [&](std::string_view option) {
        return std::string(split) + " can't split a run with " + std::string(option) +
               ": its frames depend on the GPU's picks of earlier ones; record it whole";
    };
    if (args.press) return refuse(options::kPress.name);
    for (const std::string& option : pick_options) {
        if (has_flag(args.raw, option)) return refuse(option);
    }
    return std::nullopt;
}

// Both "fifo" and "vsync" give 0; matching ignores letter case, so "VSync" also works.
std::optional<uint8_t> present_mode_from(std::string_view value) {
    if (equals_ignoring_ascii_case(value, "fifo") || equals_ignoring_ascii_case(value, "vsync")) return 0;
    if (equals_ignoring_ascii_case(value, "immediate")) return 1;
    if (equals_ignoring_ascii_case(value, "mailbox")) return 2;
    return std::nullopt;
}

// Bench mode turns statistics on whatever --stats and ORVANE_STATS say.
bool statistics_enabled(const Args& args) { return args.stats || std::holds_alternative<BenchMode>(args.mode); }

// An unrecognised --present leaves the descriptor's mode unchanged, and "--latency 0" becomes 1.
void apply_to_descriptor(const Args& args, uint8_t& present_mode, uint32_t& max_frame_latency) {
    if (args.present) {
        if (auto mode = present_mode_from(*args.present)) present_mode = *mode;
    }
    if (args.latency) max_frame_latency = std::max<uint32_t>(*args.latency, 1);
}

}  // namespace orvane
