// Numbered PNG frames of a film: the frame-number pattern a path may hold (one %d or %0Nd, checked
// here and expanded by hand: a user's text is never a printf format) and the writer that saves each
// frame under a temporary name beside its final one and renames it when whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/core/result.h"
#include "orvane/film/partial_file.h"
#include "orvane/gpu/readback.h"

namespace orvane {

// A file name with one frame number in it: before + the number, zero-padded to `width` + after.
struct FramePattern {
    std::string before;
    std::string after;
    uint32_t width = 0;  // 0: as many digits as the number has

    std::string name(uint64_t index) const;
};

// The frame number in `file_name`: none when it holds no '%'; an error when it holds anything but
// exactly one "%d" or "%0Nd" (N from 1 to 20).
Result<std::optional<FramePattern>> parse_frame_pattern(std::string_view file_name);

// Frames saved as `folder / pattern.name(index)`, each whole under its final name or absent.
class PngSequence {
public:
    // Creates the folder when missing and checks that a file can be created in it.
    static Result<PngSequence> open(std::filesystem::path folder, FramePattern pattern);

    Status write(const ReadbackImage& frame);
    // Frames already written stay: each is a complete picture.
    size_t written() const { return written_; }

private:
    PngSequence(std::filesystem::path folder, FramePattern pattern)
        : folder_(std::move(folder)), pattern_(std::move(pattern)) {}

    std::filesystem::path folder_;
    FramePattern pattern_;
    std::vector<uint8_t> rgba_;
    size_t written_ = 0;
};

}  // namespace orvane
