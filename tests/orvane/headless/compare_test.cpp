// The image compare: statistics and difference pixels, the difference path, the summary line, and
// the whole run against reference files written to disk.
#include "orvane/headless/compare.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "orvane/core/format.h"
#include "orvane/images/image_decode.h"
#include "orvane/images/png_writer.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ---- statistics --------------------------------------------------------------------------------------

TEST(ComparePixels, StatisticsAndDifferenceImage) {
    // One row of the table: both pixel buffers, the tolerance, then the expected mean and percent
    // as format_fixed prints them with three decimals, the largest channel difference, and one
    // grey level per capture pixel for the difference image.
    struct Case {
        const char* name;
        Bytes capture;
        Bytes reference;
        double tolerance;
        std::string mean;  // as printed, three decimals
        int largest;
        std::string percent;
        Bytes greys;  // one per capture pixel
    };
    // Worked numbers: the mean sums the channel differences over three channels per compared
    // pixel, so a single difference of 2 gives 2/3 = 0.667; the grey is the pixel's largest
    // channel difference times 8, capped at 255, so 9 gives 72 and 32 would give 256, shown as
    // 255; a pixel counts toward percent only when its difference is above the tolerance, not
    // equal to it.
    const Case cases[] = {
        {"identical",
         {10, 20, 30, 255, 0, 0, 0, 255},
         {10, 20, 30, 255, 0, 0, 0, 255},
         2.0,
         "0.000",
         0,
         "0.000",
         {0, 0}},
        {"a difference equal to the tolerance isn't counted",
         {10, 10, 10, 255},
         {12, 10, 10, 255},
         2.0,
         "0.667",
         2,
         "0.000",
         {16}},
        {"one level above the tolerance is", {10, 10, 10, 255}, {13, 10, 10, 255}, 2.0, "1.000", 3, "100.000", {24}},
        {"a fractional tolerance",
         {10, 10, 10, 255, 0, 0, 0, 255, 0, 0, 0, 255},
         {12, 10, 10, 255, 0, 0, 0, 255, 0, 0, 0, 255},
         1.5,
         "0.222",
         2,
         "33.333",
         {16, 0, 0}},
        {"a negative tolerance counts identical pixels",
         {5, 5, 5, 255, 6, 6, 6, 255},
         {5, 5, 5, 255, 6, 6, 6, 255},
         -0.5,
         "0.000",
         0,
         "100.000",
         {0, 0}},
        {"a tolerance of 255 counts nothing",
         {0, 0, 0, 255},
         {255, 255, 255, 255},
         255.0,
         "255.000",
         255,
         "0.000",
         {255}},
        {"alpha is ignored on both sides", {1, 2, 3, 0}, {1, 2, 3, 255}, 0.0, "0.000", 0, "0.000", {0}},
        {"the mean spans all three channels, the max the largest one",
         {0, 0, 0, 255},
         {3, 6, 9, 255},
         2.0,
         "6.000",
         9,
         "100.000",
         {72}},
        {"31 amplifies to 248, 32 saturates",
         {0, 0, 0, 255, 0, 0, 0, 255},
         {0, 31, 0, 255, 0, 0, 32, 255},
         2.0,
         "10.500",
         32,
         "100.000",
         {248, 255}},
        {"only the pixels both sides have are compared",
         {0, 0, 0, 255, 9, 9, 9, 255},
         {0, 0, 4, 255},
         2.0,
         "1.333",
         4,
         "100.000",
         {32, 0}},
        {"nothing to compare", {}, {}, 2.0, "0.000", 0, "0.000", {}},
    };
    // In the mismatched case only the reference's single pixel is compared, so the mean is 4/3 =
    // 1.333 and the percent is of one pixel, while the capture's second pixel still gets a grey of
    // 0.
    for (const Case& c : cases) {
        // Starting from three leftover bytes shows the difference image is replaced, not appended
        // to: the expected buffer holds four bytes per capture pixel and nothing else.
        Bytes difference = {1, 2, 3};  // stale content must go
        const CompareStats stats = compare_pixels(c.capture, c.reference, c.tolerance, &difference);
        EXPECT_EQ(format_fixed(stats.mean, 3), c.mean) << c.name;
        EXPECT_EQ(stats.largest, c.largest) << c.name;
        EXPECT_EQ(format_fixed(stats.percent, 3), c.percent) << c.name;
        Bytes expected;
        for (uint8_t g : c.greys) expected.insert(expected.end(), {g, g, g, 255});
        EXPECT_EQ(difference, expected) << c.name;
    }
}

