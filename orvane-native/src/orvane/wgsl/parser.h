// A recursive-descent parser for whole WGSL modules that checks the syntax and keeps only what
// reflection needs: the module-scope declarations with their types as written (and a structure's
// members), and, per function, its stage and the names its body refers to that no local
// declaration explains. Type checking is left to the GPU compiler. Names and types are views into
// the source, valid as long as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "orvane/core/result.h"

namespace orvane::wgsl {

// Deeper nesting of statements or expressions is refused, so no input can exhaust the stack.
constexpr size_t kMaxNesting = 256;

enum class Stage : uint8_t { None, Vertex, Fragment, Compute };

enum class DeclKind : uint8_t { Var, Const, Override, Alias, Struct, ConstAssert };

// One member of a structure: its type as written ("vec4<f32>", "array<Row, 4>") and the
// @align(n) and @size(n) attributes that override the layout rules.
struct StructMember {
    std::string_view name;
    std::string_view type;
    std::optional<uint32_t> align;
    std::optional<uint32_t> size;
};

struct GlobalDecl {
    DeclKind kind = DeclKind::Var;
    std::string_view name;            // empty for const_assert
    std::optional<uint32_t> group;    // @group(n) of a var
    std::optional<uint32_t> binding;  // @binding(n) of a var
    std::string_view address_space;   // of a var: "uniform", "storage", ...; empty without a template list
    std::string_view type;            // as written; empty when left to the initializer or for a struct
    std::vector<StructMember> members;  // of a struct, in declaration order
};

struct FunctionDecl {
    std::string_view name;
    Stage stage = Stage::None;
    // Names the body uses (read, written, called or constructed) that none of its parameters or
    // locals in scope at that point explains: module-scope declarations and built-ins. Struct member
    // names after '.' are not uses. Sorted, without repeats.
    std::vector<std::string_view> free_names;
};

struct Module {
    std::vector<GlobalDecl> globals;  // module-scope declarations other than functions, in source order
    std::vector<FunctionDecl> functions;
};

// Parses a whole module. A syntax error comes back as "line:column: what was expected (found ...)".
Result<Module> parse(std::string_view source);

}  // namespace orvane::wgsl
