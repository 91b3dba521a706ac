// Binding use: resolves each function's free names against the module scope (a resource variable
// is a use, a function is a call edge) and walks the call graph from every entry point. The walk
// keeps its own stack and a visited mark, so recursive calls (invalid WGSL) neither loop nor
// recurse. Layouts: each type as written is read again into a small tree, and structures and
// aliases are resolved by name, each structure once, with a guard against declarations that name
// themselves and a cap on how deeply they may refer to one another.
#include "orvane/wgsl/reflect.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "orvane/wgsl/lexer.h"
#include "orvane/wgsl/parser.h"

namespace orvane::wgsl {

// Parses the source and returns every (group, binding) pair reachable from any entry point, sorted
// and without repeats; a parse error is passed on unchanged.
Result<std::vector<BindingUse>> used_bindings(std::string_view source) {
    Result<Module> parsed = parse(source);
    if (!parsed) return fail(parsed.error());
    const Module& module = *parsed;

    // Module-scope names are unique in valid WGSL; on a clash the first declaration wins.
    std::unordered_map<std::string_view, BindingUse> resources;
    // Only a var carrying both @group and @binding counts as a resource, so a var missing either
    // attribute is never reported, even when used.
    for (const GlobalDecl& global : module.globals) {
        if (global.kind == DeclKind::Var && global.group && global.binding) {
            resources.try_emplace(global.name, BindingUse{*global.group, *global.binding});
        }
    }
    std::unordered_map<std::string_view, size_t> functions;
    // As with resources, the first function declared under a name is the one a call reaches.
    for (size_t i = 0; i < module.functions.size(); ++i) functions.try_emplace(module.functions[i].name, i);

    std::vector<BindingUse> uses;
    // A function is marked visited when pushed rather than when popped, so each index enters the
    // stack at most once and a cycle of calls ends the walk.
    std::vector<bool> visited(module.functions.size(), false);
    std::vector<size_t> stack;
    for (size_t i = 0; i < module.functions.size(); ++i) {
        // Functions without a stage are seeds only through a call from an entry point, so helpers
        // nobody calls add nothing.
        if (module.functions[i].stage != Stage::None && !visited[i]) {
            visited[i] = true;
            stack.push_back(i);
        }
    }
    while (!stack.empty()) {
        const FunctionDecl& function = module.functions[stack.back()];
        stack.pop_back();
        // Locals and parameters are already removed from free_names, so a free name here is
        // module-scope or built-in; built-ins match neither map and are skipped.
        for (std::string_view name : function.free_names) {
            // A name found as a resource is not also looked up as a function.
            if (auto resource = resources.find(name); resource != resources.end()) {
                // Uses are collected with repeats; two entry points reading the same buffer push
                // it twice until the sort and unique below.
                uses.push_back(resource->second);
            } else if (auto callee = functions.find(name); callee != functions.end() && !visited[callee->second]) {
                visited[callee->second] = true;
                stack.push_back(callee->second);
            }
        }
    }
    // std::unique only removes adjacent duplicates, so the sort must come first.
    std::sort(uses.begin(), uses.end());
    uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
    return uses;
}

namespace {

// Rounds up to a multiple of align; align 16 and value 20 give (20 + 15) / 16 * 16 = 32. An align
// of 0 leaves the value as it is.
uint32_t round_up(uint32_t align, uint32_t value) { return align == 0 ? value : (value + align - 1) / align * align; }

// A type as written: its name and template arguments (types, or an integer literal as `count`).
struct TypeNode {
    std::string_view name;
    std::optional<uint32_t> count;
    std::vector<TypeNode> arguments;
};

class LayoutResolver {
public:
    // Only structures and aliases can name a type, and the first declaration of a name is kept.
    explicit LayoutResolver(const Module& module) {
        for (const GlobalDecl& global : module.globals) {
            if (global.kind == DeclKind::Struct || global.kind == DeclKind::Alias) named_.try_emplace(global.name, &global);
        }
    }

