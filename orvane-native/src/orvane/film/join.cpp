// The join: parts read through FFmpeg's demuxers, ordered by the frame range in their tags, and their
// packets copied into one container with each frame's time set from its number in the whole run.
#include "orvane/film/join.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "orvane/core/fatal.h"
#include "orvane/film/container_file.h"
#include "orvane/film/ffmpeg.h"
#include "orvane/film/png_sequence.h"
#include "orvane/film/record.h"
#include "orvane/film/video_writer.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

// A part open for reading, with its video stream and its sound stream, if any.
struct Input {
    const Ffmpeg& ff;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVStream* sound = nullptr;

    explicit Input(const Ffmpeg& library) : ff(library) {}
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() { ff.avformat_close_input(&format); }
};

Status open_input(Input& input, const fs::path& path) {
    const Ffmpeg& ff = input.ff;
    ff.av_log_set_level(AV_LOG_QUIET);
    if (const int opened = ff.avformat_open_input(&input.format, path.c_str(), nullptr, nullptr); opened < 0) {
        return fail(path.string() + " doesn't open: " + av_message(ff, opened));
    }
    const int index = ff.av_find_best_stream(input.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return fail(path.string() + " holds no video");
    input.stream = input.format->streams[index];
    const int sound = ff.av_find_best_stream(input.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (sound >= 0) input.sound = input.format->streams[sound];
    return Ok{};
}

FilmTags tags_of(const Ffmpeg& ff, const AVFormatContext& format) {
    FilmTags tags;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = ff.av_dict_get(format.metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        tags.emplace_back(entry->key, entry->value);
    }
    return tags;
}

// A packet to read into, freed when it goes.
struct Packet {
    const Ffmpeg& ff;
    AVPacket* packet = ff.av_packet_alloc();

    explicit Packet(const Ffmpeg& library) : ff(library) {}
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;
    ~Packet() { ff.av_packet_free(&packet); }
};

struct Named {
    fs::path path;
    FilmPart part;
};

std::string frame_range(uint64_t first, uint64_t end) {
    return end - first == 1 ? "frame " + std::to_string(first)
                            : "frames " + std::to_string(first) + " to " + std::to_string(end - 1);
}

std::string missing(uint64_t first, uint64_t end) {
    return "the parts don't join: " + frame_range(first, end) + (end - first == 1 ? " is" : " are") + " missing";
}

// Checks the parts make exactly one run and puts them in order; the line to end with when they don't.
std::optional<std::string> refusal(std::vector<Named>& parts) {
    // Another build may render other frames: its part belongs to another run whatever else it shares.
    for (const Named& named : parts) {
        const FilmRun& first = parts.front().part.run;
        if (named.part.run.build != first.build) {
            return named.path.string() + " was rendered by build " + named.part.run.build + ", not " + first.build +
                   " as " + parts.front().path.string() + " was";
        }
    }
    for (const Named& named : parts) {
        if (std::string difference = run_difference(named.part.run, parts.front().part.run); !difference.empty()) {
            return named.path.string() + " is from another run than " + parts.front().path.string() + " (" +
                   difference + ")";
        }
    }
    std::stable_sort(parts.begin(), parts.end(),
                     [](const Named& a, const Named& b) { return a.part.first < b.part.first; });
    uint64_t next = 0;
    const Named* previous = nullptr;
    for (const Named& named : parts) {
        if (named.part.first > next) return missing(next, named.part.first);
        if (named.part.first < next) {
            return "the parts don't join: " + previous->path.string() + " and " + named.path.string() + " both hold " +
                   frame_range(named.part.first, std::min(next, named.part.end));
        }
        next = named.part.end;
        previous = &named;
    }
    const uint64_t total = parts.front().part.run.frames;
    if (next < total) return missing(next, total);
    return std::nullopt;
}

// Copies the parts, in order, into the film at `video`; whatever fails leaves no file there.
Status copy_parts(const Ffmpeg& ff, const std::vector<Named>& parts, const VideoPlan& video) {
    const FilmRun& run = parts.front().part.run;
    const AVRational rate = ff.av_d2q(parse_f64(run.fps).value_or(60.0), 100000);
    const AVRational frame_time = av_inv_q(rate);

    if (!video.path.parent_path().empty()) {
        std::error_code error;
        fs::create_directories(video.path.parent_path(), error);
        if (error) return fail(error.message() + " (" + video.path.parent_path().string() + ")");
    }
    ContainerFile output(ff);
    if (Status opened = output.open(video.path, muxer_name(video.format)); !opened) return opened;
    AVStream* stream = ff.avformat_new_stream(output.format, nullptr);
    if (!stream) return fail("the video stream wasn't created");
    AVStream* sound = nullptr;
    // Sound times are samples of the run at 48 kHz; each part's start from its first frame, rounded
    // as the part rounded it.
    const AVRational sample_time{1, 48000};
    auto sample_at = [&](uint64_t frame) {
        return static_cast<int64_t>(std::llround(static_cast<double>(frame) * 48000.0 / av_q2d(rate)));
    };

    Packet packet(ff);
    if (!packet.packet) return fail("out of memory");
    AVPacket& copy = *packet.packet;
    for (size_t p = 0; p < parts.size(); ++p) {
        const Named& named = parts[p];
        Input input(ff);
        if (Status opened = open_input(input, named.path); !opened) return opened;
        const AVCodecParameters& codec = *input.stream->codecpar;
        if (p == 0) {
            if (input.sound) {
                sound = ff.avformat_new_stream(output.format, nullptr);
                if (!sound) return fail("the sound stream wasn't created");
                ff.avcodec_parameters_copy(sound->codecpar, input.sound->codecpar);
                sound->codecpar->codec_tag = 0;
                sound->time_base = sample_time;
            }
            ff.avcodec_parameters_copy(stream->codecpar, &codec);
            stream->codecpar->codec_tag = 0;
            stream->time_base = frame_time;
            stream->avg_frame_rate = rate;
            stream->r_frame_rate = rate;
            // The film holds the whole run: it joins again with nothing else.
            for (const auto& [key, value] : film_tags({.run = run, .first = 0, .end = run.frames})) {
                ff.av_dict_set(&output.format->metadata, key.c_str(), value.c_str(), 0);
            }
            AVDictionary* options = nullptr;
            if (video.format == VideoFormat::Mp4) ff.av_dict_set(&options, "movflags", kMp4TagFlags, 0);
            const int header = output.write_header(&options);
            ff.av_dict_free(&options);
            if (header < 0) return fail("the video didn't write: " + av_message(ff, header));
        } else if (codec.codec_id != stream->codecpar->codec_id || codec.width != stream->codecpar->width ||
                   codec.height != stream->codecpar->height || (input.sound == nullptr) != (sound == nullptr) ||
                   (sound && input.sound->codecpar->codec_id != sound->codecpar->codec_id)) {
            return fail(named.path.string() + " is encoded otherwise than " + parts.front().path.string());
        }
        uint64_t frames = 0;
        const auto first = static_cast<int64_t>(named.part.first);
        // Matroska's reader gives times less the codec's delay, which its writer takes no time below
        // zero for: the delay goes back on, as the part's writer timed them.
        const int64_t first_sample = sample_at(named.part.first) + (sound && video.format != VideoFormat::Mp4
                                                                         ? sound->codecpar->initial_padding
                                                                         : 0);
        while (ff.av_read_frame(input.format, &copy) >= 0) {
            if (sound && copy.stream_index == input.sound->index) {
                // The part's sound packets are its share of the run's packet grid: shifted by its
                // place in the run, they follow the previous part's without a gap or an overlap.
                // The container's rounding (Matroska keeps milliseconds) is undone by setting each
                // packet back on the grid of the codec's frames.
                const int64_t grid = sound->codecpar->frame_size > 0 ? sound->codecpar->frame_size
                                     : sound->codecpar->codec_id == AV_CODEC_ID_OPUS ? 960
                                                                                     : 1024;
                auto shift = [&](int64_t t) {
                    if (t == AV_NOPTS_VALUE) return t;
                    const int64_t at = first_sample + ff.av_rescale_q(t, input.sound->time_base, sample_time);
                    const int64_t on_grid = (at >= 0 ? at + grid / 2 : at - grid / 2) / grid * grid;
                    return ff.av_rescale_q(on_grid, sample_time, sound->time_base);
                };
                copy.pts = shift(copy.pts);
                copy.dts = shift(copy.dts);
                copy.duration = ff.av_rescale_q(copy.duration, input.sound->time_base, sound->time_base);
                copy.stream_index = sound->index;
                copy.pos = -1;
                const int written = ff.av_interleaved_write_frame(output.format, &copy);
                ff.av_packet_unref(&copy);
                if (written < 0) return fail("the sound didn't write: " + av_message(ff, written));
                continue;
            }
            if (copy.stream_index != input.stream->index) {
                ff.av_packet_unref(&copy);
                continue;
            }
            // Each frame's time is its number in the whole run, so the film is evenly timed whatever
            // the parts' time bases rounded.
            const int64_t pts = first + ff.av_rescale_q(copy.pts, input.stream->time_base, frame_time);
            const int64_t dts = copy.dts == AV_NOPTS_VALUE
                                    ? pts
                                    : first + ff.av_rescale_q(copy.dts, input.stream->time_base, frame_time);
            copy.pts = ff.av_rescale_q(pts, frame_time, stream->time_base);
            copy.dts = ff.av_rescale_q(dts, frame_time, stream->time_base);
            copy.duration = ff.av_rescale_q(1, frame_time, stream->time_base);
            copy.stream_index = stream->index;
            copy.pos = -1;
            const int written = ff.av_interleaved_write_frame(output.format, &copy);
            ff.av_packet_unref(&copy);
            if (written < 0) return fail("the video didn't write: " + av_message(ff, written));
            ++frames;
        }
        if (const uint64_t expected = named.part.end - named.part.first; frames != expected) {
            return fail(named.path.string() + " holds " + std::to_string(frames) + " frames where its tags say " +
                        std::to_string(expected));
        }
    }
    return output.finish();
}

}  // namespace

Result<PartFile> read_film_part(const fs::path& path, bool check) {
    Result<const Ffmpeg*> library = ffmpeg();
    if (!library) return fail(library.error());
    const Ffmpeg& ff = **library;
    Input input(ff);
    if (Status opened = open_input(input, path); !opened) return fail(opened.error());
    const FilmTags tags = tags_of(ff, *input.format);
    Result<FilmPart> part = part_from_tags(tags);
    if (!part) return fail(path.string() + " is no film part: " + part.error());
    PartFile file{.part = *part};
    if (!check) return file;

    auto damaged = [&](const std::string& why) { return fail(path.string() + " is damaged: " + why); };
    Packet packet(ff);
    if (!packet.packet) return fail("out of memory");
    PacketDigest digest;
    int read = 0;
    while ((read = ff.av_read_frame(input.format, packet.packet)) >= 0) {
        if (packet.packet->stream_index == input.stream->index) {
            ++file.frames;
            digest.add(*packet.packet);
        } else if (input.sound && packet.packet->stream_index == input.sound->index) {
            digest.add(*packet.packet);
        }
        ff.av_packet_unref(packet.packet);
    }
    if (read != AVERROR_EOF) return damaged(av_message(ff, read) + " after " + std::to_string(file.frames) + " frames");
    if (const uint64_t expected = file.part.end - file.part.first; file.frames != expected) {
        return damaged("it holds " + std::to_string(file.frames) + " of the " + std::to_string(expected) +
                       " frames its tags name");
    }
    // Films written before the digest have none; a part of that build is refused as such.
    if (const std::optional<std::string> written = packet_digest_tag(tags)) {
        std::error_code error;
        const uintmax_t bytes = fs::file_size(path, error);
        if (error) return damaged(error.message());
        const std::string found = digest_text(digest, bytes);
        if (found.substr(0, 14) != written->substr(0, 14)) {
            return damaged("its frames aren't the ones it was written with (" + found.substr(0, 14) + ", not " +
                           written->substr(0, 14) + ")");
        }
        if (found != *written) {
            const std::string_view length = std::string_view(*written).substr(std::min<size_t>(written->size(), 21));
            return damaged("it is " + std::to_string(bytes) + " bytes long, not the " +
                           std::to_string(parse_u64(length).value_or(0)) + " it was written with");
        }
    }
    return file;
}

int join_films(const JoinMode& join) {
    Result<const Ffmpeg*> library = ffmpeg();
    if (!library) exit_with_diagnostic(library.error());
    std::vector<Named> parts;
    for (const std::string& path : join.parts) {
        // Every part is read whole and checked before anything is written.
        Result<PartFile> file = read_film_part(path, true);
        if (!file) exit_with_diagnostic(file.error());
        parts.push_back({.path = path, .part = file->part});
    }
    if (std::optional<std::string> refused = refusal(parts)) exit_with_diagnostic(*refused);
    Result<FilmPlan> plan = plan_film(join.output, false);
    const auto* video = plan ? std::get_if<VideoPlan>(&*plan) : nullptr;
    if (!video) exit_with_diagnostic("the join writes a video (.webm, .mkv or .mp4), not " + join.output);
    if (Status copied = copy_parts(**library, parts, *video); !copied) {
        exit_with_diagnostic("the join didn't save: " + copied.error());
    }
    uint64_t frames = parts.front().part.run.frames;
    std::printf("[join] %s, %llu frames from %zu parts\n", join.output.c_str(), static_cast<unsigned long long>(frames),
                parts.size());
    std::fflush(stdout);
    return 0;
}

}  // namespace orvane
