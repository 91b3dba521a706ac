// libFuzzer entry for cache files as a later run finds them (truncated, damaged, of another
// version or size, or someone else's file): any bytes read as exactly the contents a whole file
// holds, or as absent; and any contents written read back whole. The file is a memfd read through
// /proc, so fuzzing writes nothing to disk but the round trip's small files. Built with
// -DSQUELM_FUZZ=ON and run by scripts/fuzz.sh cache_header.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "orvane/system/cache_files.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kHeader = 32;

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "cache_header_fuzz: %s\n", what);
    std::abort();
}

// One memfd for the whole run, rewritten for each input.
struct Memfd {
    int fd = memfd_create("cache_header_fuzz", MFD_CLOEXEC);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
};
const Memfd& memfd() {
    static const Memfd file;
    require(file.fd >= 0, "memfd_create failed");
    return file;
}

const fs::path& scratch_folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "cache_header_fuzz-XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(scratch_folder(), ignored);
        });
        return fs::path(pattern);
    }();
    return folder;
}

void set_file(const uint8_t* data, size_t size) {
    const int fd = memfd().fd;
    require(ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size), "the memfd write");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_file(data, size);
    // The size a whole file of this length holds, and a few the caller might expect instead.
    const uint64_t whole = size >= kHeader ? size - kHeader : 0;
    for (const uint64_t expected : {whole, whole + 1, whole - (whole > 0), uint64_t{0}, ~uint64_t{0}}) {
        const auto contents = orvane::read_cache_file(memfd().path, expected);
        if (!contents) continue;
        require(size == kHeader + expected && contents->size() == expected, "contents of another size than asked");
        require(expected == 0 || std::memcmp(contents->data(), data + kHeader, expected) == 0,
                "contents that aren't the file's");
    }

    const fs::path path = scratch_folder() / "round-trip.bin";
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    require(orvane::write_cache_file(path, {bytes, size}), "a cache file wasn't written");
    const auto back = orvane::read_cache_file(path, size);
    require(back && back->size() == size && (size == 0 || std::memcmp(back->data(), data, size) == 0),
            "written contents don't read back");
    return 0;
}
