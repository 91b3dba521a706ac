// libFuzzer entry for a film's tags as the join reads them from a part's container: the input is
// NUL-separated pieces, taken as name and value in turn. Any tags give a part or a reason; a part
// read has a range inside its run, reads back from the tags written for it, and splitting its run
// into parts tiles the frames without a gap or an overlap. Built with -DSQUELM_FUZZ=ON and run by
// scripts/fuzz.sh film_tags.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "orvane/film/film_run.h"
#include "nul_pieces.h"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "film_tags_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> pieces = nul_pieces(data, size);
    orvane::FilmTags tags;
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) tags.emplace_back(pieces[i], pieces[i + 1]);

    const orvane::Result<orvane::FilmPart> part = orvane::part_from_tags(tags);
    if (!part) {
        require(!part.error().empty(), "a refusal without a reason");
        return 0;
    }
    require(part->first < part->end && part->end <= part->run.frames, "a range outside its run");
    const orvane::Result<orvane::FilmPart> again = orvane::part_from_tags(orvane::film_tags(part.value()));
    require(again && again.value() == part.value(), "the tags written for a part don't read back as it");
    require(orvane::run_difference(part->run, part->run).empty(), "a run differs from itself");
    orvane::FilmRun other = part->run;
    other.build += "+1";
    require(!orvane::run_difference(part->run, other).empty(), "another build makes no difference");

    // The run split into a few parts, their count taken from the range: each part starts where the
    // one before ended, and together they hold every frame.
    const uint64_t frames = part->run.frames;
    for (const uint64_t count : {part->first % 7 + 1, part->end % 1000 + 1, uint64_t{0xffffffff}}) {
        uint64_t next = 0;
        const uint32_t parts = static_cast<uint32_t>(count);
        for (uint32_t k = 0; k < parts && k < 64; ++k) {
            const orvane::FrameSlice slice = orvane::part_frames({.index = k, .count = parts}, frames);
            require(slice.first == next && slice.first <= slice.end && slice.end <= frames, "parts that don't tile");
            next = slice.end;
        }
        if (parts <= 64) require(next == frames, "parts that don't cover the run");
        const orvane::FrameSlice last = orvane::part_frames({.index = parts - 1, .count = parts}, frames);
        require(last.end == frames && last.first <= last.end, "the last part doesn't end the run");
    }
    return 0;
}
