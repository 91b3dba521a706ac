// Reflection from the source alone: which (group, binding) resources a WGSL module's entry points
// really use, the way the GPU compiler derives an automatic pipeline layout, and the memory layout
// of its structures and uniform variables under WGSL's alignment and size rules, for checking the
// C++ twins of uniform blocks. Does not validate types or binding kinds; a module the parser
// rejects yields an error.
#pragma once

#include <cstdint>
#include <string>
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

// Where a value of a type lies in memory, in bytes.
struct Layout {
    uint32_t align = 0;
    uint32_t size = 0;

    bool operator==(const Layout&) const = default;
};

struct MemberLayout {
    std::string name;
    std::string type;  // as written
    uint32_t offset = 0;
    uint32_t size = 0;

    bool operator==(const MemberLayout&) const = default;
};

struct StructLayout {
    std::string name;
    Layout layout;
    std::vector<MemberLayout> members;  // in declaration order
    // Why the structure has no layout (a member of a type that is not host-shareable, such as bool);
    // empty when it has one. Such a structure can't be a uniform, yet the module may use it.
    std::string error;
};

// A uniform variable (var<uniform>) with the layout of its type.
struct UniformLayout {
    std::string name;
    uint32_t group = 0;
    uint32_t binding = 0;
    std::string type;  // as written
    Layout layout;
};

// The layout of a type as WGSL writes it: scalars (f32, i32, u32, f16), vectors and matrices in
// both spellings ("vec3<f32>", "vec3f", "mat4x4<f32>", "mat4x4f"), atomics, fixed-size arrays with a
// literal count, and the module's structures and aliases by name. A type whose size is not fixed
// by the source (a runtime-sized array, a count given by a constant, bool, a texture) is an error.
Result<Layout> type_layout(std::string_view source, std::string_view type);

// Every structure of the module with each member's offset and size, in source order; a structure
// without a layout is listed with its error.
Result<std::vector<StructLayout>> struct_layouts(std::string_view source);

// Every uniform variable of the module, in source order.
Result<std::vector<UniformLayout>> uniform_layouts(std::string_view source);

}  // namespace orvane::wgsl
