// PNG writer: libpng's simplified write API, which keeps its setjmp handling inside libpng.
// The file is opened here so that creation and write errors carry the system's reason.
#include "orvane/images/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace orvane {

Status write_png(const std::filesystem::path& path, uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
    namespace fs = std::filesystem;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width == 0 || height == 0) {
        return fail("a " + size + " image has no pixels to write to " + path.generic_string());
    }
    const uint64_t expected = uint64_t{width} * height * 4;
    if (rgba.size() != expected) {
        return fail("a " + size + " image needs " + std::to_string(expected) + " bytes of pixels, not " +
                    std::to_string(rgba.size()));
    }

    const fs::path folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) return fail("can't create the folder " + folder.generic_string() + ": " + error.message());
    }

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return fail("can't create " + path.generic_string() + ": " + std::strerror(errno));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    std::string reason;
    if (png_image_write_to_stdio(&image, file, 0, rgba.data(), 0, nullptr) == 0) {
        reason = image.message[0] != '\0' ? image.message : "libpng stops without a reason";
    }
    png_image_free(&image);

    // Buffered write errors (a full disk) only show when the stream is flushed and closed.
    if (reason.empty() && (std::fflush(file) != 0 || std::ferror(file) != 0)) reason = std::strerror(errno);
    if (std::fclose(file) != 0 && reason.empty()) reason = std::strerror(errno);
    if (!reason.empty()) {
        std::error_code ignored;
        fs::remove(path, ignored);
        return fail("can't write " + path.generic_string() + ": " + reason);
    }
    return Ok{};
}

}  // namespace orvane
