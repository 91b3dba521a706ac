// Files built into the executable from assets/: a static table sorted by path, read-only for the
// program's lifetime. No file-system access happens at run time.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace orvane {

struct AssetEntry {
    const char* path;
    const unsigned char* begin;
    const unsigned char* end;
};

extern const AssetEntry kAssetTable[];
extern const std::size_t kAssetCount;

// Finds an asset by path, leading slashes ignored. A path that is not embedded is a build error
// and stops the program.
std::span<const std::byte> asset(std::string_view path);

// As `asset`, but reports absence as an empty span instead of stopping (for tests and probes).
std::span<const std::byte> find_asset(std::string_view path, bool* found);

}  // namespace orvane

namespace orvane {

// WGSL sources from shaders/, by file name ("upscale.wgsl"); a missing name stops the program.
extern const AssetEntry kShaderTable[];
extern const std::size_t kShaderCount;
std::string_view shader_source(std::string_view name);

}  // namespace orvane
