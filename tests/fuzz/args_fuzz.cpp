// libFuzzer entry for the command line: the input is NUL-separated pieces, the first the value of
// ORVANE_STATS (unset when empty), the rest the argument list with the program name first. Parsing
// never fails, so besides crashes and undefined behaviour this checks what must hold for any list:
// position 0 is never an option, an unknown argument changes nothing, the first occurrence decides,
// and the number parsers agree with each other. Built with -DSQUELM_FUZZ=ON and run by
// scripts/fuzz.sh args.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvane/app/args.h"
#include "nul_pieces.h"

namespace {

using orvane::Args;

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "args_fuzz: %s\n", what);
    std::abort();
}

bool same_float(double a, double b) {
    return (std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b)) ||
           (a == b && std::signbit(a) == std::signbit(b));
}

template <size_t N>
bool same_floats(const std::optional<std::array<float, N>>& a, const std::optional<std::array<float, N>>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    for (size_t i = 0; i < N; ++i) {
        if (!same_float((*a)[i], (*b)[i])) return false;
    }
    return true;
}

// Everything parse_args decides, the raw list aside.
bool same_parse(const Args& a, const Args& b) {
    if (a.mode.index() != b.mode.index()) return false;
    if (const auto* capture = std::get_if<orvane::CaptureMode>(&a.mode)) {
        const auto& other = std::get<orvane::CaptureMode>(b.mode);
        if (capture->path != other.path || !same_float(capture->at, other.at)) return false;
    }
    if (const auto* bench = std::get_if<orvane::BenchMode>(&a.mode)) {
        if (bench->frames != std::get<orvane::BenchMode>(b.mode).frames) return false;
    }
    if (const auto* record = std::get_if<orvane::RecordMode>(&a.mode)) {
        const auto& other = std::get<orvane::RecordMode>(b.mode);
        if (record->path != other.path || !same_float(record->at, other.at)) return false;
        if (record->slice.has_value() != other.slice.has_value()) return false;
        if (record->slice && (record->slice->first != other.slice->first || record->slice->end != other.slice->end)) {
            return false;
        }
        if (record->part.has_value() != other.part.has_value()) return false;
        if (record->part && (record->part->index != other.part->index || record->part->count != other.part->count)) {
            return false;
        }
    }
    // A join's parts run to the next option, so only its output follows the first occurrence.
    if (const auto* join = std::get_if<orvane::JoinMode>(&a.mode)) {
        if (join->output != std::get<orvane::JoinMode>(b.mode).output) return false;
    } else if (a.usage_error != b.usage_error) {
        return false;
    }
    return a.compare == b.compare && a.json == b.json && a.present == b.present && a.latency == b.latency &&
           same_float(a.fps, b.fps) && same_float(a.tolerance, b.tolerance) && same_floats(a.move, b.move) &&
           same_floats(a.pointer, b.pointer) && same_floats(std::optional(a.size), std::optional(b.size)) &&
           same_float(a.scale, b.scale) && a.warmup == b.warmup && a.fullscreen == b.fullscreen && a.orbit == b.orbit &&
           a.reduced_motion == b.reduced_motion && a.stats == b.stats && a.press == b.press && a.ambient == b.ambient &&
           a.root == b.root && a.window_id == b.window_id && a.exit_on_input == b.exit_on_input &&
           a.scale_given == b.scale_given;
}

// Every option the framework and the application read.
constexpr std::string_view kOptions[] = {"--capture", "--at",        "--bench",      "--frames",
                                         "--warmup",  "--fps",       "--size",       "--scale",
                                         "--move",    "--pointer",   "--orbit",      "--press",
                                         "--compare", "--tolerance", "--json",       "--stats",
                                         "--latency", "--present",   "--fullscreen", "--reduced-motion",
                                         "--scene",   "--scroll",    "--grab",       "--render",
                                         "--record",  "--slice",     "--part",       "--join",
                                         "--ambient", "--root",      "--window-id",  "--exit-on-input",
                                         "--cycle",   "--help",      "--version"};

