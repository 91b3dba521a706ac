// A sound file decoded whole for a film: stereo 32-bit float at 48 kHz (the films' rate), through
// FFmpeg's libraries as the films open them, with a mono mix for the analysis and the identity a
// film's tags carry so that parts of different tracks don't join. Plain values, owned by the run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "orvane/core/result.h"

namespace orvane {

inline constexpr uint32_t kTrackRate = 48000;
inline constexpr uint32_t kTrackChannels = 2;

struct AudioTrack {
    std::vector<float> samples;  // interleaved stereo at kTrackRate
    std::string identity;        // "NAME BYTES crc32:XXXXXXXX" of the file
    uint64_t frames() const { return samples.size() / kTrackChannels; }
    double duration() const { return static_cast<double>(frames()) / kTrackRate; }
};

// The file at `path` decoded whole (its first audio stream), or why not.
Result<AudioTrack> decode_track(const std::filesystem::path& path);

// The track's two channels mixed to one.
std::vector<float> mono_mix(const AudioTrack& track);

}  // namespace orvane
