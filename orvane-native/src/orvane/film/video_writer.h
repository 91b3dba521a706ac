// Video files through FFmpeg's libraries, opened on first use: VP9 in WebM or Matroska, H.264 in
// MP4, YUV 4:2:0 at a constant quality meant to look lossless. Frames arrive as the GPU's padded rows
// and are converted and encoded one at a time, so memory stays flat whatever the length. The file is
// written under a partial name beside its final one and renamed by `finish`; `abort` (or
// destruction without `finish`) removes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "orvane/core/result.h"
#include "orvane/gpu/readback.h"
#include "orvane/film/film_run.h"
#include "orvane/film/sound_writer.h"

namespace orvane {

enum class VideoFormat : uint8_t { Webm, Mp4, Matroska };

// FFmpeg's name of the container a format is written in.
const char* muxer_name(VideoFormat format);

// Tags in an MP4 only survive as the container's own metadata keys with this flag.
inline constexpr const char* kMp4TagFlags = "+use_metadata_tags";

class VideoWriter {
public:
    // Opens the partial file and the encoder; nothing exists under `path` until `finish`. `tags` go
    // into the container's metadata; with `sound`, the video carries it in step with the frames.
    static Result<std::unique_ptr<VideoWriter>> open(const std::filesystem::path& path, VideoFormat format,
                                                     uint32_t width, uint32_t height, double fps,
                                                     const FilmTags& tags = {}, const FilmSound* sound = nullptr);
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Frames are timed by their order of arrival: the first written is at time 0.
    Status write(const ReadbackImage& frame);
    // Flushes the encoder, closes the file and renames it into place; the video plays whatever the
    // number of frames written.
    Status finish();
    // Removes the partial file; the writer takes no more frames.
    void abort();
    uint64_t written() const { return next_pts_; }

    struct Codec;  // FFmpeg's state, kept out of this header

private:
    explicit VideoWriter(std::unique_ptr<Codec> codec);
    std::unique_ptr<Codec> codec_;
    uint64_t next_pts_ = 0;
};

}  // namespace orvane
