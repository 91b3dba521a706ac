// The program itself, run headless as a user would: capture, compare and their failures.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "support/cli_fixture.h"
#include "orvane/images/image_decode.h"
#include "orvane/images/png_writer.h"

namespace fs = std::filesystem;

namespace {

using test_support::Outcome;
using test_support::slurp;

class CaptureCli : public test_support::CliTest {
protected:
    // An ImageMagick error metric over RGB (MAE: mean, PAE: peak absolute), on the 0..255 scale.
    double magick_metric(const std::string& metric, const fs::path& a, const fs::path& b) {
        std::string command = "compare -metric " + metric + " -alpha off '" + a.string() + "' '" + b.string() +
                              "' null: 2>'" + (dir / "mae.txt").string() + "'";
        std::system(command.c_str());
        std::string text = slurp(dir / "mae.txt");
        auto open = text.find('(');
        EXPECT_NE(open, std::string::npos) << text;
        return std::stod(text.substr(open + 1)) * 255.0;
    }
};

std::string header(const char* mode, const std::string& size, const std::string& scale, const std::string& render,
                   int frames) {
    return std::string("[orvane-native] ") + mode + " " + size + " at " + scale + "x (" + render + "), " +
           std::to_string(frames) + " frames at 60 fps on ";
}

TEST_F(CaptureCli, CaptureWritesAnRgbaPngAndReportsIt) {
    Outcome run = squelm("--capture out/a.png --size 320x200 --scale 1 --at 0.1 --no-such-option");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "[capture] out/a.png\n");
    EXPECT_EQ(run.err.rfind(header("capture", "320x200", "1", "320x200", 6), 0), 0u) << run.err;
    EXPECT_NE(run.err.find(" (Vulkan), Bgra8Unorm\n"), std::string::npos) << run.err;

    auto image = orvane::decode_image_file(dir / "out/a.png");
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ(image->width, 320u);
    EXPECT_EQ(image->height, 200u);
    for (size_t i = 0; i < image->pixels.size(); i += 4) {
        ASSERT_EQ(image->pixels[i + 3], 255);
    }
    // An independent decoder accepts it.
    EXPECT_EQ(std::system(("identify '" + (dir / "out/a.png").string() + "' >/dev/null 2>&1").c_str()), 0);
}

TEST_F(CaptureCli, FrameCountAndScaleInTheHeader) {
    Outcome zero = squelm("--capture z.png --size 100x50 --scale 3 --at 0");
    ASSERT_EQ(zero.status, 0) << zero.err;
    // The scale is capped at 2; a zero-length capture still renders one frame.
    EXPECT_EQ(zero.err.rfind(header("capture", "100x50", "2", "200x100", 1), 0), 0u) << zero.err;

    // Capture wins over bench, and a bad --size keeps the default size.
    Outcome both = squelm("--bench 3 --capture c.png --size 800 --scale 0.125 --at 0.02");
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.err.rfind(header("capture", "1440x900", "0.125", "180x113", 1), 0), 0u) << both.err;
}

