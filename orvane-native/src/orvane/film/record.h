// Films from a headless run: what a record path asks for (a video by its extension, or numbered
// PNG frames in a folder or under a %d name) and the one writer the frame loop streams read-back
// frames into. Nothing appears under a final name before it is whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <variant>

#include "orvane/core/result.h"
#include "orvane/gpu/readback.h"
#include "orvane/film/png_sequence.h"
#include "orvane/film/video_writer.h"

namespace orvane {

struct VideoPlan {
    std::filesystem::path path;
    VideoFormat format = VideoFormat::Webm;
};
struct SequencePlan {
    std::filesystem::path folder;
    FramePattern pattern;
};
using FilmPlan = std::variant<VideoPlan, SequencePlan>;

// The film a record path names: a folder (ending in "/" or existing) takes "frame-%05d.png"; a name
// with one %d or %0Nd must end in ".png"; otherwise ".webm" (VP9), ".mp4" (H.264) or ".mkv" (VP9),
// in any letter case. Anything else is an error naming the path.
Result<FilmPlan> plan_film(std::string_view path, bool is_directory);

// Whether a film can be written at `path`: the plan holds, the folder exists (it is created) and
// takes new files. Leaves no file behind.
Status check_film_path(std::string_view path);

class Film {
public:
    // Checks the folder takes files before any frame renders. A video keeps `tags` in its container.
    // A video carries `sound` when given; PNG frames have no sound.
    static Result<Film> open(std::string_view path, uint32_t width, uint32_t height, double fps,
                             const FilmTags& tags = {}, const FilmSound* sound = nullptr);

    // Frames are written in the order they come; PNG frames are named by their tag.
    Status write(const ReadbackImage& frame);
    // Puts the video in place (frames written so far play); PNG frames are already in place.
    Status finish();
    // Removes what is not yet under a final name.
    void abort();
    uint64_t written() const;
    // A video, whose frames are under their final name only once it is finished.
    bool is_video() const { return std::holds_alternative<std::unique_ptr<VideoWriter>>(sink_); }

private:
    explicit Film(std::variant<std::unique_ptr<VideoWriter>, PngSequence> sink) : sink_(std::move(sink)) {}
    std::variant<std::unique_ptr<VideoWriter>, PngSequence> sink_;
};

}  // namespace orvane