    // Tokenizes the written type again and reads exactly one type from it; tokens left over before
    // End, as in "f32 f32", make it unreadable.
    Result<Layout> of_type(std::string_view text) {
        Result<std::vector<Token>> tokens = tokenize(text);
        if (!tokens) return fail(tokens.error());
        size_t pos = 0;
        std::optional<TypeNode> node = read(*tokens, pos);
        if (!node || (*tokens)[pos].kind != TokenKind::End) return fail("the type '" + std::string(text) + "' can't be read");
        return of_node(*node);
    }

    // A structure's layout, with its members' when `members` is given.
    Result<Layout> of_struct(const GlobalDecl& declaration, std::vector<MemberLayout>* members) {
        // The cache is skipped when members are wanted, because the member list has to be filled
        // by walking the declaration.
        if (members == nullptr) {
            if (auto known = known_.find(declaration.name); known != known_.end()) return known->second;
        }
        // A name already on the stack means a cycle: with struct A { b: B } and struct B { a: A },
        // laying out A reaches A again while A and B are both on the stack.
        if (std::find(resolving_.begin(), resolving_.end(), declaration.name) != resolving_.end()) {
            return fail("the structure " + std::string(declaration.name) + " contains itself");
        }
        if (resolving_.size() >= kMaxNesting) return fail("the structures nest too deeply");
        resolving_.push_back(declaration.name);
        // An empty structure comes out with align 1 and size 0.
        Layout whole{.align = 1, .size = 0};
        uint32_t end = 0;
        for (const StructMember& member : declaration.members) {
            Result<Layout> layout = of_type(member.type);
            if (!layout) {
                // Every early return pops its own name so resolving_ stays balanced for the next
                // call on the same resolver.
                resolving_.pop_back();
                return fail(std::string(declaration.name) + "." + std::string(member.name) + ": " + layout.error());
            }
            const uint32_t align = member.align.value_or(layout->align);
            const uint32_t size = member.size.value_or(layout->size);
            // For { a: f32, b: vec3<f32> }, a takes offset 0 and ends at 4; b has align 16, so
            // offset 16, end 28; the whole gets align 16 and size 32.
            const uint32_t offset = round_up(align, end);
            // offset < end catches a round_up that wrapped past 32 bits; the 64-bit sum keeps the
            // member end, plus the alignment seen so far, inside 32 bits.
            if (offset < end || uint64_t{offset} + size + whole.align > UINT32_MAX) {
                resolving_.pop_back();
                return fail("the structure " + std::string(declaration.name) + " is larger than 4 GiB");
            }
            if (members != nullptr) {
                members->push_back({.name = std::string(member.name),
                                    .type = std::string(member.type),
                                    .offset = offset,
                                    .size = size});
            }
            // end is the unpadded end of the last member; padding is added only once, after the
            // loop.
            end = offset + size;
            whole.align = std::max(whole.align, align);
        }
        resolving_.pop_back();
        // The size is rounded to the largest member alignment so an array of this structure keeps
        // every element aligned.
        whole.size = round_up(whole.align, end);
        // insert_or_assign because a call with members may lay out a structure already in the
        // cache.
        known_.insert_or_assign(declaration.name, whole);
        return whole;
    }

private:
    // Reads one type or integer literal and any template list after it. An End token matches no
    // branch, so running out of tokens always returns nullopt, and depth bounds the recursion.
    static std::optional<TypeNode> read(const std::vector<Token>& tokens, size_t& pos, size_t depth = 0) {
        if (depth > kMaxNesting) return std::nullopt;
        TypeNode node;
        if (tokens[pos].kind == TokenKind::Int) {
            node.count = integer_literal_value(tokens[pos].text);
            if (!node.count) return std::nullopt;
            ++pos;
            return node;
        }
        if (tokens[pos].kind != TokenKind::Ident) return std::nullopt;
        node.name = tokens[pos++].text;
        if (tokens[pos].kind != TokenKind::TemplateStart) return node;
        ++pos;
        while (tokens[pos].kind != TokenKind::TemplateEnd) {
            std::optional<TypeNode> argument = read(tokens, pos, depth + 1);
            if (!argument) return std::nullopt;
            node.arguments.push_back(std::move(*argument));
            // A comma may also stand just before the closing '>', so a trailing comma is accepted.
            if (tokens[pos].kind == TokenKind::Punct && tokens[pos].text == ",") {
                ++pos;
            } else if (tokens[pos].kind != TokenKind::TemplateEnd) {
                return std::nullopt;
            }
        }
        ++pos;
        return node;
    }

