// Cache files: where they live, a round trip, and every damaged or foreign file read as absent
// rather than as wrong contents; a folder that can't be written costs only the write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "orvane/system/cache_files.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Per the rows, an absolute cache_home gets the program name appended ("/var/cache/me" gives
// "/var/cache/me/squelm"). A relative, empty or unset one falls back to home plus ".cache/squelm".
// An empty or unset home with no usable cache_home gives no folder.
TEST(CacheFiles, TheFolderFollowsTheBaseDirectoryRules) {
    const struct {
        std::optional<std::string> cache_home, home;
        std::optional<std::string> folder;
    } cases[] = {
        {"/var/cache/me", "/home/me", "/var/cache/me/squelm"},
        {"relative/cache", "/home/me", "/home/me/.cache/squelm"},  // relative values are ignored
        {"", "/home/me", "/home/me/.cache/squelm"},
        {std::nullopt, "/home/me", "/home/me/.cache/squelm"},
        {std::nullopt, "", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Environment environment;
        environment.cache_home = c.cache_home;
        environment.home = c.home;
        const std::optional<fs::path> folder = cache_folder(environment, "squelm");
        // The path becomes an optional string so that a missing folder compares equal to nullopt,
        // and a failure prints both inputs, with "(unset)" for an unset one.
        EXPECT_EQ(folder ? std::optional(folder->string()) : std::nullopt, c.folder)
            << c.cache_home.value_or("(unset)") << " " << c.home.value_or("(unset)");
    }
}

// Only sameness is checked: the same pair gives the same name, and changing either argument
// changes it, whatever form the name takes.
TEST(CacheFiles, NamesDifferWithTheirInputs) {
    EXPECT_EQ(cache_file_name("noise", "a"), cache_file_name("noise", "a"));
    EXPECT_NE(cache_file_name("noise", "a"), cache_file_name("noise", "b"));
    EXPECT_NE(cache_file_name("noise", "a"), cache_file_name("other", "a"));
}

class CacheFilesOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent test processes out of each other's folder. Removing it
        // first clears anything left by an earlier run with the same id.
        folder = fs::temp_directory_path() / ("orvane-cache-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        // Byte i holds (i*7+3) mod 256: byte 0 is 3, byte 1 is 10, byte 40 is 283 mod 256 = 27.
        // The contents vary, so a flipped or shifted byte changes them.
        for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<std::byte>(i * 7 + 3);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    // 1000 bytes, the size every damage case below asks for except the mismatch and overflow rows.
    std::vector<std::byte> contents = std::vector<std::byte>(1000);
};

TEST_F(CacheFilesOnDisk, WhatIsWrittenReadsBackAndLeavesNoPartialFile) {
    // "deeper" does not exist yet, so the write must create missing parent folders itself.
    const fs::path path = folder / "deeper" / "blob.bin";
    ASSERT_TRUE(write_cache_file(path, contents));
    EXPECT_EQ(read_cache_file(path, contents.size()), contents);
    size_t files = 0;
    // Exactly one entry in the folder means the write left no temporary file beside the final one.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(path.parent_path())) ++files;
    EXPECT_EQ(files, 1u);
    EXPECT_FALSE(read_cache_file(folder / "missing.bin", contents.size()));
}

TEST_F(CacheFilesOnDisk, DamagedOrForeignFilesReadAsAbsent) {
    const fs::path path = folder / "blob.bin";
    const struct {
        const char* what;
        std::function<void(std::vector<char>&)> damage;
        size_t asked;
    } cases[] = {
        {"another size asked", [](std::vector<char>&) {}, 999},
        {"truncated", [](std::vector<char>& file) { file.pop_back(); }, 1000},
        {"header only", [](std::vector<char>& file) { file.resize(32); }, 1000},
        {"empty", [](std::vector<char>& file) { file.clear(); }, 1000},
        {"a byte flipped", [](std::vector<char>& file) { file[500] ^= 1; }, 1000},
        {"bytes appended", [](std::vector<char>& file) { file.push_back(0); }, 1000},
        {"another magic", [](std::vector<char>& file) { file[0] = 'X'; }, 1000},
        {"another version", [](std::vector<char>& file) { file[8] = 9; }, 1000},
        // Asked for at a size no file holds, with a header that claims it: absent, nothing allocated.
        {"a size past memory", [](std::vector<char>& file) { std::fill_n(file.begin() + 16, 8, '\xff'); }, SIZE_MAX},
    };
    // Each case starts from a freshly written, valid file, so damage from the previous row never
    // carries over.
    for (const auto& c : cases) {
        ASSERT_TRUE(write_cache_file(path, contents));
        std::vector<char> file;
        {
            std::ifstream in(path, std::ios::binary);
            // The inner braces close the input stream before the same path is truncated and
            // rewritten below.
            file.assign(std::istreambuf_iterator<char>(in), {});
        }
        // By the rows, byte 0 is in a magic, byte 8 is a version, bytes 16 to 23 hold a size, and
        // the first 32 bytes are the header.
        c.damage(file);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(file.data(), static_cast<std::streamsize>(file.size()));
        }
        // Every row must read as absent; the 999 row shows the asked size must equal the stored
        // one exactly.
        EXPECT_FALSE(read_cache_file(path, c.asked)) << c.what;
    }
}

TEST_F(CacheFilesOnDisk, AnUnwritableFolderOnlyFailsTheWrite) {
    // A file where the folder should be: nothing can be created under it, even as root.
    fs::create_directories(folder);
    // The temporary stream writes "x" and closes at the end of the statement, leaving a plain file
    // in the way.
    std::ofstream(folder / "in-the-way") << "x";
    EXPECT_FALSE(write_cache_file(folder / "in-the-way" / "blob.bin", contents));
    // After the failed write the read also reports absent rather than throwing.
    EXPECT_FALSE(read_cache_file(folder / "in-the-way" / "blob.bin", contents.size()));
}

}  // namespace
}  // namespace orvane
