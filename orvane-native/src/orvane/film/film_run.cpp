// A film's run and frame range to and from its container tags.
#include "orvane/film/film_run.h"

#include <algorithm>
#include <array>
#include <limits>

#include "orvane/app/options.h"
#include "orvane/core/format.h"

namespace orvane {

namespace {

// Tag names as written into the container; `tag` matches them in any letter case.
// ORVANE_RUN_FRAMES is the whole run's length, while ORVANE_FRAMES is this part's range as
// "first:end".
constexpr std::string_view kSize = "ORVANE_SIZE";
constexpr std::string_view kScale = "ORVANE_SCALE";
constexpr std::string_view kFps = "ORVANE_FPS";
constexpr std::string_view kRunFrames = "ORVANE_RUN_FRAMES";
constexpr std::string_view kOptions = "ORVANE_OPTIONS";
constexpr std::string_view kBuild = "ORVANE_BUILD";
constexpr std::string_view kFrames = "ORVANE_FRAMES";
constexpr std::string_view kSound = "ORVANE_SOUND";

// Folds only ASCII a–z. Keys of different lengths never match, because the four-iterator
// `std::equal` compares lengths first.
bool same_name(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
        return upper(x) == upper(y);
    });
}

// The first key that matches wins. The pointer refers into `tags` and is null when no key matches.
const std::string* tag(const FilmTags& tags, std::string_view name) {
    for (const auto& [key, value] : tags) {
        if (same_name(key, name)) return &value;
    }
    return nullptr;
}

}  // namespace

// Numbers go through `format_shortest`, so equal settings give equal text and `run_difference` can
// compare runs as strings.
FilmRun film_run(const Args& args, uint64_t frames, std::string_view build, std::string_view sound) {
    return {
        .size = format_shortest(args.size[0]) + "x" + format_shortest(args.size[1]),
        .scale = format_shortest(args.scale),
        .fps = format_shortest(args.fps),
        .frames = frames,
        .options = frame_options(args.raw),
        .build = std::string(build),
        .sound = std::string(sound),
    };
}

std::string frame_options(ArgList raw) {
    std::string text;
    // Starts at 1 to leave out the program's name.
    for (size_t i = 1; i < raw.size(); ++i) {
        const std::string& word = raw[i];
        // The framework's options that change no frame are left out, with their value; one that may
        // go without its value ("--bench [N]") takes the next word only when it reads as one.
        const Option* option = framework_option(word);
        if (option && !option->changes_frames) {
            // A '[' in the option's argument marks an optional value. For "--bench 5", the 5 is
            // skipped only if `parse` accepts it; otherwise only "--bench" is dropped and the next
            // word is judged on its own.
            const bool optional = option->argument.starts_with('[');
            const bool has_value = !option->argument.empty() &&
                                   (!optional || (i + 1 < raw.size() && option->parse && option->parse(raw[i + 1])));
            if (has_value) ++i;
            continue;
        }
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

FrameSlice part_frames(FramePart part, uint64_t frames) {
    // K·(F mod N) < N² fits in 64 bits, N being a 32-bit number.
    auto start = [&](uint64_t k) { return k * (frames / part.count) + k * (frames % part.count) / part.count; };
    return {.first = start(part.index), .end = start(uint64_t{part.index} + 1)};
}

FilmTags film_tags(const FilmPart& part) {
    FilmTags tags{
        {std::string(kSize), part.run.size},
        {std::string(kScale), part.run.scale},
        {std::string(kFps), part.run.fps},
        {std::string(kRunFrames), std::to_string(part.run.frames)},
        {std::string(kOptions), part.run.options},
        {std::string(kBuild), part.run.build},
        {std::string(kFrames), std::to_string(part.first) + ":" + std::to_string(part.end)},
    };
    // The sound tag is written only for a run with a track. `part_from_tags` reads a missing one
    // as empty, so the run reads back unchanged.
    if (!part.run.sound.empty()) tags.emplace_back(std::string(kSound), part.run.sound);
    return tags;
}

Result<FilmPart> part_from_tags(const FilmTags& tags) {
    FilmPart part;
    std::array<std::pair<std::string_view, std::string*>, 5> texts = {{
        {kSize, &part.run.size},
        {kScale, &part.run.scale},
        {kFps, &part.run.fps},
        {kOptions, &part.run.options},
        {kBuild, &part.run.build},
    }};
    // Copied verbatim; the first missing tag is the one named in the error.
    for (auto& [name, field] : texts) {
        const std::string* value = tag(tags, name);
        if (!value) return fail("it has no " + std::string(name) + " tag");
        *field = *value;
    }
    const std::string* frames = tag(tags, kRunFrames);
    // A missing tag and one that doesn't read as a number fail alike.
    const std::optional<uint64_t> count = frames ? parse_u64(*frames) : std::nullopt;
    if (!count) return fail("its " + std::string(kRunFrames) + " tag is missing or no number");
    part.run.frames = *count;
    if (const std::string* sound = tag(tags, kSound)) part.run.sound = *sound;
    const std::string* range = tag(tags, kFrames);
    const std::optional<NumberRange> slice =
        range ? parse_range(*range, ':', std::numeric_limits<uint64_t>::max()) : std::nullopt;
    // The part's end may not pass the run's length, so a joined set can't claim frames beyond the
    // run.
    if (!slice || slice->high > *count) return fail("its " + std::string(kFrames) + " tag is missing or no range");
    part.first = slice->low;
    part.end = slice->high;
    return part;
}

std::string run_difference(const FilmRun& a, const FilmRun& b) {
    auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    // Fields are checked in a fixed order and only the first difference is reported. For example,
    // sizes "1280x720" and "640x360" give "size 1280x720, not 640x360".
    if (a.size != b.size) return "size " + a.size + ", not " + b.size;
    if (a.scale != b.scale) return "scale " + a.scale + ", not " + b.scale;
    if (a.fps != b.fps) return "frame rate " + a.fps + ", not " + b.fps;
    if (a.frames != b.frames) return std::to_string(a.frames) + " frames, not " + std::to_string(b.frames);
    if (a.options != b.options) return "options " + quoted(a.options) + ", not " + quoted(b.options);
    if (a.build != b.build) return "build " + a.build + ", not " + b.build;
    if (a.sound != b.sound) {
        // An empty sound reads as "no sound" rather than as empty quotes.
        auto named = [&](const std::string& sound) { return sound.empty() ? std::string("no sound") : "sound " + quoted(sound); };
        return named(a.sound) + ", not " + named(b.sound);
    }
    return {};
}

}  // namespace orvane