    // Only the 32-bit scalars and f16 have a layout here; bool and any other name fail.
    static Result<Layout> scalar(std::string_view name) {
        if (name == "f32" || name == "i32" || name == "u32") return Layout{.align = 4, .size = 4};
        if (name == "f16") return Layout{.align = 2, .size = 2};
        return fail("'" + std::string(name) + "' is not a scalar with a fixed size");
    }

    // An unknown suffix gives an empty name, which scalar then refuses.
    static std::string_view suffix_scalar(char suffix) {
        switch (suffix) {
            case 'f': return "f32";
            case 'i': return "i32";
            case 'u': return "u32";
            case 'h': return "f16";
            default: return "";
        }
    }

    // vec2 aligns to twice the component and vec3 and vec4 to four times it: vec3<f32> has align
    // 16 and size 12, vec2<f16> align 4 and size 4.
    static Layout vector(uint32_t n, Layout component) {
        const uint32_t s = component.size;
        return {.align = (n == 2 ? 2 : 4) * s, .size = n * s};
    }

    // Each column is padded to its alignment: mat3x3<f32> has columns of size 12 and align 16, so
    // the size is 3 × 16 = 48.
    static Layout matrix(uint32_t columns, uint32_t rows, Layout component) {
        const Layout column = vector(rows, component);
        return {.align = column.align, .size = columns * round_up(column.align, column.size)};
    }

    Result<Layout> of_node(const TypeNode& node) {
        const std::string_view name = node.name;
        const size_t arguments = node.arguments.size();
        // An integer literal or an empty name stands where a type is needed, for example as an
        // array's element.
        if (node.count || name.empty()) return fail("a number where a type belongs");
        auto argument = [&](size_t i) -> Result<Layout> { return of_node(node.arguments[i]); };

        // vec2<T>, vec3f, ...
        if (name.size() >= 4 && name.starts_with("vec") && name[3] >= '2' && name[3] <= '4') {
            const uint32_t n = static_cast<uint32_t>(name[3] - '0');
            // vecN takes one template argument, and vecN with a letter suffix takes none; other
            // shapes fall through to the later checks.
            if (name.size() == 4 && arguments == 1) {
                Result<Layout> component = argument(0);
                if (!component) return component;
                return vector(n, *component);
            }
            if (name.size() == 5 && arguments == 0) {
                Result<Layout> component = scalar(suffix_scalar(name[4]));
                if (!component) return component;
                return vector(n, *component);
            }
        }
        // mat4x4<T>, mat3x2f, ...
        if (name.size() >= 6 && name.starts_with("mat") && name[3] >= '2' && name[3] <= '4' && name[4] == 'x' &&
            name[5] >= '2' && name[5] <= '4') {
            const uint32_t columns = static_cast<uint32_t>(name[3] - '0');
            const uint32_t rows = static_cast<uint32_t>(name[5] - '0');
            if (name.size() == 6 && arguments == 1) {
                Result<Layout> component = argument(0);
                if (!component) return component;
                return matrix(columns, rows, *component);
            }
            // The shorthand matrix names exist only for f32 and f16 components.
            if (name.size() == 7 && arguments == 0 && (name[6] == 'f' || name[6] == 'h')) {
                Result<Layout> component = scalar(suffix_scalar(name[6]));
                if (!component) return component;
                return matrix(columns, rows, *component);
            }
        }
        if (name == "array") {
            // A runtime-sized array, or a count given by a name instead of an integer literal, has
            // no layout here.
            if (arguments != 2 || !node.arguments[1].count) {
                return fail("an array without a literal element count has no fixed size");
            }
            Result<Layout> element = argument(0);
            if (!element) return element;
            // The product is taken in 64 bits, so array<vec3<f32>, 4> gives 4 × 16 = 64 bytes
            // without risk of wrapping.
            const uint64_t size = uint64_t{*node.arguments[1].count} * round_up(element->align, element->size);
            if (size > UINT32_MAX) return fail("an array larger than 4 GiB");
            return Layout{.align = element->align, .size = static_cast<uint32_t>(size)};
        }
        // atomic<T> is laid out exactly as T.
        if (name == "atomic" && arguments == 1) return argument(0);
        if (arguments == 0) {
            if (auto found = named_.find(name); found != named_.end()) {
                // Structures go through of_struct and its cache; aliases are read again from their
                // written type on every use.
                if (found->second->kind == DeclKind::Struct) return of_struct(*found->second, nullptr);
                // Aliases share resolving_ with structures, so a cycle running through both kinds
                // is also caught.
                if (std::find(resolving_.begin(), resolving_.end(), name) != resolving_.end()) {
                    return fail("the alias " + std::string(name) + " names itself");
                }
                if (resolving_.size() >= kMaxNesting) return fail("the aliases nest too deeply");
                resolving_.push_back(name);
                Result<Layout> aliased = of_type(found->second->type);
                resolving_.pop_back();
                return aliased;
            }
            return scalar(name);
        }
        // Any other name with template arguments, such as ptr<...>, is refused.
        return fail("'" + std::string(name) + "' has no fixed size");
    }

