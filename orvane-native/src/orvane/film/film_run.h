// Which run a film belongs to and which of its frames it holds, written as tags in the container, so
// that parts rendered apart (other processes, other machines) are checked before they are joined:
// the run is everything that decides its frames, the range is where the part sits in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/app/args.h"
#include "orvane/core/result.h"

namespace orvane {

struct FilmRun {
    std::string size;  // the logical size, scale and frame rate, as numbers read them
    std::string scale;
    std::string fps;
    uint64_t frames = 0;  // the whole run's
    std::string options;  // every other option given that changes a frame, in the order given
    std::string build;    // the program's version
    std::string sound;    // the track the frames follow (name, size, digest); empty without one

    bool operator==(const FilmRun&) const = default;
};

// Frames first to end - 1 of a run.
struct FilmPart {
    FilmRun run;
    uint64_t first = 0;
    uint64_t end = 0;

    bool operator==(const FilmPart&) const = default;
};

using FilmTags = std::vector<std::pair<std::string, std::string>>;

// `sound` is the identity of the track the run follows (AudioTrack::identity), empty without one.
FilmRun film_run(const Args& args, uint64_t frames, std::string_view build, std::string_view sound = {});

// The command line without the program's name and without the options known not to change a frame
// (where the output goes, what is measured or compared, how a window presents) and those the run
// records on its own (size, scale, rate, length); an option the framework doesn't know counts, so an
// application's options are kept whatever they are.
std::string frame_options(ArgList raw);

// The frames of part `part.index` of `part.count` of a run of `frames`: floor(K·F/N) to
// floor((K+1)·F/N) - 1.
FrameSlice part_frames(FramePart part, uint64_t frames);

FilmTags film_tags(const FilmPart& part);

// The part a film's tags describe (names in any letter case); an error when a tag is missing or
// doesn't read. A film without a sound tag follows no track.
Result<FilmPart> part_from_tags(const FilmTags& tags);

// Where two runs differ, as "{what} {a}, not {b}"; empty when they are the same.
std::string run_difference(const FilmRun& a, const FilmRun& b);

}  // namespace orvane
