// Window ids as screen-saver daemons pass them: "0x" and hex digits (as the settings dialog passes
// its preview window), or decimal digits. Plain text in, a number out; no X connection needed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

// None for anything else: empty, signs, spaces, other characters, 0, or more than 32 bits (X ids
// are 29-bit values).
std::optional<uint64_t> parse_window_id(std::string_view text);

}  // namespace orvane
