// Files kept between runs in the user's cache folder: results that are slow to make and always the
// same for the same inputs. Best effort throughout: a cache that can't be read or written is made
// again and never stops the program. Each file carries a header with its size and a checksum, so a
// truncated or damaged one reads as absent; files are written under a temporary name and renamed,
// so processes side by side never read half a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/system/environment.h"

namespace orvane {

// $XDG_CACHE_HOME/<application> when that is an absolute path, else $HOME/.cache/<application>;
// none when neither is set. The folder is not created here.
std::optional<std::filesystem::path> cache_folder(const Environment& environment, std::string_view application);

// A file name for what `inputs` describe: the prefix and a hash of the inputs, so a change to any
// input names another file.
std::string cache_file_name(std::string_view prefix, std::string_view inputs);

// The file's contents when it is whole and holds exactly `size` bytes; none otherwise.
std::optional<std::vector<std::byte>> read_cache_file(const std::filesystem::path& path, uint64_t size);

// Writes the file (creating its folder); false when it could not be written, which callers ignore.
bool write_cache_file(const std::filesystem::path& path, std::span<const std::byte> bytes);

}  // namespace orvane
