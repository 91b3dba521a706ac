// Number formatting for report lines through std::to_chars, so the locale never changes a digit.
#include "orvane/core/format.h"

#include <array>
#include <charconv>
#include <cmath>

namespace orvane {

namespace {

// Fixed format without a precision gives the shortest digits that read back to the same value,
// with no exponent. For example, 1e20 gives "100000000000000000000". The 400-character buffer
// holds the longest double written out this way.
template <typename F>
std::string shortest(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::array<char, 400> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (ec != std::errc{}) return "NaN";
    return std::string(buffer.data(), end);
}

}  // namespace

std::string format_shortest(double value) { return shortest(value); }
std::string format_shortest(float value) { return shortest(value); }

// Non-finite values give the same words as format_shortest, and a failed conversion also gives
// "NaN".
std::string format_fixed(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::array<char, 400> buffer{};
    auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    if (ec != std::errc{}) return "NaN";
    return std::string(buffer.data(), end);
}

}  // namespace orvane
