// A film's sound stream: the track's samples for the frames the film holds, encoded (Opus in WebM and
// Matroska, AAC in MP4) into the same container as the picture. Packets sit on one grid for the whole
// run (packet j holds samples j·F to (j+1)·F - 1, F the codec's frame), and a part keeps exactly the
// packets that start within its frames, encoded from a few packets before them (and after them, but
// the last part) so that the codec's priming and look-ahead see the real sound: the parts' packets
// joined are the whole film's packets, none lost or doubled. Times are samples from the part's first
// frame, so a part plays on its own and the join shifts it by its place in the run.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "orvane/core/result.h"
#include "orvane/film/ffmpeg.h"

namespace orvane {

// The sound a film carries: interleaved stereo at 48 kHz for the whole run (silence past its end),
// and the run's samples from the film's first frame up to its end.
struct FilmSound {
    std::span<const float> samples;
    uint64_t first = 0;      // the film's first frame, in samples of the run
    uint64_t end = 0;        // its end
    uint64_t run_end = 0;    // the run's end: the last part ends its sound there
};

class SoundWriter {
public:
    // Adds the sound stream to `format` (before its header is written): the encoder for `muxer`'s
    // container ("mp4": AAC, else Opus).
    static Result<std::unique_ptr<SoundWriter>> open(const Ffmpeg& ff, AVFormatContext* format, const char* muxer,
                                                     const FilmSound& sound);
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    // Encodes and writes the sound up to `until` samples after the film's first frame.
    Status write_until(uint64_t until);
    // Encodes the rest, flushes the encoder and writes what it holds.
    Status finish();

    struct Codec;

private:
    explicit SoundWriter(std::unique_ptr<Codec> codec);
    std::unique_ptr<Codec> codec_;
};

}  // namespace orvane