bool is_option(std::string_view text) {
    for (std::string_view option : kOptions) {
        if (text == option) return true;
    }
    return false;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The number parsers on one argument: f32 and f64 accept the same texts, f32 rounds the same value,
// letter case and a leading '+' change nothing, and unsigned texts read the same as floats.
void check_numbers(std::string_view text) {
    const std::optional<double> wide = orvane::parse_f64(text);
    const std::optional<float> narrow = orvane::parse_f32(text);
    require(wide.has_value() == narrow.has_value(), "parse_f32 and parse_f64 accept different texts");
    if (wide) {
        require(std::isnan(*wide) == std::isnan(*narrow), "parse_f32 and parse_f64 disagree on nan");
        require(std::signbit(*wide) == std::signbit(*narrow), "parse_f32 and parse_f64 disagree on the sign");
        if (std::isinf(*wide)) require(std::isinf(*narrow), "parse_f64 overflows but parse_f32 doesn't");
        if (std::isfinite(*wide) && std::fabs(*wide) <= FLT_MAX) {
            const float rounded = static_cast<float>(*wide);
            require(std::isfinite(*narrow) && *narrow >= std::nextafter(rounded, -INFINITY) &&
                        *narrow <= std::nextafter(rounded, INFINITY),
                    "parse_f32 is more than one step from parse_f64");
        }
    }
    const std::optional<double> upper = orvane::parse_f64(ascii_upper(text));
    require(upper.has_value() == wide.has_value() && (!wide || same_float(*upper, *wide)),
            "letter case changes a float");
    if (text.empty() || (text.front() != '+' && text.front() != '-')) {
        const std::optional<double> plus = orvane::parse_f64("+" + std::string(text));
        require(plus.has_value() == wide.has_value() && (!wide || same_float(*plus, *wide)),
                "a leading '+' changes a float");
    }

    const std::optional<uint64_t> u64 = orvane::parse_u64(text);
    const std::optional<uint32_t> u32 = orvane::parse_u32(text);
    require(u32.has_value() == (u64.has_value() && *u64 <= UINT32_MAX), "parse_u32 isn't parse_u64 within 32 bits");
    if (u32) require(*u32 == *u64, "parse_u32 and parse_u64 read different values");
    if (u64) {
        require(wide.has_value() && *wide == static_cast<double>(*u64),
                "an unsigned text reads differently as a float");
        require(orvane::parse_u64(std::to_string(*u64)) == u64, "an unsigned value doesn't survive printing");
    }

    for (char separator : {'x', ','}) {
        const std::optional<std::array<float, 2>> pair = orvane::parse_pair(text, separator);
        const size_t at = text.find(separator);
        if (at == std::string_view::npos) {
            require(!pair, "a pair without its separator parses");
            continue;
        }
        const std::optional<float> first = orvane::parse_f32(text.substr(0, at));
        const std::optional<float> second = orvane::parse_f32(text.substr(at + 1));
        require(pair.has_value() == (first && second), "a pair isn't its two halves");
        if (pair) require(same_float((*pair)[0], *first) && same_float((*pair)[1], *second), "a pair's values");
    }
    size_t commas = 0;
    for (char c : text) commas += c == ',';
    if (orvane::parse_quad(text)) require(commas == 3, "a list of four parses with another number of commas");

    const std::optional<uint8_t> present = orvane::present_mode_from(text);
    if (present) require(*present <= 2, "a present mode out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> pieces = nul_pieces(data, size);
    const std::string env = pieces.front();
    const char* stats_env = env.empty() ? nullptr : env.c_str();
    std::vector<std::string> argv(pieces.begin() + 1, pieces.end());
    if (argv.empty()) argv.emplace_back("squelm");

    const Args args = orvane::parse_args(argv, stats_env);
    require(args.raw == argv, "the raw list isn't the argument list");
    require(orvane::is_headless(args) == !std::holds_alternative<orvane::WindowedMode>(args.mode),
            "headless disagrees with the mode");
    if (orvane::has_flag(args.raw, "--capture") && !orvane::value_of(args.raw, "--capture")) {
        // A trailing --capture has no path: never capture mode with an empty one.
        require(!std::holds_alternative<orvane::CaptureMode>(args.mode), "capture mode without a path");
    }
    if (const auto* capture = std::get_if<orvane::CaptureMode>(&args.mode)) {
        require(orvane::value_of(args.raw, "--capture") == std::string_view(capture->path), "the capture path");
    }

    // Position 0 is the program's name, whatever it says.
    std::vector<std::string> renamed = argv;
    renamed.front() = "--capture";
    require(same_parse(orvane::parse_args(renamed, stats_env), args), "the program name was taken for an option");

    // An unknown argument right after the name changes nothing.
    std::vector<std::string> with_unknown = argv;
    with_unknown.insert(with_unknown.begin() + 1, "--no-such-option");
    require(same_parse(orvane::parse_args(with_unknown, stats_env), args), "an unknown argument changed the result");

    // The first occurrence decides: the list repeated after itself reads the same, unless its last
    // argument is an option that the repetition would hand a value.
    if (!is_option(argv.back())) {
        std::vector<std::string> twice = argv;
        twice.insert(twice.end(), argv.begin() + 1, argv.end());
        require(same_parse(orvane::parse_args(twice, stats_env), args), "a later occurrence changed the result");
    }

    uint8_t present_mode = 7;
    uint32_t latency = 0;
    orvane::apply_to_descriptor(args, present_mode, latency);
    if (args.latency) require(latency >= 1 && latency == std::max<uint32_t>(*args.latency, 1), "the latency");
    require(present_mode == 7 || present_mode <= 2, "the present mode");
    if (stats_env != nullptr) (void)orvane::stats_env_enabled(stats_env);

    for (const std::string& argument : argv) check_numbers(argument);
    return 0;
}