// A mean of exactly 255 and a percent of exactly 100 show the sum came through whole; the nullptr
// difference shows the image is optional.
TEST(ComparePixels, SumDoesNotOverflowOnLargeImages) {
    // 8 Mpx of full-scale differences: 6.4e9 exceeds 32 bits.
    const size_t pixels = size_t{1} << 23;
    const Bytes black(pixels * 4, 0);
    const Bytes white(pixels * 4, 255);
    const CompareStats stats = compare_pixels(black, white, 2.0, nullptr);
    EXPECT_EQ(stats.mean, 255.0);
    EXPECT_EQ(stats.percent, 100.0);
}

// ---- names and the summary line ----------------------------------------------------------------------

TEST(CompareNames, DifferencePathReplacesTheExtension) {
    // Only the last extension is replaced, a path without one just gains the suffix, and the
    // folder part stays as it was.
    const std::pair<const char*, const char*> cases[] = {
        {"shots/a.png", "shots/a.diff.png"},
        {"shots/a", "shots/a.diff.png"},
        {"shots/a.b.jpeg", "shots/a.b.diff.png"},
        {"a.png", "a.diff.png"},
    };
    for (const auto& [capture, expected] : cases) {
        EXPECT_EQ(difference_path(capture).generic_string(), expected) << capture;
    }
}

TEST(CompareNames, SummaryLineText) {
    // Mean and percent print with three decimals, while the tolerance prints as short as it reads:
    // 2 rather than 2.000, and 0.5.
    EXPECT_EQ(compare_line({.mean = 2.0 / 3.0, .largest = 2, .percent = 100.0 / 3.0}, 2.0, "shots/a.diff.png"),
              "[compare] mean 0.667 / 255, max 2, 33.333% of pixels differ by more than 2 | diff: shots/a.diff.png");
    EXPECT_EQ(compare_line({.mean = 0.0, .largest = 255, .percent = 0.0}, 0.5, "a.diff.png"),
              "[compare] mean 0.000 / 255, max 255, 0.000% of pixels differ by more than 0.5 | diff: a.diff.png");
}

// ---- the whole run -----------------------------------------------------------------------------------

