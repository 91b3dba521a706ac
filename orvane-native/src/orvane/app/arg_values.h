// The values an option's argument may hold and how they are found on the command line: number
// syntax, argument lookup, frame ranges. Plain functions of the argument list; the option tables
// (options.h) and the parsed `Args` (args.h) read with them. Views point into the argument list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane {

// ---- numbers ---------------------------------------------------------------------------------------
// Floats: optional sign, then decimal digits with an optional fraction and exponent ("1.", ".5", "2e-3"),
// or inf / infinity / nan in any letter case. No spaces, no hex. A magnitude beyond the type's range
// reads as ±infinity, one below its smallest subnormal as ±0, the way strtod-style parsers round.
std::optional<float> parse_f32(std::string_view text);
std::optional<double> parse_f64(std::string_view text);
// Unsigned: an optional "+", then decimal digits only, and the value must fit the width.
std::optional<uint32_t> parse_u32(std::string_view text);
std::optional<uint64_t> parse_u64(std::string_view text);

// Two floats joined by `separator`, split at its first occurrence ("800x600x4" fails: "600x4" is no float).
std::optional<std::array<float, 2>> parse_pair(std::string_view text, char separator);
// Exactly four floats joined by ",".
std::optional<std::array<float, 4>> parse_quad(std::string_view text);

// ---- argument lookup -------------------------------------------------------------------------------
// `args` is the whole command line; position 0 (the program name) is never taken for an option.
using ArgList = std::span<const std::string>;

bool has_flag(ArgList args, std::string_view option);
// The argument after the first one equal to `option`; none when the option is absent or last.
std::optional<std::string_view> value_of(ArgList args, std::string_view option);

std::optional<float> f32_option(ArgList args, std::string_view option);
std::optional<double> f64_option(ArgList args, std::string_view option);
std::optional<uint32_t> u32_option(ArgList args, std::string_view option);
std::optional<uint64_t> u64_option(ArgList args, std::string_view option);
std::optional<std::array<float, 2>> pair_option(ArgList args, std::string_view option, char separator);
std::optional<std::array<float, 4>> quad_option(ArgList args, std::string_view option);

// ---- frame ranges ------------------------------------------------------------------------------------
// Frames A to B - 1 of a run (A < B), numbered as in the whole run.
struct FrameSlice {
    uint64_t first = 0;
    uint64_t end = 0;
};
// Part `index` (from 0) of `count` equal parts of a run.
struct FramePart {
    uint32_t index = 0;
    uint32_t count = 1;
};
// "A<separator>B", two unsigned numbers (as parse_u64 reads them) with A < B <= `largest`; anything
// else is none. A slice is "A:B" of 64-bit numbers, a part "K/N" of 32-bit ones.
struct NumberRange {
    uint64_t low = 0;
    uint64_t high = 0;
};
std::optional<NumberRange> parse_range(std::string_view text, char separator, uint64_t largest);

}  // namespace orvane
