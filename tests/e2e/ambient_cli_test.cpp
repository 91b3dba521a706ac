// Ambient play rendered headless: it repeats byte for byte, a film of it splits into parts, and the
// next scene arrives after --cycle seconds where a run without ambient play keeps the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "orvane/images/image_decode.h"
#include "support/cli_fixture.h"

namespace fs = std::filesystem;

namespace {

using AmbientCli = test_support::CliTest;

constexpr const char* kSmall = "--size 96x60 --scale 1 --fps 20";

struct Mean {
    double r = 0, g = 0, b = 0;
};

Mean mean_colour(const fs::path& png) {
    Mean m;
    auto image = orvane::decode_image_file(png);
    if (!image || image->pixels.empty()) return m;
    const size_t n = image->pixels.size() / 4;
    for (size_t i = 0; i < n; ++i) {
        m.r += image->pixels[4 * i];
        m.g += image->pixels[4 * i + 1];
        m.b += image->pixels[4 * i + 2];
    }
    m.r /= static_cast<double>(n);
    m.g /= static_cast<double>(n);
    m.b /= static_cast<double>(n);
    return m;
}

TEST_F(AmbientCli, CapturesRepeatExactly) {
    const std::string options = std::string(kSmall) + " --ambient --at 6";
    ASSERT_EQ(squelm("--capture one.png " + options).status, 0);
    ASSERT_EQ(squelm("--capture two.png " + options).status, 0);
    const std::string one = test_support::slurp(dir / "one.png");
    EXPECT_FALSE(one.empty());
    EXPECT_TRUE(one == test_support::slurp(dir / "two.png"));
    // And it does play: the same run without ambient play ends on another picture.
    ASSERT_EQ(squelm("--capture still.png " + std::string(kSmall) + " --at 6").status, 0);
    EXPECT_FALSE(one == test_support::slurp(dir / "still.png"));
}

// Mean difference per channel of two images of one size, in levels; -1 when either can't be read.
double mean_difference(const fs::path& a, const fs::path& b) {
    auto x = orvane::decode_image_file(a);
    auto y = orvane::decode_image_file(b);
    if (!x || !y || x->pixels.size() != y->pixels.size() || x->pixels.empty()) return -1;
    double sum = 0;
    for (size_t i = 0; i < x->pixels.size(); ++i) sum += std::abs(int(x->pixels[i]) - int(y->pixels[i]));
    return sum / static_cast<double>(x->pixels.size());
}

// A slice's frames start from a shorter history than the whole run's, as in any film (its first
// frame measured 0.54 levels off here, the later ones less); the hand's moves in them are the same.
TEST_F(AmbientCli, FilmSplitsIntoParts) {
    const std::string options = std::string(kSmall) + " --ambient --at 5";
    ASSERT_EQ(squelm("--record whole/ " + options).status, 0);
    ASSERT_EQ(squelm("--record part/ --slice 80:90 " + options).status, 0);
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(dir / "part")) {
        const fs::path in_whole = dir / "whole" / entry.path().filename();
        ASSERT_TRUE(fs::exists(in_whole)) << entry.path();
        const double difference = mean_difference(entry.path(), in_whole);
        EXPECT_GE(difference, 0) << entry.path().filename();
        EXPECT_LE(difference, 1.0) << entry.path().filename();
        ++compared;
    }
    EXPECT_EQ(compared, 10);
}

TEST_F(AmbientCli, NextSceneAfterTheCycle) {
    ASSERT_EQ(squelm("--capture ambient.png " + std::string(kSmall) + " --ambient --cycle 4 --at 7").status, 0);
    ASSERT_EQ(squelm("--capture still.png " + std::string(kSmall) + " --cycle 4 --at 7").status, 0);
    const Mean ambient = mean_colour(dir / "ambient.png");
    const Mean still = mean_colour(dir / "still.png");
    // Teal (green over red) after the cycle; Violet (red and blue over green) without ambient play.
    EXPECT_GT(ambient.g, ambient.r) << ambient.r << " " << ambient.g << " " << ambient.b;
    EXPECT_GT(still.r, still.g);
    EXPECT_GT(still.b, still.g);
}

}  // namespace
