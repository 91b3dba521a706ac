// Films without the GPU: which film a record path names, frame-number patterns, the progress
// text, and the video writer fed synthetic frames (odd sides, partial files, abort).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "orvane/images/image_decode.h"
#include "orvane/headless/progress.h"
#include "orvane/film/record.h"
#include "support/process.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Each case gives a path and what plan_film must make of it: a video format taken from the
// extension in any case, a PNG sequence, or an error. The directory flag makes "out/existing",
// which has no extension or slash, plan as a sequence.
TEST(FilmPlan, PathsNameAVideoOrANumberedSequence) {
    struct Case {
        const char* path;
        bool directory;
        const char* kind;         // "webm", "mp4", "mkv", "png", or "error"
        const char* first_frame;  // the folder-relative name of frame 7 for a sequence
    };
    // Width rules as the cases show: a zero-led width from 01 to 020 is accepted, so "%010d" pads
    // 7 to ten digits. Rejected are a zero width, a width without a leading zero, width 21, any
    // other conversion, two patterns, an escaped "%%", a trailing '%', a pattern on a video name
    // and a lone PNG name.
    const Case cases[] = {
        {"out/a.webm", false, "webm", ""},
        {"A.WEBM", false, "webm", ""},
        {"film.mp4", false, "mp4", ""},
        {"dir.d/film.MkV", false, "mkv", ""},
        {"100%.webm", false, "error", ""},  // a '%' is a pattern wherever it is in the name
        {"out/seq/", false, "png", "frame-00007.png"},
        {"out/existing", true, "png", "frame-00007.png"},
        {"out/%d.webm.d/", false, "png", "frame-00007.png"},  // a folder's name is only a name
        {"out/frame-%05d.png", false, "png", "frame-00007.png"},
        {"f%d.png", false, "png", "f7.png"},
        {"f%010d_x.PNG", false, "png", "f0000000007_x.PNG"},
        {"f%01d.png", false, "png", "f7.png"},
        {"f%0d.png", false, "error", ""},
        {"f%5d.png", false, "error", ""},
        {"f%021d.png", false, "error", ""},
        {"f%s.png", false, "error", ""},
        {"f%n.png", false, "error", ""},
        {"f%d%d.png", false, "error", ""},
        {"f%%d.png", false, "error", ""},
        {"f%", false, "error", ""},
        {"f%d.webm", false, "error", ""},
        {"frame.png", false, "error", ""},
        {"film.avi", false, "error", ""},
        {"film", false, "error", ""},
        {"", false, "error", ""},
    };
    for (const Case& c : cases) {
        Result<FilmPlan> plan = plan_film(c.path, c.directory);
        const std::string kind = c.kind;
        // Error cases only check that planning fails; the message is not compared.
        if (kind == "error") {
            EXPECT_FALSE(plan.ok()) << c.path;
            continue;
        }
        ASSERT_TRUE(plan.ok()) << c.path << ": " << plan.error();
        // A sequence is checked through the name its pattern gives frame 7, which tests the parsed
        // prefix, width and suffix at once: "f%010d_x.PNG" keeps "f" and "_x.PNG" around
        // 0000000007.
        if (kind == "png") {
            const auto* sequence = std::get_if<SequencePlan>(&*plan);
            ASSERT_NE(sequence, nullptr) << c.path;
            EXPECT_EQ(sequence->pattern.name(7), c.first_frame) << c.path;
            continue;
        }
        const auto* video = std::get_if<VideoPlan>(&*plan);
        ASSERT_NE(video, nullptr) << c.path;
        // Any accepted video kind other than webm or mp4 must be Matroska, here only the ".MkV"
        // case.
        const VideoFormat expected = kind == "webm"  ? VideoFormat::Webm
                                     : kind == "mp4" ? VideoFormat::Mp4
                                                     : VideoFormat::Matroska;
        EXPECT_EQ(video->format, expected) << c.path;
    }
}

// With width 3, numbers under three digits are zero-padded and longer ones are written in full, up
// to the largest uint64_t with its twenty digits.
TEST(FilmPlan, FrameNumbersPadToTheirWidthAndNeverTruncate) {
    const FramePattern pattern{.before = "f-", .after = ".png", .width = 3};
    EXPECT_EQ(pattern.name(0), "f-000.png");
    EXPECT_EQ(pattern.name(42), "f-042.png");
    EXPECT_EQ(pattern.name(12345), "f-12345.png");
    EXPECT_EQ(pattern.name(18446744073709551615u), "f-18446744073709551615.png");
}

// Rate is frames done over seconds elapsed, and time left is remaining frames over that rate. For
// example, 10 frames in 4 s give 2.5 a second, so the 50 left take 20 s. At 0.5 a second the 660
// left take 1320 s, shown as 22:00. At 1.0 the 7201 left show as 2:00:01. With nothing elapsed
// both fields show "...".
TEST(Progress, TextShowsFramesRateAndTimeLeft) {
    EXPECT_EQ(progress_text("record", 0, 60, 0.0), "record 0/60 frames, ... frames a second, ... left");
    EXPECT_EQ(progress_text("capture", 10, 60, 4.0), "capture 10/60 frames, 2.5 frames a second, 20 s left");
    EXPECT_EQ(progress_text("bench", 1, 661, 2.0), "bench 1/661 frames, 0.5 frames a second, 22:00 left");
    EXPECT_EQ(progress_text("record", 1, 7202, 1.0), "record 1/7202 frames, 1.0 frames a second, 2:00:01 left");
    EXPECT_EQ(progress_text("record", 60, 60, 3.0), "record 60/60 frames, 20.0 frames a second, 0 s left");
}

