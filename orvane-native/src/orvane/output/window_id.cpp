// Parsing a window id: hex with "0x" or "0X", else decimal.
#include "orvane/output/window_id.h"

namespace orvane {

// Hex ids need more than the prefix: "0x" alone stays decimal and then fails on the 'x'.
std::optional<uint64_t> parse_window_id(std::string_view text) {
    uint64_t base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint64_t>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<uint64_t>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<uint64_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * base + digit;
        // Checking after every digit keeps `value` at or below 2^32 - 1 before the next multiply,
        // so even base 16 stays far below uint64_t overflow.
        if (value > 0xffffffffull) return std::nullopt;
    }
    // Zero is refused in either base, so "0" and "0x0" both give none.
    if (value == 0) return std::nullopt;
    return value;
}

}  // namespace orvane
