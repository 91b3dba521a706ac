// The noise volumes kept between runs: the first run writes them to the cache folder, later runs
// read them and draw the same picture of the blob byte for byte; a damaged file is generated again,
// replaced, and changes nothing; a cache folder that can't be written changes nothing but the speed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "orvane/images/image_decode.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

using test_support::slurp;

// Late enough that the blob, which the volumes shape, fills the middle of the view: a volume read
// into the wrong place changes those pixels.
const std::string kView = "--size 96x60 --scale 1 --at 2 --fps 4 --reduced-motion";

// The mean of the three channels over the middle and over the left edge of a picture.
std::pair<double, double> middle_and_edge(const fs::path& picture) {
    const orvane::Result<orvane::RgbaImage> image = orvane::decode_image_file(picture);
    if (!image.ok()) return {0, 0};
    auto mean = [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
        double sum = 0;
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = x0; x < x1; ++x) {
                for (int k = 0; k < 3; ++k) sum += image->pixels[(size_t{y} * image->width + x) * 4 + k];
            }
        }
        return sum / (3.0 * (x1 - x0) * (y1 - y0));
    };
    return {mean(40, 56, 22, 38), mean(0, 8, 0, 60)};
}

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
                                    SQUELM_BINARY "' --capture " + name + " " + kView +
                                    " </dev/null >/dev/null 2>err.txt";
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
    const auto [middle, edge] = middle_and_edge(dir / "first.png");
    ASSERT_GT(middle, edge + 20) << "the blob shows in the middle";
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
