// Number syntax and argument lookup for every option, and the strict frame ranges.
#include "orvane/app/arg_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace orvane {

namespace {

// Only the ASCII digits count, so the answer never depends on the locale.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The four-iterator std::equal also requires equal lengths, so "info" never matches "inf"; only A
// to Z are folded, so bytes outside ASCII must match exactly.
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
    // The scan mirrors the literal's three parts. For "123.4e5", the integer part gives 0.1234 x
    // 10^3, the exponent adds 5, and the result is 8. For "0.0045", the first non-zero digit sits
    // at fraction place 2, so the result is -2 (0.45 x 10^-2).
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
    // Only a non-zero integer digit ties the exponent to the integer part's length; leading zeros
    // ("007") are counted and then cancelled by the subtraction above.
    if (found) exponent += integer_digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // A first significant digit at fraction place k means 0.d x 10^-k. For ".05", k is 1,
        // giving 0.5 x 10^-1.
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
        // Capping before each multiply keeps written * 10 + 9 far inside long long, whatever the
        // number of exponent digits.
        for (; i < text.size() && is_digit(text[i]); ++i) written = std::min(kCap, written * 10 + (text[i] - '0'));
        exponent += negative ? -written : written;
    }
    return exponent;
}

template <typename F>
std::optional<F> parse_float(std::string_view text) {
    // The sign is taken off first, so infinity, NaN and digits all share it, and the rest only
    // ever sees an unsigned body.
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
    // std::copysign carries the sign onto the NaN's sign bit, so "-nan" reads as a negative NaN.
    if (equals_ignoring_ascii_case(text, "nan")) return std::copysign(std::numeric_limits<F>::quiet_NaN(), sign);
    // This rejects an empty body (a lone "-"), a second sign, leading spaces and a bare exponent
    // such as "e5" before from_chars can see them.
    if (text.empty() || !(is_digit(text.front()) || text.front() == '.')) return std::nullopt;

    F value{};
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // Any trailing character makes the whole text invalid, so "1.5x" and "2 " are none rather than
    // 1.5 and 2.
    if (stop != end) return std::nullopt;
    // On a range error from_chars leaves `value` as it was, so the result is chosen here. For a
    // float, "1e39" has exponent 40 and reads as infinity, while "1e-50" has exponent -49 and
    // reads as 0.
    if (error == std::errc::result_out_of_range) {
        value = decimal_exponent(text) > 0 ? std::numeric_limits<F>::infinity() : F(0);
    } else if (error != std::errc{}) {
        return std::nullopt;
    }
    // The sign is applied last, so "-0" and "-1e-50" both read as negative zero.
    return sign * value;
}

template <typename U>
std::optional<U> parse_unsigned(std::string_view text) {
    // A "+" is stripped here. A "-" fails the digit check below, so "-1" is none rather than a
    // wrapped value.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || !is_digit(text.front())) return std::nullopt;
    U value{};
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    // A value too wide for U gives result_out_of_range, so "4294967296" is none for uint32_t.
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

}  // namespace

// ---- numbers ---------------------------------------------------------------------------------------

std::optional<float> parse_f32(std::string_view text) { return parse_float<float>(text); }
std::optional<double> parse_f64(std::string_view text) { return parse_float<double>(text); }
std::optional<uint32_t> parse_u32(std::string_view text) { return parse_unsigned<uint32_t>(text); }
std::optional<uint64_t> parse_u64(std::string_view text) { return parse_unsigned<uint64_t>(text); }

// Both halves must parse: "800x" fails on its empty second half, and "x600" on its empty first
// half.
std::optional<std::array<float, 2>> parse_pair(std::string_view text, char separator) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    auto first = parse_f32(text.substr(0, at));
    auto second = parse_f32(text.substr(at + 1));
    if (!first || !second) return std::nullopt;
    return std::array<float, 2>{*first, *second};
}

// Each pass parses up to the next comma; on the last pass substr(0, npos) takes the rest.
std::optional<std::array<float, 4>> parse_quad(std::string_view text) {
    std::array<float, 4> values{};
    size_t count = 0;
    while (true) {
        const size_t comma = text.find(',');
        // The count is checked before parsing, so "1,2,3,4," and "1,2,3,4,5" both fail at the
        // fifth element, even when that element is empty.
        if (count == values.size()) return std::nullopt;  // a fifth element
        auto value = parse_f32(text.substr(0, comma));
        if (!value) return std::nullopt;
        values[count++] = *value;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // Fewer than four fails too: "1,2,3" stops with count 3.
    if (count != values.size()) return std::nullopt;
    return values;
}

// The bounds are strict on the low side and inclusive on the high side: with largest 10, "0:10"
// passes, while "5:5", "6:5" and "0:11" are none.
std::optional<NumberRange> parse_range(std::string_view text, char separator, uint64_t largest) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    auto low = parse_u64(text.substr(0, at));
    auto high = parse_u64(text.substr(at + 1));
    if (!low || !high || *low >= *high || *high > largest) return std::nullopt;
    return NumberRange{.low = *low, .high = *high};
}

// ---- argument lookup -------------------------------------------------------------------------------

bool has_flag(ArgList args, std::string_view option) {
    // The size check guards args.begin() + 1 on an empty list. Starting at position 1 keeps a
    // program whose name equals an option from matching.
    return args.size() > 1 && std::find(args.begin() + 1, args.end(), option) != args.end();
}

// The next word is returned even when it is itself an option, so "--json --stats" gives "--stats"
// as the json value.
std::optional<std::string_view> value_of(ArgList args, std::string_view option) {
    if (args.size() < 2) return std::nullopt;
    auto it = std::find(args.begin() + 1, args.end(), option);
    if (it == args.end() || it + 1 == args.end()) return std::nullopt;
    return std::string_view(*(it + 1));
}

namespace {

// The parser's own optional type is returned, so an absent option and an unparsable value both
// come back as none.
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
// The lambda binds the separator, so parse_pair fits the one-argument shape parsed_option calls.
std::optional<std::array<float, 2>> pair_option(ArgList args, std::string_view option, char separator) {
    return parsed_option(args, option, [separator](std::string_view v) { return parse_pair(v, separator); });
}
std::optional<std::array<float, 4>> quad_option(ArgList args, std::string_view option) {
    return parsed_option(args, option, parse_quad);
}

}  // namespace orvane
