// Parsing of the command line into `Args`, plus the number syntax shared with the application's options.
// No option ever reports an error; see args.h for the accepted syntax.
#include "orvane/app/args.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace orvane {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// For a well-formed unsigned decimal literal, the power of ten p such that the value is 0.d... x 10^p
// (d non-zero). Only its sign matters: it tells an overflow from an underflow. The literal is non-zero
// here, since from_chars never reports a range error for zero.
long long decimal_exponent(std::string_view text) {
    size_t i = 0;
    long long integer_digits = 0;
    long long exponent = 0;
    bool found = false;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        if (!found && text[i] != '0') {
            found = true;
            exponent = -integer_digits;  // the integer digits after this one are added below
        }
        ++integer_digits;
    }
    if (found) exponent += integer_digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (long long place = 0; i < text.size() && is_digit(text[i]); ++i, ++place) {
            if (!found && text[i] != '0') {
                found = true;
                exponent = -place;
            }
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        // Saturate: anything this large is out of every float's range either way.
        constexpr long long kCap = 1'000'000'000'000LL;
        long long written = 0;
        for (; i < text.size() && is_digit(text[i]); ++i) written = std::min(kCap, written * 10 + (text[i] - '0'));
        exponent += negative ? -written : written;
    }
    return exponent;
}

template <typename F>
std::optional<F> parse_float(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const F sign = negative ? F(-1) : F(1);
    // Handled here rather than by from_chars, which would also take "nan(...)" and no leading "+".
    if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity")) {
        return sign * std::numeric_limits<F>::infinity();
    }
    if (equals_ignoring_ascii_case(text, "nan")) return std::copysign(std::numeric_limits<F>::quiet_NaN(), sign);
    if (text.empty() || !(is_digit(text.front()) || text.front() == '.')) return std::nullopt;

    F value{};
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (stop != end) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        value = decimal_exponent(text) > 0 ? std::numeric_limits<F>::infinity() : F(0);
    } else if (error != std::errc{}) {
        return std::nullopt;
    }
    return sign * value;
}

template <typename U>
std::optional<U> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || !is_digit(text.front())) return std::nullopt;
    U value{};
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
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
            return false;
        }
        if (text.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace

// ---- numbers ---------------------------------------------------------------------------------------

std::optional<float> parse_f32(std::string_view text) { return parse_float<float>(text); }
std::optional<double> parse_f64(std::string_view text) { return parse_float<double>(text); }
std::optional<uint32_t> parse_u32(std::string_view text) { return parse_unsigned<uint32_t>(text); }
std::optional<uint64_t> parse_u64(std::string_view text) { return parse_unsigned<uint64_t>(text); }

std::optional<std::array<float, 2>> parse_pair(std::string_view text, char separator) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    auto first = parse_f32(text.substr(0, at));
    auto second = parse_f32(text.substr(at + 1));
    if (!first || !second) return std::nullopt;
    return std::array<float, 2>{*first, *second};
}

std::optional<std::array<float, 4>> parse_quad(std::string_view text) {
    std::array<float, 4> values{};
    size_t count = 0;
    while (true) {
        const size_t comma = text.find(',');
        if (count == values.size()) return std::nullopt;  // a fifth element
        auto value = parse_f32(text.substr(0, comma));
        if (!value) return std::nullopt;
        values[count++] = *value;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (count != values.size()) return std::nullopt;
    return values;
}

std::optional<FrameSlice> parse_slice(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto first = parse_u64(text.substr(0, colon));
    auto end = parse_u64(text.substr(colon + 1));
    if (!first || !end || *first >= *end) return std::nullopt;
    return FrameSlice{.first = *first, .end = *end};
}

std::optional<FramePart> parse_part(std::string_view text) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto index = parse_u32(text.substr(0, slash));
    auto count = parse_u32(text.substr(slash + 1));
    if (!index || !count || *index >= *count) return std::nullopt;
    return FramePart{.index = *index, .count = *count};
}

