// The blob scene rendered headless and compared with reference captures kept in tests/references:
// every palette of the ring, a wipe between two of them, and the front page's picture in docs/.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <sstream>
#include <string>

#include "orvane/images/image_decode.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

struct Compared {
    int status = -1;
    double mean = -1;
    int largest = -1;
    double percent = -1;
    std::string out, err;
};

using test_support::slurp;

// How the references are made: `squelm --capture tests/references/NAME.png` with these options.
constexpr const char* kCaptureOptions = "--size 96x60 --scale 1 --at 1.5 --fps 20 --reduced-motion";

// The front page's picture, docs/squelm.png, is `squelm --capture docs/squelm.png` with these options.
constexpr const char* kFrontPageOptions =
    "--size 480x300 --scale 1 --at 1.5 --fps 20 --reduced-motion --scene 3 --move 240,150,450,60 --grab 0.05";

Compared capture_and_compare(const fs::path& dir, const std::string& options, const fs::path& reference,
                             int tolerance = 8, const std::string& capture_options = kCaptureOptions) {
    const std::string command = "cd '" + dir.string() + "' && '" SQUELM_BINARY "' --capture shot.png " +
                                capture_options + " " + options + " --compare '" + reference.string() +
                                "' --tolerance " + std::to_string(tolerance) + " </dev/null >out.txt 2>err.txt";
    Compared result;
    int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = slurp(dir / "out.txt");
    result.err = slurp(dir / "err.txt");
    auto at = result.out.find("[compare] mean ");
    if (at != std::string::npos) {
        std::sscanf(result.out.c_str() + at, "[compare] mean %lf / 255, max %d, %lf%%", &result.mean, &result.largest,
                    &result.percent);
    }
    return result;
}

class SceneCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("squelm-scene-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }
    fs::path dir;
    const fs::path references = fs::path(TESTS_SOURCE_DIR) / "references";
};

// On one driver the capture is bit-exact run to run (all three figures 0); another CPU's software
// rasteriser may round some values one level apart, which the comparison forgives. Ten levels off
// in one channel of one palette colour measured at this size (with differences above one level
// counted): Cobalt's crust blue gives mean 0.045 / 255, max 3, 1.13 % of pixels; Teal's glow green
// mean 0.287 / 255, max 9, 15.6 %. The limits sit well below the smaller of the two.
constexpr int kTolerance = 1;        // levels a pixel may be off without counting
constexpr double kMeanLimit = 0.02;  // of 255, over every channel of every pixel
#ifdef SQUELM_SANITIZED
// The instrumented build computes a few CPU-side values a rounding apart from the optimized build the
// references come from, the same on every run: single pixels up to 13 levels off, mean and share of
// pixels inside their limits, which stay as they are.
constexpr int kLargestLimit = 16;
#else
constexpr int kLargestLimit = 6;
#endif
constexpr double kPercentLimit = 0.3;  // of pixels more than kTolerance off

TEST_F(SceneCli, EveryPaletteAndAWipeMatchTheirReferences) {
    struct Case {
        const char* options;
        const char* reference;
    } cases[] = {
        {"", "violet.png"},
        {"--scene 1", "teal.png"},
        {"--scene 2", "amber.png"},
        {"--scene 3", "cobalt.png"},
        {"--scene 4", "magenta.png"},
        {"--scene 5", "lime.png"},
        {"--scene 6", "crimson.png"},
        {"--scene 7", "ice.png"},
        {"--scroll -1", "gold.png"},  // the ring wraps below Violet
        {"--scroll 2.5", "amber-cobalt-wipe.png"},
    };
    for (const Case& c : cases) {
        Compared result = capture_and_compare(dir, c.options, references / c.reference, kTolerance);
        ASSERT_EQ(result.status, 0) << c.reference << "\n" << result.err;
        EXPECT_GE(result.mean, 0.0) << c.reference << "\n" << result.out;
        EXPECT_LE(result.mean, kMeanLimit) << c.reference << "\n" << result.out;
        EXPECT_LE(result.largest, kLargestLimit) << c.reference << "\n" << result.out;
        EXPECT_LE(result.percent, kPercentLimit) << c.reference << "\n" << result.out;
    }
}

