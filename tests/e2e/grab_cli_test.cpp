// Grabbing the blob through the program, headless: `--grab` presses while `--move` carries the
// pointer from the blob's middle up and to the right. Once a pick has found the blob, the press
// grabs it and the pointer pulls a strand out of it; before any pick has settled the same press
// scrolls. Pick results arrive at a fixed frame, so a grab run repeats byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "orvane/images/image_decode.h"
#include "support/cli_fixture.h"

namespace {

using test_support::Outcome;
using test_support::slurp;

// 30 frames at 20 fps; the pointer goes from (80, 50), on the blob, to (150, 20), past its edge.
// Frame 0 renders the blob, frame 1 picks it, and a pick settles at the very next frame, so the
// press of `--grab 0.05` at frame 2 is the first that can grab.
constexpr const char* kRun = "--size 160x100 --scale 1 --at 1.5 --fps 20 --move 80,50,150,20";

// Where the strand lies between the grabbed point (about (82, 49)) and the pointer: the plain run
// shows only the background's haze there.
struct Box {
    uint32_t x0, x1, y0, y1;
};
constexpr Box kStrand{112, 144, 20, 36};
// The left edge, far from the blob: only a scroll (the wipe to the next scene) changes it.
constexpr Box kLeftEdge{0, 24, 0, 100};

// The mean of every colour channel in the box, on the 0..255 scale.
double mean(const orvane::RgbaImage& image, Box box) {
    double sum = 0;
    for (uint32_t y = box.y0; y < box.y1; ++y) {
        for (uint32_t x = box.x0; x < box.x1; ++x) {
            for (int k = 0; k < 3; ++k) sum += image.pixels[(size_t{y} * image.width + x) * 4 + k];
        }
    }
    return sum / (3.0 * (box.x1 - box.x0) * (box.y1 - box.y0));
}

// The largest difference of one colour channel between the two images inside the box.
int largest_difference(const orvane::RgbaImage& a, const orvane::RgbaImage& b, Box box) {
    int largest = 0;
    for (uint32_t y = box.y0; y < box.y1; ++y) {
        for (uint32_t x = box.x0; x < box.x1; ++x) {
            for (int k = 0; k < 3; ++k) {
                const size_t i = (size_t{y} * a.width + x) * 4 + k;
                largest = std::max(largest, std::abs(a.pixels[i] - b.pixels[i]));
            }
        }
    }
    return largest;
}

class GrabCli : public test_support::CliTest {
protected:
    orvane::RgbaImage capture(const std::string& name, const std::string& options) {
        const Outcome run = squelm("--capture " + name + " " + kRun + " " + options);
        EXPECT_EQ(run.status, 0) << options << "\n" << run.err;
        EXPECT_EQ(run.err.find("GPU error"), std::string::npos) << options << "\n" << run.err;
        auto image = orvane::decode_image_file(dir / name);
        EXPECT_TRUE(image.ok()) << name << ": " << (image.ok() ? "" : image.error());
        if (!image.ok() || image->width != 160 || image->height != 100) {
            ADD_FAILURE() << name << " is not a 160 x 100 capture";
            return {.width = 160, .height = 100, .pixels = std::vector<uint8_t>(160 * 100 * 4)};
        }
        return std::move(image).value();
    }
};

TEST_F(GrabCli, APressOnTheBlobPullsAStrandTowardThePointerTheSameEveryRun) {
    const orvane::RgbaImage plain = capture("plain.png", "");
    const orvane::RgbaImage grabbed = capture("grab.png", "--grab 0.05");

    // Measured: about 84 without the grab (the haze under the overlay's contact link, which
    // stands in this box), about 155 with the lit strand.
    EXPECT_LT(mean(plain, kStrand), 100) << "no strand without a press";
    EXPECT_GT(mean(grabbed, kStrand), mean(plain, kStrand) + 60) << "the strand reaches toward the pointer";
    // The press grabbed rather than scrolled: the scene far from the blob is the same one.
    EXPECT_LE(largest_difference(plain, grabbed, kLeftEdge), 2);

    capture("again.png", "--grab 0.05");
    const std::string first = slurp(dir / "grab.png");
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == slurp(dir / "again.png")) << "two runs of the same grab differ";
}

TEST_F(GrabCli, APressBeforeAnyPickHasSettledScrollsInstead) {
    // At the first frame nothing has been rendered or picked: the press begins a scroll drag,
    // and the pointer's climb of 30 pixels drags the ring toward the next scene, "Teal".
    const orvane::RgbaImage plain = capture("plain.png", "");
    const orvane::RgbaImage early = capture("early.png", "--grab 0");
    EXPECT_LT(mean(early, kStrand), 100) << "no strand without a grab";
    // Measured: 14 levels at most, as the wipe brings in the next scene's background.
    EXPECT_GT(largest_difference(plain, early, kLeftEdge), 6) << "the scroll drag moved the ring";
}

}  // namespace
