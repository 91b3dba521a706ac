// The noise volumes kept between runs: the first run writes them to the cache folder, later runs
// read them and draw the same picture byte for byte; a damaged file is generated again, replaced,
// and changes nothing either; a cache folder that can't be written changes nothing but the speed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace fs = std::filesystem;

namespace {

using test_support::slurp;

class NoiseCacheCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("squelm-noise-cache-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }

    // A capture with XDG_CACHE_HOME at `cache_home`; the picture's bytes, or "" when it failed.
    std::string capture(const fs::path& cache_home, const std::string& name) {
        const std::string command = "cd '" + dir.string() + "' && XDG_CACHE_HOME='" + cache_home.string() + "' '" +
                                    SQUELM_BINARY "' --capture " + name +
                                    " --size 96x60 --scale 1 --at 0.1 --fps 20 </dev/null >/dev/null 2>err.txt";
        const int raw = std::system(command.c_str());
        if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
            ADD_FAILURE() << command << "\n" << slurp(dir / "err.txt");
            return "";
        }
        return slurp(dir / name);
    }

    std::vector<fs::path> cache_files(const fs::path& cache_home) {
        std::vector<fs::path> files;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(cache_home / "squelm", ignored)) files.push_back(entry.path());
        return files;
    }

    fs::path dir;
};

TEST_F(NoiseCacheCli, LaterRunsReadTheVolumesAndDrawTheSamePicture) {
    const fs::path cache_home = dir / "cache";
    const std::string generated = capture(cache_home, "first.png");
    ASSERT_FALSE(generated.empty());
    const std::vector<fs::path> files = cache_files(cache_home);
    ASSERT_EQ(files.size(), 1u) << "one file and no partial one left behind";
    const std::string kept = slurp(files[0]);
    // 128^3 texels of 4 + 2 bytes after a 32-byte header.
    EXPECT_EQ(kept.size(), 32u + 128u * 128u * 128u * 6u);

    EXPECT_EQ(capture(cache_home, "second.png"), generated) << "read from the cache";

    // One texel flipped: the checksum refuses the file, the volumes are generated again and the
    // file is written whole once more.
    {
        std::fstream file(files[0], std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096);
        file.put('\x5a');
    }
    EXPECT_EQ(capture(cache_home, "third.png"), generated) << "after a damaged file";
    EXPECT_EQ(slurp(files[0]), kept);
}

TEST_F(NoiseCacheCli, AFolderThatCantBeWrittenChangesNothingButTheSpeed) {
    const fs::path blocked = dir / "blocked";
    std::ofstream(blocked) << "a file where the cache folder would be";
    const std::string first = capture(blocked, "first.png");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(capture(dir / "cache", "second.png"), first);
}

}  // namespace