class RunCompareTest : public ::testing::Test {
protected:
    // The folder name carries the process id and the test's name, so concurrent runs and separate
    // tests don't share files; removing it first clears whatever an earlier run left.
    void SetUp() override {
        scratch = fs::temp_directory_path() / ("orvane-compare-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override { fs::remove_all(scratch); }

    static Bytes flat(size_t pixels, uint8_t r, uint8_t g, uint8_t b) {
        Bytes out;
        for (size_t i = 0; i < pixels; ++i) out.insert(out.end(), {r, g, b, 255});
        return out;
    }

    fs::path scratch;
};

TEST_F(RunCompareTest, ResizesAReferenceOfAnotherSizeAndWritesTheDifference) {
    // A flat reference stays flat through the resize, so the numbers are exact.
    const fs::path reference = scratch / "reference.png";
    ASSERT_TRUE(write_png(reference, 8, 4, flat(32, 100, 100, 100)).ok());
    Bytes capture = flat(8, 100, 100, 100);
    // Trace: pixel 5 has red 110 against 100, so one channel of one pixel differs by 10; the mean
    // is 10 over 3 x 8 channels, 0.417, the max is 10, one pixel in eight is 12.5%, and its grey
    // is 10 x 8 = 80.
    capture[5 * 4] = 110;
    // The shots folder doesn't exist yet, so writing the difference image beside this path has to
    // create it.
    const fs::path capture_path = scratch / "shots" / "a.png";

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    run_compare(capture_path, reference, 2.0, 4, 2, capture);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();

    // The size note goes to stderr and names the reference as (8, 4) and the capture as 4x2; only
    // the summary line goes to stdout.
    EXPECT_EQ(err, "[compare] the reference is (8, 4), the capture 4x2: resizing the reference\n");
    const std::string diff = (scratch / "shots" / "a.diff.png").generic_string();
    EXPECT_EQ(out,
              "[compare] mean 0.417 / 255, max 10, 12.500% of pixels differ by more than 2 | diff: " + diff + "\n");
    const Result<RgbaImage> written = decode_image_file(diff);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written->width, 4u);
    EXPECT_EQ(written->height, 2u);
    Bytes expected = flat(8, 0, 0, 0);
    // Only pixel 5 differs, so only its RGB bytes become 80; its alpha stays 255 and every other
    // pixel is black.
    std::fill_n(expected.begin() + 5 * 4, 3, 80);
    EXPECT_EQ(written->pixels, expected);
}

TEST_F(RunCompareTest, AnUnwritableDifferenceChangesNothing) {
    const fs::path reference = scratch / "reference.png";
    ASSERT_TRUE(write_png(reference, 2, 1, flat(2, 7, 7, 7)).ok());
    {
        // A plain file named blocker makes blocker/a.diff.png impossible to create.
        std::FILE* blocker = std::fopen((scratch / "blocker").c_str(), "wb");
        ASSERT_NE(blocker, nullptr);
        std::fclose(blocker);
    }
    const fs::path capture_path = scratch / "blocker" / "a.png";  // its folder is a file

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    run_compare(capture_path, reference, 2.0, 2, 1, flat(2, 7, 7, 7));
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The failed write prints nothing to stderr and leaves the summary line as it would otherwise
    // be, path included.
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "[compare] mean 0.000 / 255, max 0, 0.000% of pixels differ by more than 2 | diff: " +
                       (scratch / "blocker" / "a.diff.png").generic_string() + "\n");
}

using RunCompareDeathTest = RunCompareTest;

TEST_F(RunCompareDeathTest, AnUnreadableReferenceExitsWithStatusOne) {
    const fs::path not_an_image = scratch / "notes.png";
    {
        std::FILE* file = std::fopen(not_an_image.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("not an image", file);
        std::fclose(file);
    }
    const Bytes capture = flat(1, 0, 0, 0);
    // Both a missing file and one that isn't an image must end the process with status 1 and the
    // same message; EXPECT_EXIT runs each in a child, so the exit doesn't end the test binary.
    for (const fs::path& reference : {scratch / "missing.png", not_an_image}) {
        EXPECT_EXIT(run_compare(scratch / "a.png", reference, 2.0, 1, 1, capture), ::testing::ExitedWithCode(1),
                    "\\[compare\\] " + reference.string() + " doesn't open");
    }
}

// ---- memory -----------------------------------------------------------------------------------------

// Address-space limits say nothing under a sanitizer, whose allocator reserves and reports on its own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Clang reports its sanitizers only through __has_feature, while GCC defines the two macros tested
// first.
constexpr bool kSanitizedAllocator = true;
#else
constexpr bool kSanitizedAllocator = false;
#endif
#else
constexpr bool kSanitizedAllocator = false;
#endif

// Caps this process's address space at what it maps now plus `headroom` bytes. Only for a child
// process of a death test: the cap never lifts.
void cap_address_space(size_t headroom) {
    // VmSize in /proc/self/status is the process's current virtual size in KiB.
    std::FILE* status = std::fopen("/proc/self/status", "r");
    // Exit codes 90, 91 and 92 are distinct from run_compare's exit 1 and the child's exit 0, so a
    // cap that couldn't be set fails the death test instead of passing it.
    if (status == nullptr) std::_Exit(90);
    unsigned long long mapped_kib = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmSize: %llu kB", &mapped_kib) == 1) break;
    }
    std::fclose(status);
    if (mapped_kib == 0) std::_Exit(91);
    // For example, 300000 kB mapped with 40 MiB of headroom gives 307200000 + 41943040 = 349143040
    // bytes, used as both the soft and the hard limit.
    const rlim_t cap = static_cast<rlim_t>(mapped_kib * 1024 + headroom);
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(92);
}