    std::unordered_map<std::string_view, const GlobalDecl*> named_;
    std::unordered_map<std::string_view, Layout> known_;  // structures already laid out
    std::vector<std::string_view> resolving_;              // structures and aliases being resolved, outermost first
};

}  // namespace

// A fresh resolver is built for each call, so its cache lives only for this one type.
Result<Layout> type_layout(std::string_view source, std::string_view type) {
    Result<Module> parsed = parse(source);
    if (!parsed) return fail(parsed.error());
    return LayoutResolver(*parsed).of_type(type);
}

// One entry per structure, in source order; a failing structure records its error and does not
// stop the rest, and the shared resolver reuses layouts of structures already done.
Result<std::vector<StructLayout>> struct_layouts(std::string_view source) {
    Result<Module> parsed = parse(source);
    if (!parsed) return fail(parsed.error());
    LayoutResolver resolver(*parsed);
    std::vector<StructLayout> layouts;
    for (const GlobalDecl& global : parsed->globals) {
        if (global.kind != DeclKind::Struct) continue;
        StructLayout layout{.name = std::string(global.name)};
        Result<Layout> whole = resolver.of_struct(global, &layout.members);
        if (whole) {
            layout.layout = *whole;
        } else {
            // of_struct may have pushed some members before failing, so the partial list is
            // dropped.
            layout.members.clear();
            layout.error = whole.error();
        }
        layouts.push_back(std::move(layout));
    }
    return layouts;
}

// Unlike struct_layouts, the first uniform whose type can't be laid out fails the whole call.
Result<std::vector<UniformLayout>> uniform_layouts(std::string_view source) {
    Result<Module> parsed = parse(source);
    if (!parsed) return fail(parsed.error());
    LayoutResolver resolver(*parsed);
    std::vector<UniformLayout> layouts;
    for (const GlobalDecl& global : parsed->globals) {
        if (global.kind != DeclKind::Var || global.address_space != "uniform") continue;
        Result<Layout> layout = resolver.of_type(global.type);
        if (!layout) return fail(std::string(global.name) + ": " + layout.error());
        // A uniform without @group or @binding is reported with 0 in its place.
        layouts.push_back({.name = std::string(global.name),
                           .group = global.group.value_or(0),
                           .binding = global.binding.value_or(0),
                           .type = std::string(global.type),
                           .layout = *layout});
    }
    return layouts;
}

}  // namespace orvane::wgsl