TEST_F(CaptureCli, CompareAgainstItselfAndAgainstAnotherImage) {
    ASSERT_EQ(squelm("--capture a.png --size 320x200 --scale 1 --at 0.1").status, 0);
    Outcome same = squelm("--capture shots/b.png --size 320x200 --scale 1 --at 0.1 --compare a.png");
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "[capture] shots/b.png\n[compare] mean 0.000 / 255, max 0, 0.000% of pixels differ by more "
                        "than 2 | diff: shots/b.diff.png\n");
    EXPECT_TRUE(fs::exists(dir / "shots/b.diff.png"));

    // A noisy reference of the same size: ImageMagick's mean and peak absolute errors agree with ours.
    std::mt19937 random(7);
    auto noise = [&](uint32_t w, uint32_t h) {
        std::vector<uint8_t> pixels(size_t{w} * h * 4);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(random() % 64);
        return pixels;
    };
    ASSERT_TRUE(orvane::write_png(dir / "same.png", 320, 200, noise(320, 200)).ok());
    Outcome same_size = squelm("--capture c.png --size 320x200 --scale 1 --at 0.1 --compare same.png --tolerance 40");
    ASSERT_EQ(same_size.status, 0) << same_size.err;
    double mean = 0, percent = 0;
    int largest = 0;
    ASSERT_EQ(std::sscanf(same_size.out.c_str(), "[capture] c.png\n[compare] mean %lf / 255, max %d, %lf%%", &mean,
                          &largest, &percent),
              3)
        << same_size.out;
    EXPECT_NEAR(mean, magick_metric("MAE", dir / "c.png", dir / "same.png"), 0.0015);
    EXPECT_NEAR(largest, magick_metric("PAE", dir / "c.png", dir / "same.png"), 0.5);
    EXPECT_GT(percent, 0.0);
    EXPECT_LE(percent, 100.0);
    EXPECT_NE(same_size.out.find("differ by more than 40 | diff: c.diff.png\n"), std::string::npos) << same_size.out;

    // A reference of another size is resized with a triangle filter, as ImageMagick's Triangle does.
    ASSERT_TRUE(orvane::write_png(dir / "small.png", 160, 90, noise(160, 90)).ok());
    Outcome other = squelm("--capture c.png --size 320x200 --scale 1 --at 0.1 --compare small.png");
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_NE(other.err.find("[compare] the reference is (160, 90), the capture 320x200: resizing the reference\n"),
              std::string::npos)
        << other.err;
    ASSERT_EQ(
        std::system(
            ("cd '" + dir.string() + "' && convert small.png -filter Triangle -resize 320x200! resized.png").c_str()),
        0);
    ASSERT_EQ(std::sscanf(other.out.c_str(), "[capture] c.png\n[compare] mean %lf", &mean), 1) << other.out;
    // ImageMagick's 16-bit intermediate lands within a level of ours.
    EXPECT_NEAR(mean, magick_metric("MAE", dir / "c.png", dir / "resized.png"), 1.0) << other.out;
}

TEST_F(CaptureCli, FailuresExitWithOne) {
    // A missing reference: the capture is written, then the compare fails.
    Outcome missing = squelm("--capture a.png --size 64x64 --scale 1 --at 0 --compare nowhere.png");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "[capture] a.png\n");
    EXPECT_NE(missing.err.find("[compare] nowhere.png doesn't open\n"), std::string::npos) << missing.err;
    EXPECT_TRUE(fs::exists(dir / "a.png"));

    // A reference that claims to be enormous is refused without trying to hold it.
    std::ofstream(dir / "huge.png", std::ios::binary)
        .write("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x06\0\0\0", 29);
    Outcome huge = squelm("--capture b.png --size 64x64 --scale 1 --at 0 --compare huge.png");
    EXPECT_EQ(huge.status, 1);
    EXPECT_NE(huge.err.find("[compare] huge.png doesn't open\n"), std::string::npos) << huge.err;

    // A size beyond what the device can draw is refused up front, not captured as zeros.
    Outcome huge_size = squelm("--size 20000x20000 --scale 1 --capture big.png --at 0");
    EXPECT_EQ(huge_size.status, 1);
    EXPECT_NE(huge_size.err.find("[orvane-native] the render size 20000x20000 is larger than this GPU draws ("),
              std::string::npos)
        << huge_size.err;
    EXPECT_FALSE(fs::exists(dir / "big.png"));

    // A capture path under a regular file can't be created.
    std::ofstream(dir / "file") << "x";
    Outcome unwritable = squelm("--capture file/a.png --size 64x64 --scale 1 --at 0");
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.out, "");
    EXPECT_NE(unwritable.err.find("[orvane-native] the capture didn't save: "), std::string::npos) << unwritable.err;
}

TEST_F(CaptureCli, NoGpuIsReportedAndExitsWithOne) {
    Outcome run = squelm("--capture a.png --size 64x64 --scale 1 --at 0", "WGPU_BACKEND=metal");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("[orvane-native] no GPU: ", 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(dir / "a.png"));
}

}  // namespace
