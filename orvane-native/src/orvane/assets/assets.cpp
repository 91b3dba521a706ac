// Lookup in the embedded asset table: a bisection over the build's byte-wise sorted paths.
#include "orvane/assets/assets.h"

#include <algorithm>
#include <string>

#include "orvane/core/fatal.h"

namespace orvane {

// Leading slashes are dropped before the search, so "/img/a.png" and "img/a.png" find the same
// entry; `found` is written on both paths.
std::span<const std::byte> find_asset(std::string_view path, bool* found) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    const AssetEntry* first = kAssetTable;
    const AssetEntry* last = kAssetTable + kAssetCount;
    // string_view compares byte-wise (char_traits<char>::compare is memcmp-based).
    const AssetEntry* it = std::lower_bound(
        first, last, path, [](const AssetEntry& e, std::string_view p) { return std::string_view(e.path) < p; });
    // lower_bound only gives the first entry not below the path, which may be a neighbour:
    // searching "a/a" among "a/b" lands on "a/b", so equality decides.
    if (it != last && std::string_view(it->path) == path) {
        *found = true;
        return {reinterpret_cast<const std::byte*>(it->begin), static_cast<std::size_t>(it->end - it->begin)};
    }
    *found = false;
    return {};
}

std::span<const std::byte> asset(std::string_view path) {
    bool found = false;
    auto bytes = find_asset(path, &found);
    if (!found) {
        while (!path.empty() && path.front() == '/') path.remove_prefix(1);
        // The slashes are stripped again here because find_asset trimmed only its own copy; the
        // message then names "img/x.png" for "/img/x.png".
        fatal("the asset " + std::string(path) + " isn't embedded: is it in assets/?");
    }
    return bytes;
}

}  // namespace orvane

namespace orvane {

// The same bisection over the shader table, but with no slash stripping: the name must match a
// file name exactly.
std::string_view shader_source(std::string_view name) {
    const AssetEntry* first = kShaderTable;
    const AssetEntry* last = kShaderTable + kShaderCount;
    const AssetEntry* it = std::lower_bound(
        first, last, name, [](const AssetEntry& e, std::string_view n) { return std::string_view(e.path) < n; });
    if (it == last || std::string_view(it->path) != name) {
        fatal("the shader " + std::string(name) + " isn't embedded: is it in shaders/?");
    }
    return {reinterpret_cast<const char*>(it->begin), static_cast<size_t>(it->end - it->begin)};
}

}  // namespace orvane
