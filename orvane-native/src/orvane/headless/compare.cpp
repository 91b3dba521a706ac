// Image compare: statistics, the difference image and the report lines. Decoding and resizing live
// in image_decode, PNG writing in png_writer.
#include "orvane/headless/compare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <utility>

#include "orvane/core/format.h"
#include "orvane/images/image_decode.h"
#include "orvane/images/png_writer.h"

namespace orvane {

namespace {

// One write per line, flushed, so the lines keep their order against the other streams.
void print_line(std::FILE* stream, const std::string& text) {
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

}  // namespace

CompareStats compare_pixels(std::span<const uint8_t> capture, std::span<const uint8_t> reference, double tolerance,
                            std::vector<uint8_t>* difference) {
    const size_t n = std::min(capture.size(), reference.size()) / 4;
    if (difference != nullptr) {
        difference->assign(capture.size() / 4 * 4, 0);
        for (size_t i = 3; i < difference->size(); i += 4) (*difference)[i] = 255;
    }
    uint64_t sum = 0;
    uint64_t count = 0;
    uint8_t largest = 0;
    for (size_t p = 0; p < n; ++p) {
        const uint8_t* a = capture.data() + p * 4;
        const uint8_t* b = reference.data() + p * 4;
        const int dr = std::abs(a[0] - b[0]);
        const int dg = std::abs(a[1] - b[1]);
        const int db = std::abs(a[2] - b[2]);
        const int m = std::max({dr, dg, db});
        largest = std::max(largest, static_cast<uint8_t>(m));
        if (static_cast<double>(m) > tolerance) ++count;
        sum += static_cast<uint64_t>(dr + dg + db);
        if (difference != nullptr) {
            // Small differences are amplified eight times so they show; 32 and up saturate.
            const auto g = static_cast<uint8_t>(m < 32 ? 8 * m : 255);
            std::fill_n(difference->begin() + static_cast<std::ptrdiff_t>(p * 4), 3, g);
        }
    }
    const double pixels = static_cast<double>(std::max<size_t>(n, 1));
    return CompareStats{
        .mean = static_cast<double>(sum) / (3.0 * pixels),
        .largest = largest,
        .percent = static_cast<double>(count) / pixels * 100.0,
    };
}

std::filesystem::path difference_path(const std::filesystem::path& capture) {
    std::filesystem::path path = capture;
    path.replace_extension("diff.png");
    return path;
}

std::string compare_line(const CompareStats& stats, double tolerance, const std::string& diff_path) {
    return "[compare] mean " + format_fixed(stats.mean, 3) + " / 255, max " + std::to_string(stats.largest) + ", " +
           format_fixed(stats.percent, 3) + "% of pixels differ by more than " + format_shortest(tolerance) +
           " | diff: " + diff_path;
}

namespace {

// The reference decoded and brought to the capture's size, or why it can't be.
Result<RgbaImage> open_reference(const std::filesystem::path& reference_path, uint32_t width, uint32_t height) {
    Result<RgbaImage> reference = decode_image_file(reference_path);
    if (!reference || (reference->width == width && reference->height == height)) return reference;
    print_line(stderr, "[compare] the reference is (" + std::to_string(reference->width) + ", " +
                           std::to_string(reference->height) + "), the capture " + std::to_string(width) + "x" +
                           std::to_string(height) + ": resizing the reference");
    // A reference without pixels comes back all zero at the capture's size.
    return resize_triangle(reference.value(), width, height);
}

}  // namespace

void run_compare(const std::filesystem::path& capture_path, const std::filesystem::path& reference_path,
                 double tolerance, uint32_t width, uint32_t height, std::span<const uint8_t> capture) {
    std::optional<RgbaImage> reference;
    try {
        if (Result<RgbaImage> opened = open_reference(reference_path, width, height)) {
            reference = std::move(opened).value();
        }
    } catch (const std::bad_alloc&) {
        // Whatever ran out of memory on the way counts as a reference that doesn't open.
    }
    if (!reference) {
        // No allocation here: this may be the answer to running out of memory.
        std::fflush(stdout);
        std::fprintf(stderr, "[compare] %s doesn't open\n", reference_path.c_str());
        std::fflush(stderr);
        std::exit(1);
    }

    std::vector<uint8_t> difference;
    const CompareStats stats = compare_pixels(capture, reference->pixels, tolerance, &difference);
    const std::filesystem::path diff_path = difference_path(capture_path);
    // The difference image is a courtesy: failing to write it changes neither output nor status.
    (void)write_png(diff_path, width, height, difference);
    print_line(stdout, compare_line(stats, tolerance, diff_path.generic_string()));
}

}  // namespace orvane
