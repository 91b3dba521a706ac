// A film's container being written: FFmpeg's muxer and the open file under a partial name beside
// the final one, claimed for as long as this run lives. It is closed when it goes and removed unless
// `finish` renamed it into place, so a film that fails or is abandoned leaves no output file; a run
// killed outright leaves its partial file, which the next run of the film removes. Once closed, its
// packets are read back and their digest written into its tags, so a reader can tell it is whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/core/result.h"
#include "orvane/film/ffmpeg.h"
#include "orvane/film/film_run.h"
#include "orvane/film/partial_file.h"

namespace orvane {

// A film's video and sound packets in the order they are stored, as a CRC-32 of each one's size and
// bytes, and the file's length: what a part is held to when it is joined.
struct PacketDigest {
    uint32_t crc = 0;

    void add(const AVPacket& packet);
};

inline constexpr const char* kPacketDigestTag = "ORVANE_PACKETS";

// The tag's text: "crc32:" and eight hex digits, then " bytes:" and the file's length in 20 digits.
std::string digest_text(const PacketDigest& digest, uint64_t file_bytes);

// The digest of the video packets of the film at `path`, as a reader gets them.
Result<PacketDigest> digest_of_film(const Ffmpeg& ff, const std::filesystem::path& path);

// The digest a film's tags hold; none in films written before it was kept.
std::optional<std::string> packet_digest_tag(const FilmTags& tags);

struct ContainerFile {
    explicit ContainerFile(const Ffmpeg& library) : ff(library) {}
    ContainerFile(const ContainerFile&) = delete;
    ContainerFile& operator=(const ContainerFile&) = delete;
    ~ContainerFile();

    // Starts the `muxer` (FFmpeg's name) and opens the partial file of `path`.
    Status open(const std::filesystem::path& path, const char* muxer);
    // Writes the header with the muxer's `options` (FFmpeg's status).
    int write_header(AVDictionary** options);
    // Writes the trailer, closes the file, writes the digest into it and renames it to its final name.
    Status finish();

    const Ffmpeg& ff;
    AVFormatContext* format = nullptr;
    std::filesystem::path final_path;
    PartialClaim partial;    // empty until the file is open
    int64_t header_end = 0;  // where the header ended in the file
    bool finished = false;
};

}  // namespace orvane
