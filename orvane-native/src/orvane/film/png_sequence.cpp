// Frame-number patterns and the numbered PNG writer.
#include "orvane/film/png_sequence.h"

#include <system_error>

#include "orvane/images/png_writer.h"

namespace orvane {

namespace fs = std::filesystem;

// Pads with zeros on the left up to `width` and never cuts a longer number: width 5 and index 42
// give "00042", width 2 and index 123 give "123", and width 0 gives the bare digits.
std::string FramePattern::name(uint64_t index) const {
    std::string digits = std::to_string(index);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return before + digits + after;
}

// Only the first '%' can start the number, so `before` never holds one; a '%' after the 'd' is
// refused below.
Result<std::optional<FramePattern>> parse_frame_pattern(std::string_view file_name) {
    const size_t first = file_name.find('%');
    if (first == std::string_view::npos) return std::optional<FramePattern>();
    auto bad = [&] {
        return fail("the record path's frame number must be one %d or %0Nd (" + std::string(file_name) + ")");
    };
    size_t at = first + 1;
    uint32_t width = 0;
    if (at < file_name.size() && file_name[at] == '0') {
        ++at;
        const size_t digits_start = at;
        // Reads at most three digits after the "0": "%05d" gives width 5; "%0d" and "%00d" give 0
        // and fail; "%0100d" gives 100 and fails; "%01234d" stops at '4', which is not 'd', and
        // fails.
        while (at < file_name.size() && file_name[at] >= '0' && file_name[at] <= '9' && at - digits_start < 3) {
            width = width * 10 + static_cast<uint32_t>(file_name[at] - '0');
            ++at;
        }
        if (width < 1 || width > 20) return bad();
    }
    if (at >= file_name.size() || file_name[at] != 'd') return bad();
    FramePattern pattern{
        .before = std::string(file_name.substr(0, first)),
        .after = std::string(file_name.substr(at + 1)),
        .width = width,
    };
    if (pattern.after.find('%') != std::string::npos) return bad();
    return std::optional<FramePattern>(std::move(pattern));
}

Result<PngSequence> PngSequence::open(fs::path folder, FramePattern pattern) {
    std::error_code error;
    if (!folder.empty()) fs::create_directories(folder, error);
    if (error) return fail(error.message() + " (" + folder.string() + ")");
    // The frame's own name: an overlong pattern fails here, before any frame renders.
    if (Status writable = check_writable(folder / pattern.name(0)); !writable) return fail(writable.error());
    return PngSequence(std::move(folder), std::move(pattern));
}

Status PngSequence::write(const ReadbackImage& frame) {
    unpack_readback(frame.padded, frame.width, frame.height, frame.row_bytes, frame.bgra, rgba_);
    const fs::path final_path = folder_ / pattern_.name(frame.tag);
    // The PNG goes to ".{name}.{pid}.partial" beside its final name, and the rename puts the whole
    // file in place in one step.
    const fs::path partial = partial_path(final_path);
    if (Status saved = write_png(partial, frame.width, frame.height, rgba_); !saved) return saved;
    std::error_code error;
    fs::rename(partial, final_path, error);
    // When the rename fails, the partial file is removed, so neither name keeps a frame.
    if (error) {
        fs::remove(partial, error);
        return fail(error.message() + " (" + final_path.string() + ")");
    }
    // Counts only frames that reached their final name.
    ++written_;
    return Ok{};
}

}  // namespace orvane
