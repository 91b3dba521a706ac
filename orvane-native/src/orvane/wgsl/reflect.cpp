// Resolves each function's free names against the module scope (a resource variable is a use,
// a function is a call edge) and walks the call graph from every entry point. The walk keeps its
// own stack and a visited mark, so recursive calls (invalid WGSL) neither loop nor recurse.
#include "orvane/wgsl/reflect.h"

#include <algorithm>
#include <unordered_map>

#include "orvane/wgsl/parser.h"

namespace orvane::wgsl {

Result<std::vector<BindingUse>> used_bindings(std::string_view source) {
    Result<Module> parsed = parse(source);
    if (!parsed) return fail(parsed.error());
    const Module& module = *parsed;

    // Module-scope names are unique in valid WGSL; on a clash the first declaration wins.
    std::unordered_map<std::string_view, BindingUse> resources;
    for (const GlobalDecl& global : module.globals) {
        if (global.kind == DeclKind::Var && global.group && global.binding) {
            resources.try_emplace(global.name, BindingUse{*global.group, *global.binding});
        }
    }
    std::unordered_map<std::string_view, size_t> functions;
    for (size_t i = 0; i < module.functions.size(); ++i) functions.try_emplace(module.functions[i].name, i);

    std::vector<BindingUse> uses;
    std::vector<bool> visited(module.functions.size(), false);
    std::vector<size_t> stack;
    for (size_t i = 0; i < module.functions.size(); ++i) {
        if (module.functions[i].stage != Stage::None && !visited[i]) {
            visited[i] = true;
            stack.push_back(i);
        }
    }
    while (!stack.empty()) {
        const FunctionDecl& function = module.functions[stack.back()];
        stack.pop_back();
        for (std::string_view name : function.free_names) {
            if (auto resource = resources.find(name); resource != resources.end()) {
                uses.push_back(resource->second);
            } else if (auto callee = functions.find(name); callee != functions.end() && !visited[callee->second]) {
                visited[callee->second] = true;
                stack.push_back(callee->second);
            }
        }
    }
    std::sort(uses.begin(), uses.end());
    uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
    return uses;
}

}  // namespace orvane::wgsl
