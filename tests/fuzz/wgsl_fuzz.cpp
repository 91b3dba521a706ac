// libFuzzer entry for the WGSL front end: any bytes must reflect or fail as a value, never crash,
// hang or overflow the stack, and the bindings that reflect are sorted and free of repeats. Built with
// -DSQUELM_FUZZ=ON and run by scripts/fuzz.sh wgsl (with tests/fuzz/wgsl.dict).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvane/wgsl/reflect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    // Layouts reflect or fail as values too; only their not crashing is checked.
    (void)orvane::wgsl::struct_layouts(source);
    (void)orvane::wgsl::uniform_layouts(source);
    const orvane::Result<std::vector<orvane::wgsl::BindingUse>> uses = orvane::wgsl::used_bindings(source);
    if (!uses.ok()) {
        if (uses.error().empty()) __builtin_trap();
        return 0;
    }
    if (std::adjacent_find(uses->begin(), uses->end(), [](const auto& a, const auto& b) { return !(a < b); }) !=
        uses->end()) {
        __builtin_trap();
    }
    return 0;
}