// ---- argument lookup -------------------------------------------------------------------------------

bool has_flag(ArgList args, std::string_view option) {
    return args.size() > 1 && std::find(args.begin() + 1, args.end(), option) != args.end();
}

std::optional<std::string_view> value_of(ArgList args, std::string_view option) {
    if (args.size() < 2) return std::nullopt;
    auto it = std::find(args.begin() + 1, args.end(), option);
    if (it == args.end() || it + 1 == args.end()) return std::nullopt;
    return std::string_view(*(it + 1));
}

namespace {

template <typename Parse>
auto parsed_option(ArgList args, std::string_view option, Parse parse) -> decltype(parse(std::string_view{})) {
    if (auto value = value_of(args, option)) return parse(*value);
    return std::nullopt;
}

}  // namespace

std::optional<float> f32_option(ArgList args, std::string_view option) {
    return parsed_option(args, option, parse_f32);
}
std::optional<double> f64_option(ArgList args, std::string_view option) {
    return parsed_option(args, option, parse_f64);
}
std::optional<uint32_t> u32_option(ArgList args, std::string_view option) {
    return parsed_option(args, option, parse_u32);
}
std::optional<uint64_t> u64_option(ArgList args, std::string_view option) {
    return parsed_option(args, option, parse_u64);
}
std::optional<std::array<float, 2>> pair_option(ArgList args, std::string_view option, char separator) {
    return parsed_option(args, option, [separator](std::string_view v) { return parse_pair(v, separator); });
}
std::optional<std::array<float, 4>> quad_option(ArgList args, std::string_view option) {
    return parsed_option(args, option, parse_quad);
}

// ---- the framework's options -----------------------------------------------------------------------

bool stats_env_enabled(const char* value) {
    if (value == nullptr) return false;
    const std::string_view text(value);
    return is_valid_utf8(text) && !text.empty() && text != "0";
}

namespace {

// A film-farm option: absent is none; given, it parses or sets the usage error (the first one stays).
template <typename Parse>
auto strict_option(ArgList args, std::string_view option, Parse parse, std::string_view wanted,
                   std::optional<std::string>& error) -> decltype(parse(std::string_view{})) {
    if (!has_flag(args, option)) return std::nullopt;
    const std::optional<std::string_view> text = value_of(args, option);
    auto value = text ? parse(*text) : std::nullopt;
    if (!value && !error) {
        error = std::string(option) + " takes " + std::string(wanted) +
                (text ? ", not \"" + std::string(*text) + "\"" : std::string(", and no value came"));
    }
    return value;
}

// "--join OUT PART...": the parts are the words after OUT up to the next one beginning with "--".
JoinMode parse_join(ArgList args, std::optional<std::string>& error) {
    JoinMode join;
    auto it = std::find(args.begin() + 1, args.end(), "--join");
    auto is_option = [](const std::string& word) { return word.rfind("--", 0) == 0; };
    if (++it != args.end() && !is_option(*it)) join.output = *it++;
    for (; it != args.end() && !is_option(*it); ++it) join.parts.push_back(*it);
    if (join.output.empty() || join.parts.empty()) error = "--join takes the film to write, then its parts";
    return join;
}

}  // namespace

