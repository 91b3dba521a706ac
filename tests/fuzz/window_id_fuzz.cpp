// libFuzzer entry for window ids as screen-saver daemons pass them: any text is an id from 1 to
// 2^32 - 1 or none, the same as a plain reading of its digits would give, and an id printed in
// decimal or hex reads back as itself. Built with -DSQUELM_FUZZ=ON and run by scripts/fuzz.sh
// window_id.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/output/window_id.h"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "window_id_fuzz: %s\n", what);
    std::abort();
}

// The same rule written plainly: "0x"/"0X" then hex digits, else decimal digits; 1 .. 2^32 - 1.
std::optional<uint64_t> reference(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    unsigned __int128 value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (value > 0xffffffffu) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<uint64_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<uint64_t> id = orvane::parse_window_id(text);
    require(id == reference(text), "the id differs from a plain reading of its digits");
    if (!id) return 0;
    require(*id >= 1 && *id <= 0xffffffffu, "an id outside 1 .. 2^32 - 1");
    char printed[32];
    for (const char* format : {"%llu", "0x%llx", "0X%llX", "0x%016llx"}) {
        std::snprintf(printed, sizeof printed, format, static_cast<unsigned long long>(*id));
        require(orvane::parse_window_id(printed) == id, "a printed id doesn't read back");
    }
    return 0;
}