TEST_F(SceneCli, TheFrontPagePictureIsWhatTheBuildDraws) {
    const fs::path picture = fs::path(TESTS_SOURCE_DIR).parent_path() / "docs" / "squelm.png";
    Compared result = capture_and_compare(dir, "", picture, kTolerance, kFrontPageOptions);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_GE(result.mean, 0.0) << result.out;
    EXPECT_LE(result.mean, kMeanLimit) << result.out;
    EXPECT_LE(result.largest, kLargestLimit) << result.out;
    EXPECT_LE(result.percent, kPercentLimit) << result.out;
}

TEST_F(SceneCli, ADifferentSceneIsFarFromTheReference) {
    // Keeps the comparison above honest: Cobalt against the Violet reference is nowhere near.
    Compared result = capture_and_compare(dir, "--scene 3", references / "violet.png");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_GT(result.mean, 2.0) << result.out;
    EXPECT_GT(result.percent, 5.0) << result.out;
}

// The mean of every channel of the pixels in [x0, x1) x [y0, y1), on the 0..255 scale.
double region_mean(const orvane::RgbaImage& image, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    double sum = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            for (int k = 0; k < 3; ++k) sum += image.pixels[(size_t{y} * image.width + x) * 4 + k];
        }
    }
    return sum / (3.0 * (x1 - x0) * (y1 - y0));
}

TEST_F(SceneCli, ARenderScaleBeyondTheDeviceIsLoweredToFit) {
    // 640 x 16 at render scale 40 asks for 25600 x 640 scene targets, wider than any device's
    // largest texture; they are lowered to fit, said once, and the picture is the same blob as at
    // render scale 1. The wide, low view keeps the fitted targets small enough to render quickly;
    // four frames a quarter second apart reach past the intro veil's fade.
    auto capture = [&](const std::string& name, const std::string& render) {
        const std::string command = "cd '" + dir.string() + "' && '" SQUELM_BINARY "' --capture " + name +
                                    " --size 640x16 --scale 1 --at 0.75 --fps 4 --reduced-motion --render " + render +
                                    " </dev/null >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << slurp(dir / "err.txt");
        return slurp(dir / "err.txt");
    };
    const std::string err = capture("fitted.png", "40");
    EXPECT_EQ(err.find("GPU error"), std::string::npos) << err;
    const std::string fit = "[orvane-native] the scene targets at render scale 40 (25600x640) are larger than this GPU "
                            "draws (";
    const size_t at = err.find(fit);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(fit, at + 1), std::string::npos) << "said once\n" << err;
    const std::string line = err.substr(at, err.find('\n', at) - at);
    EXPECT_NE(line.find(" pixels a side at most); rendering at "), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(" instead")) << line;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << "the fit and the header, nothing else\n" << err;

    EXPECT_EQ(capture("plain.png", "1").find("larger than this GPU draws"), std::string::npos);
    auto fitted = orvane::decode_image_file(dir / "fitted.png");
    auto plain = orvane::decode_image_file(dir / "plain.png");
    ASSERT_TRUE(fitted.ok() && plain.ok());
    ASSERT_EQ(fitted->width, 640u);
    ASSERT_EQ(plain->width, 640u);
    // The blob lights the middle of the view above the dark background at its ends.
    // (Here about 37 against 0.6; the plain capture's middle is about 46, sampled more coarsely.)
    const double blob = region_mean(*fitted, 316, 324, 4, 12);
    const double background = region_mean(*fitted, 0, 64, 0, 16);
    EXPECT_GT(blob, background + 15) << blob << " vs " << background;
    EXPECT_NEAR(blob, region_mean(*plain, 316, 324, 4, 12), 15);
    EXPECT_NEAR(background, region_mean(*plain, 0, 64, 0, 16), 2);
}

}  // namespace