Args parse_args(std::vector<std::string> argv, const char* orvane_stats_env) {
    Args out;
    out.raw = std::move(argv);
    const ArgList args = out.raw;

    // A viewport has no infinite or NaN side: such a size does not parse.
    if (auto size = pair_option(args, "--size", 'x'); size && std::isfinite((*size)[0]) && std::isfinite((*size)[1])) {
        out.size = *size;
    }
    if (has_flag(args, "--join")) {
        out.mode = parse_join(args, out.usage_error);
    } else if (auto path = value_of(args, "--capture")) {
        out.mode = CaptureMode{.path = std::string(*path), .at = f64_option(args, "--at").value_or(2.0)};
    } else if (auto film = value_of(args, "--record")) {
        out.mode = RecordMode{.path = std::string(*film),
                              .at = f64_option(args, "--at").value_or(2.0),
                              .slice = strict_option(args, "--slice", parse_slice, "A:B with A below B", out.usage_error),
                              .part = strict_option(args, "--part", parse_part, "K/N with K below N", out.usage_error)};
        const RecordMode& record = std::get<RecordMode>(out.mode);
        if (record.slice && record.part && !out.usage_error) out.usage_error = "--slice and --part don't go together";
    } else if (has_flag(args, "--bench")) {
        auto frames = u32_option(args, "--bench");
        if (!frames) frames = u32_option(args, "--frames");
        out.mode = BenchMode{.frames = frames.value_or(600)};
    }
    out.move = quad_option(args, "--move");
    if (auto path = value_of(args, "--compare")) out.compare = std::string(*path);
    out.fps = f64_option(args, "--fps").value_or(out.fps);
    out.fullscreen = has_flag(args, "--fullscreen");
    out.orbit = has_flag(args, "--orbit");
    out.reduced_motion = has_flag(args, "--reduced-motion");
    out.stats = has_flag(args, "--stats") || stats_env_enabled(orvane_stats_env);
    if (auto path = value_of(args, "--json")) out.json = std::string(*path);
    out.latency = u32_option(args, "--latency");
    // Like a size, a scale factor that is not finite gives no viewport: it does not parse.
    if (auto scale = f32_option(args, "--scale"); scale && std::isfinite(*scale)) {
        out.scale = *scale;
        out.scale_given = true;
    }
    out.pointer = pair_option(args, "--pointer", ',');
    if (auto value = value_of(args, "--present")) out.present = std::string(*value);
    out.tolerance = f64_option(args, "--tolerance").value_or(out.tolerance);
    out.warmup = u32_option(args, "--warmup").value_or(out.warmup);
    out.press = has_flag(args, "--press");
    out.ambient = has_flag(args, "--ambient");
    out.root = has_flag(args, "--root");
    if (auto id = value_of(args, "--window-id")) out.window_id = std::string(*id);
    out.exit_on_input = has_flag(args, "--exit-on-input");
    return out;
}

bool is_headless(const Args& args) { return !std::holds_alternative<WindowedMode>(args.mode); }

bool is_screen_saver(const Args& args) { return !is_headless(args) && (args.root || has_flag(args.raw, "--window-id")); }

std::optional<std::string> split_refusal(const Args& args, std::span<const std::string> pick_options) {
    const auto* record = std::get_if<RecordMode>(&args.mode);
    if (!record || (!record->slice && !record->part)) return std::nullopt;
    const std::string_view split = record->part ? "--part" : "--slice";
    auto refuse = [&](std::string_view option) {
        return std::string(split) + " can't split a run with " + std::string(option) +
               ": its frames depend on the GPU's picks of earlier ones; record it whole";
    };
    if (args.press) return refuse("--press");
    for (const std::string& option : pick_options) {
        if (has_flag(args.raw, option)) return refuse(option);
    }
    return std::nullopt;
}

std::optional<uint8_t> present_mode_from(std::string_view value) {
    if (equals_ignoring_ascii_case(value, "fifo") || equals_ignoring_ascii_case(value, "vsync")) return 0;
    if (equals_ignoring_ascii_case(value, "immediate")) return 1;
    if (equals_ignoring_ascii_case(value, "mailbox")) return 2;
    return std::nullopt;
}

bool statistics_enabled(const Args& args) { return args.stats || std::holds_alternative<BenchMode>(args.mode); }

void apply_to_descriptor(const Args& args, uint8_t& present_mode, uint32_t& max_frame_latency) {
    if (args.present) {
        if (auto mode = present_mode_from(*args.present)) present_mode = *mode;
    }
    if (args.latency) max_frame_latency = std::max<uint32_t>(*args.latency, 1);
}

}  // namespace orvane
