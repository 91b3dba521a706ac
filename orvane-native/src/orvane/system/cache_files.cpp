// Cache files: a 32-byte header (magic, format version, size, CRC-32 of the contents) then the
// contents, written to a name unique to this writer and renamed over the final one.
#include "orvane/system/cache_files.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

namespace orvane {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'C', 'A', 'C', 'H', 'E'};
constexpr uint32_t kVersion = 1;

struct Header {
    char magic[8];
    uint32_t version;
    uint32_t checksum;  // CRC-32 of the contents
    uint64_t size;
    uint64_t reserved;
};
static_assert(sizeof(Header) == 32);

uint32_t checksum(std::span<const std::byte> bytes) {
    uLong crc = crc32_z(0L, nullptr, 0);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    return static_cast<uint32_t>(crc);
}

}  // namespace

std::optional<fs::path> cache_folder(const Environment& environment, std::string_view application) {
    // Relative values are to be ignored, as the base-directory rules say.
    if (environment.cache_home && fs::path(*environment.cache_home).is_absolute()) {
        return fs::path(*environment.cache_home) / application;
    }
    if (environment.home && !environment.home->empty()) return fs::path(*environment.home) / ".cache" / application;
    return std::nullopt;
}

std::string cache_file_name(std::string_view prefix, std::string_view inputs) {
    // FNV-1a: the same name on every build and machine for the same inputs.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : inputs) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(prefix) + "-" + hex + ".bin";
}

std::optional<std::vector<std::byte>> read_cache_file(const fs::path& path, uint64_t size) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    Header header{};
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return std::nullopt;
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kVersion || header.size != size) {
        return std::nullopt;
    }
    // The file must hold exactly the contents before they are made room for: a header that agrees
    // with the size asked says nothing of what follows it.
    const std::streamoff contents_at = file.tellg();
    file.seekg(0, std::ios::end);
    const std::streamoff file_end = file.tellg();
    if (contents_at < 0 || file_end < contents_at || static_cast<uint64_t>(file_end - contents_at) != size) {
        return std::nullopt;
    }
    file.seekg(contents_at);
    std::vector<std::byte> bytes(size);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return std::nullopt;
    // Anything past the contents means the file is not what its header says.
    if (file.peek() != std::ifstream::traits_type::eof()) return std::nullopt;
    if (checksum(bytes) != header.checksum) return std::nullopt;
    return bytes;
}

bool write_cache_file(const fs::path& path, std::span<const std::byte> bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) return false;
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.checksum = checksum(bytes);
    header.size = bytes.size();
    // Unique across processes and across machines that share the folder.
    const fs::path partial =
        path.string() + "." + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()) + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(&header), sizeof header);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) {
            fs::remove(partial, error);
            return false;
        }
    }
    fs::rename(partial, path, error);
    if (error) {
        fs::remove(partial, error);
        return false;
    }
    return true;
}

}  // namespace orvane
