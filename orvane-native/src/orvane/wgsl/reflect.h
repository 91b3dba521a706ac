// Binding reflection: which (group, binding) resources a WGSL module's entry points really use,
// found from the source alone, the way the GPU compiler derives an automatic pipeline layout.
// Does not validate types or binding kinds; a module the parser rejects yields an error.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "orvane/core/result.h"

namespace orvane::wgsl {

struct BindingUse {
    uint32_t group = 0;
    uint32_t binding = 0;

    auto operator<=>(const BindingUse&) const = default;
};

// The resource variables (global vars with @group and @binding) that any @vertex, @fragment or
// @compute entry point uses, directly or through the functions it calls, at any call depth.
// Sorted by group then binding, each once.
Result<std::vector<BindingUse>> used_bindings(std::string_view source);

}  // namespace orvane::wgsl
