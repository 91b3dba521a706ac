// Image compare after a capture: the capture against a reference image, one "[compare]" summary line
// on stdout and a grey-scale difference PNG beside the capture. It reports and never judges: any
// difference leaves the exit status alone; only an unreadable reference ends the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace orvane {

struct CompareStats {
    double mean = 0.0;     // mean absolute R, G, B difference, 0 to 255
    uint8_t largest = 0;   // largest per-pixel difference (the largest channel of a pixel)
    double percent = 0.0;  // share of pixels whose largest channel difference exceeds the tolerance
};

// Compares the first min(capture, reference) / 4 pixels on R, G and B; alpha is ignored on both sides.
// A pixel counts when its largest channel difference is strictly greater than `tolerance`.
// `difference`, when given, receives one pixel per capture pixel: grey 8 × m (m < 32) or 255, alpha
// 255; capture pixels beyond the reference's end stay (0, 0, 0, 255).
CompareStats compare_pixels(std::span<const uint8_t> capture, std::span<const uint8_t> reference, double tolerance,
                            std::vector<uint8_t>* difference);

// The capture path with its extension replaced by "diff.png": shots/a.png -> shots/a.diff.png,
// shots/a -> shots/a.diff.png.
std::filesystem::path difference_path(const std::filesystem::path& capture);

// "[compare] mean {mean} / 255, max {largest}, {percent}% of pixels differ by more than {tolerance} |
// diff: {diff_path}", without a newline.
std::string compare_line(const CompareStats& stats, double tolerance, const std::string& diff_path);

// The whole compare: decodes the reference, resizes it to the capture's size when it differs (when
// either fails, running out of memory included, prints "[compare] {path} doesn't open" to stderr and
// exits with status 1), writes the difference image (a failure there is ignored) and prints the
// summary line. `capture` holds width × height × 4 bytes.
void run_compare(const std::filesystem::path& capture_path, const std::filesystem::path& reference_path,
                 double tolerance, uint32_t width, uint32_t height, std::span<const uint8_t> capture);

}  // namespace orvane
