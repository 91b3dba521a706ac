// Film parts joined into one film by copying their packets, without re-encoding. The parts are
// checked first (each whole and unchanged, one run of one build, no frame missing, none held twice)
// and the film is written under a partial name and renamed when whole, so a refused or failed join
// leaves no output file.
#pragma once

#include <cstdint>
#include <filesystem>

#include "orvane/app/args.h"
#include "orvane/core/result.h"
#include "orvane/film/film_run.h"

namespace orvane {

// The run and frame range a video's tags give it, and the frames it holds when `check`, which reads
// every packet (copying nothing) and holds them to the count and digest in its tags: a part cut
// short or damaged is an error naming it.
struct PartFile {
    FilmPart part;
    uint64_t frames = 0;
};
Result<PartFile> read_film_part(const std::filesystem::path& path, bool check);

// The whole join: prints "[join] OUT, F frames from N parts" and returns 0, or ends the process with
// one line and status 1.
int join_films(const JoinMode& join);

}  // namespace orvane