// Each test gets its own folder, named from the process id and the test name, so concurrent runs
// and tests never share files. A failing test leaves its folder behind to look at.
class VideoWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("squelm-video-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }
    // Everything in the folder, partial files included.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        // directory_iterator gives no order, but the shown callers only compare a one-name list or
        // emptiness.
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        return names;
    }
    fs::path dir;
};

// BGRA rows 256 bytes apart: a horizontal ramp in red, a vertical one in green, blue 200.
std::vector<uint8_t> ramp(uint32_t width, uint32_t height, uint32_t row_bytes) {
    // Rows sit row_bytes apart, wider than width times four here, so each row ends in zero bytes
    // the writer must skip. At width 61, 244 of the 256 bytes hold pixels.
    std::vector<uint8_t> rows(size_t{row_bytes} * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rows[size_t{y} * row_bytes + x * 4];
            // Bytes are in BGRA order: index 0 is blue and index 2 is red.
            p[0] = 200;
            // Green runs from 0 on the top row to 255 on the bottom one, and red likewise across
            // the columns. For example, x = 30 of 61 gives 30*255/60 = 127.
            p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
            p[2] = static_cast<uint8_t>(x * 255 / (width - 1));
            p[3] = 255;
        }
    }
    return rows;
}

// The MP4 writer rounds odd sides up to even, so 61x41 frames come out 62x42, as the probe below
// expects.
TEST_F(VideoWriterTest, OddSidesArePaddedWithTheirLastRowAndColumnForH264) {
    const uint32_t width = 61, height = 41;
    const std::vector<uint8_t> rows = ramp(width, height, 256);
    auto writer = VideoWriter::open(dir / "odd.mp4", VideoFormat::Mp4, width, height, 25.0);
    ASSERT_TRUE(writer.ok()) << writer.error();
    for (uint64_t i = 0; i < 3; ++i) {
        const ReadbackImage frame{
            .padded = rows, .width = width, .height = height, .row_bytes = 256, .bgra = true, .tag = i};
        ASSERT_TRUE((*writer)->write(frame).ok());
        // Nothing under the final name until the video is whole.
        EXPECT_FALSE(fs::exists(dir / "odd.mp4"));
    }
    // Only finish puts the video under its final name. Afterwards no partial file remains beside
    // it.
    ASSERT_TRUE((*writer)->finish().ok());
    EXPECT_EQ(listing(), std::vector<std::string>{"odd.mp4"});

    // The CSV fields come out as width, height, frame rate and counted frames. So 62,42 is the
    // padded size, 25/1 comes from the 25.0 rate, and 3 is the frames written.
    const std::string probe = test_support::output_of(
        "ffprobe -v error -count_frames -show_entries stream=width,height,nb_read_frames,r_frame_rate -of csv=p=0 '" +
        (dir / "odd.mp4").string() + "'");
    EXPECT_EQ(probe, "62,42,25/1,3\n");
    // The first frame is decoded to a PNG so its pixels can be read back.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + (dir / "odd.mp4").string() + "' -frames:v 1 '" +
                           (dir / "first.png").string() + "'")
                              .c_str()),
              0);
    Result<RgbaImage> image = decode_image_file(dir / "first.png");
    ASSERT_TRUE(image.ok()) << image.error();
    ASSERT_EQ(image->width, 62u);
    // Pixels are indexed with rows 62 wide, the padded width, not the source's 61.
    auto red = [&](uint32_t x, uint32_t y) { return int(image->pixels[(size_t{y} * 62 + x) * 4]); };
    auto green = [&](uint32_t x, uint32_t y) { return int(image->pixels[(size_t{y} * 62 + x) * 4 + 1]); };
    // The added column repeats the last one (full red), the added row the last one (full green):
    // black padding would pull both far down.
    for (uint32_t y : {5u, 20u, 35u}) EXPECT_NEAR(red(61, y), 255, 12) << y;
    // Row 41 is the added one and should copy row 40, whose green is 255.
    for (uint32_t x : {5u, 30u, 55u}) EXPECT_NEAR(green(x, 41), 255, 12) << x;
    // Source column 30 has red 127, so about 128 here shows padding neither shifted nor scaled the
    // picture. The tolerance of 12 allows for codec loss.
    EXPECT_NEAR(red(30, 20), 128, 12);
}

TEST_F(VideoWriterTest, AnAbortedVideoLeavesNoFileAndAPlainOneRejectsOtherSizes) {
    const std::vector<uint8_t> rows = ramp(32, 16, 256);
    auto writer = VideoWriter::open(dir / "a.webm", VideoFormat::Webm, 32, 16, 30.0);
    ASSERT_TRUE(writer.ok()) << writer.error();
    // Opening alone creates the partial file, before any frame is written.
    EXPECT_EQ(listing().size(), 1u) << "the partial file";
    const ReadbackImage frame{.padded = rows, .width = 32, .height = 16, .row_bytes = 256, .bgra = true};
    ASSERT_TRUE((*writer)->write(frame).ok());
    const ReadbackImage other{.padded = rows, .width = 16, .height = 16, .row_bytes = 256, .bgra = true};
    // A frame 16 wide is refused by a writer opened at 32x16.
    EXPECT_FALSE((*writer)->write(other).ok());
    (*writer)->abort();
    // Abort removes the partial file and leaves nothing in the folder.
    EXPECT_TRUE(listing().empty());
    // After abort, finish fails rather than producing a file.
    EXPECT_FALSE((*writer)->finish().ok());
}

}  // namespace
}  // namespace orvane
