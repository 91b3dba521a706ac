// A film's container being written: FFmpeg's muxer and the open file under a partial name beside
// the final one. It is closed when it goes and removed unless `finish` renamed it into place, so a
// film that fails or is abandoned leaves no output file.
#pragma once

#include <filesystem>

#include "orvane/core/result.h"
#include "orvane/film/ffmpeg.h"

namespace orvane {

struct ContainerFile {
    explicit ContainerFile(const Ffmpeg& library) : ff(library) {}
    ContainerFile(const ContainerFile&) = delete;
    ContainerFile& operator=(const ContainerFile&) = delete;
    ~ContainerFile();

    // Starts the `muxer` (FFmpeg's name) and opens the partial file of `path`.
    Status open(const std::filesystem::path& path, const char* muxer);
    // Writes the trailer, closes the file and renames it to its final name.
    Status finish();

    const Ffmpeg& ff;
    AVFormatContext* format = nullptr;
    std::filesystem::path final_path;
    std::filesystem::path partial;  // empty until the file is open
    bool finished = false;
};

}  // namespace orvane