TEST_F(RunCompareDeathTest, ATallReferenceIsResizedInAboutTheCapturesMemory) {
    if (kSanitizedAllocator) GTEST_SKIP() << "address-space limits don't apply under a sanitizer";
    // 16x32768 against a 256x16 capture: widening the reference's rows at its full height would take
    // 256 x 32768 x 16 bytes (128 MiB); the capture's size in floats is 64 KiB.
    const fs::path reference = scratch / "tall.png";
    ASSERT_TRUE(write_png(reference, 16, 32768, flat(16 * 32768, 90, 90, 90)).ok());
    const Bytes capture = flat(256 * 16, 90, 90, 90);
    const fs::path capture_path = scratch / "a.png";
    // The child caps itself at 40 MiB over what it maps, far below the 128 MiB a full-height
    // widening needs; fflush is needed because _Exit doesn't flush stdio, and the regex, anchored
    // at both ends, allows nothing on stderr but the size note.
    EXPECT_EXIT(
        {
            cap_address_space(size_t{40} << 20);
            run_compare(capture_path, reference, 2.0, 256, 16, capture);
            std::fflush(stdout);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\[compare\\] the reference is \\(16, 32768\\), the capture 256x16: resizing the reference\n$");
    // The child's report went to its own stdout; its difference image shows what it compared.
    const Result<RgbaImage> difference = decode_image_file(scratch / "a.diff.png");
    ASSERT_TRUE(difference.ok()) << difference.error();
    // All black means the resized flat reference matched the capture's 90 in every channel.
    EXPECT_EQ(difference->pixels, flat(256 * 16, 0, 0, 0));
}

TEST_F(RunCompareDeathTest, RunningOutOfMemoryForTheReferenceIsAReferenceThatDoesntOpen) {
    if (kSanitizedAllocator) GTEST_SKIP() << "address-space limits don't apply under a sanitizer";
    // A small file whose pixels (2048x2048, 16 MiB) don't fit in what the process may still map, and
    // one that decodes but whose resize to the capture's size doesn't.
    const fs::path big = scratch / "big.png";
    // 2048 x 2048 x 4 bytes is 16 MiB of decoded pixels, twice the 8 MiB the child may still map.
    ASSERT_TRUE(write_png(big, 2048, 2048, flat(2048 * 2048, 1, 2, 3)).ok());
    const fs::path small = scratch / "small.png";
    ASSERT_TRUE(write_png(small, 4, 4, flat(16, 1, 2, 3)).ok());
    const struct {
        fs::path reference;
        uint32_t width, height;
    } cases[] = {{big, 1, 1}, {small, 2048, 2048}};
    for (const auto& c : cases) {
        // The 2048x2048 capture is built before the child caps itself, so its 16 MiB is already
        // counted in VmSize and only the resize output has to fit in the headroom.
        const Bytes capture = flat(size_t{c.width} * c.height, 0, 0, 0);
        // Running out of memory must look like any other unreadable reference: status 1 and the
        // doesn't-open message as the last line of stderr.
        EXPECT_EXIT(
            {
                cap_address_space(size_t{8} << 20);
                run_compare(scratch / "a.png", c.reference, 2.0, c.width, c.height, capture);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(1), "\\[compare\\] " + c.reference.string() + " doesn't open\n$")
            << c.reference;
    }
}

}  // namespace
}  // namespace orvane
