// Record paths to film plans, and the film writer over its two sinks.
#include "orvane/film/record.h"

#include <algorithm>
#include <string>

namespace orvane {

namespace fs = std::filesystem;

namespace {

// Changes only the ASCII letters A to Z, so ".PNG", ".Mp4" and ".WEBM" compare equal to their
// lower-case forms, while other bytes stay as they are.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

}  // namespace

Result<FilmPlan> plan_film(std::string_view text, bool is_directory) {
    if (text.empty()) return fail("the record path is empty");
    const fs::path path(text);
    // A trailing '/' marks a folder even before it exists. Such a folder, like an existing one,
    // takes names from "frame-00000.png" on.
    if (is_directory || text.back() == '/') {
        return FilmPlan(SequencePlan{.folder = path, .pattern = {.before = "frame-", .after = ".png", .width = 5}});
    }
    // For "out/Shot_%03d.PNG", the pattern is "Shot_" + three digits + ".PNG", and the folder is
    // "out". Only the test uses the lowered extension; the frames keep ".PNG".
    const std::string extension = lower(path.extension().string());
    Result<std::optional<FramePattern>> pattern = parse_frame_pattern(path.filename().string());
    if (!pattern) return fail(pattern.error());
    if (*pattern) {
        if (extension != ".png") {
            return fail("a numbered record path must end in .png (" + std::string(text) + ")");
        }
        return FilmPlan(SequencePlan{.folder = path.parent_path(), .pattern = std::move(**pattern)});
    }
    if (extension == ".webm") return FilmPlan(VideoPlan{.path = path, .format = VideoFormat::Webm});
    if (extension == ".mp4") return FilmPlan(VideoPlan{.path = path, .format = VideoFormat::Mp4});
    if (extension == ".mkv") return FilmPlan(VideoPlan{.path = path, .format = VideoFormat::Matroska});
    return fail("the record path " + std::string(text) +
                " names no film: use .webm, .mp4, .mkv, a folder, or a .png name with %d or %0Nd");
}

Status check_film_path(std::string_view text) {
    std::error_code error;
    // When the status query fails, for example because the path doesn't exist yet, is_directory is
    // false and the error is dropped here.
    Result<FilmPlan> plan = plan_film(text, fs::is_directory(fs::path(text), error));
    if (!plan) return fail(plan.error());
    const auto* sequence = std::get_if<SequencePlan>(&*plan);
    // A sequence is checked at its frame-0 name, such as "frame-00000.png"; a video is checked at
    // its own path.
    const fs::path file = sequence ? sequence->folder / sequence->pattern.name(0) : std::get<VideoPlan>(*plan).path;
    // An empty parent means the current folder, so there is nothing to create.
    if (!file.parent_path().empty()) {
        fs::create_directories(file.parent_path(), error);
        if (error) return fail(error.message() + " (" + file.parent_path().string() + ")");
    }
    return check_writable(file);
}

Result<Film> Film::open(std::string_view text, uint32_t width, uint32_t height, double fps, const FilmTags& tags,
                        const FilmSound* sound) {
    std::error_code ignored;
    // Plans the path as check_film_path does. PngSequence::open creates its own folder, so only a
    // video's folder is created here.
    Result<FilmPlan> plan = plan_film(text, fs::is_directory(fs::path(text), ignored));
    if (!plan) return fail(plan.error());
    if (auto* sequence = std::get_if<SequencePlan>(&*plan)) {
        Result<PngSequence> opened = PngSequence::open(sequence->folder, sequence->pattern);
        if (!opened) return fail(opened.error());
        return Film(std::move(opened).value());
    }
    const VideoPlan& video = std::get<VideoPlan>(*plan);
    if (!video.path.parent_path().empty()) {
        std::error_code error;
        fs::create_directories(video.path.parent_path(), error);
        if (error) return fail(error.message() + " (" + video.path.parent_path().string() + ")");
    }
    Result<std::unique_ptr<VideoWriter>> opened = VideoWriter::open(video.path, video.format, width, height, fps, tags, sound);
    if (!opened) return fail(opened.error());
    return Film(std::move(opened).value());
}

Status Film::write(const ReadbackImage& frame) {
    return std::visit(
        [&](auto& sink) -> Status {
            // The sequence is held by value and the video writer through a pointer, which is why
            // the two calls differ.
            if constexpr (std::is_same_v<std::decay_t<decltype(sink)>, PngSequence>) {
                return sink.write(frame);
            } else {
                return sink->write(frame);
            }
        },
        sink_);
}

Status Film::finish() {
    // Only a video has anything left to put in place, because each PNG was already renamed when it
    // was written.
    if (auto* video = std::get_if<std::unique_ptr<VideoWriter>>(&sink_)) return (*video)->finish();
    return Ok{};
}

void Film::abort() {
    if (auto* video = std::get_if<std::unique_ptr<VideoWriter>>(&sink_)) (*video)->abort();
}

uint64_t Film::written() const {
    // A sequence's count includes only frames already under their final names.
    if (const auto* video = std::get_if<std::unique_ptr<VideoWriter>>(&sink_)) return (*video)->written();
    return std::get<PngSequence>(sink_).written();
}

}  // namespace orvane
