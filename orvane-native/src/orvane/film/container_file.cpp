// The container's life: muxer and partial file opened together, trailer, close and rename on
// success, and on any other way out the file closed and removed.
#include "orvane/film/container_file.h"

#include <string>
#include <system_error>

#include "orvane/film/png_sequence.h"

namespace orvane {

namespace fs = std::filesystem;

ContainerFile::~ContainerFile() {
    if (format) {
        if (format->pb) ff.avio_closep(&format->pb);
        ff.avformat_free_context(format);
    }
    if (!finished && !partial.empty()) {
        std::error_code ignored;
        fs::remove(partial, ignored);
    }
}

Status ContainerFile::open(const fs::path& path, const char* muxer) {
    final_path = path;
    if (ff.avformat_alloc_output_context2(&format, nullptr, muxer, nullptr) < 0 || !format) {
        return fail(std::string("this FFmpeg has no ") + muxer + " muxer");
    }
    const fs::path file = partial_path(path);
    if (const int opened = ff.avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE); opened < 0) {
        return fail(av_message(ff, opened) + " (" + file.parent_path().string() + ")");
    }
    partial = file;
    return Ok{};
}

Status ContainerFile::finish() {
    if (const int trailer = ff.av_write_trailer(format); trailer < 0) {
        return fail("the video didn't write: " + av_message(ff, trailer));
    }
    if (const int closed = ff.avio_closep(&format->pb); closed < 0) {
        return fail("the video didn't write: " + av_message(ff, closed));
    }
    std::error_code error;
    fs::rename(partial, final_path, error);
    if (error) return fail(error.message() + " (" + final_path.string() + ")");
    finished = true;
    return Ok{};
}

}  // namespace orvane
