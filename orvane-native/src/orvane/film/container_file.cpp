// The container's life: muxer and partial file opened together, trailer, digest, close and rename
// on success, and on any other way out the file closed and removed.
#include "orvane/film/container_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace orvane {

namespace fs = std::filesystem;

namespace {

// The digest's place in the tags until the file is closed: as long as the digest's text.
constexpr std::string_view kDigestPending = "crc32:-------- bytes:--------------------";

// Overwrites the placeholder with the digest where the muxer wrote the tags: with the header
// (Matroska) or with the trailer (MP4), never among the packets, so no frame's bytes can pass for it.
Status write_digest(const fs::path& file, std::initializer_list<std::pair<int64_t, int64_t>> regions,
                    const std::string& digest) {
    // Opens the partial file for reading and writing in place; each (begin, end) region is read
    // and searched for the placeholder.
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return fail("its digest can't be added (" + file.string() + ")");
    int64_t found = -1;
    int places = 0;
    std::vector<char> bytes;
    for (const auto& [begin, end] : regions) {
        // An empty or inverted region is skipped, and so is one that can't be read.
        if (end <= begin) continue;
        bytes.resize(static_cast<size_t>(end - begin));
        const ssize_t read = ::pread(fd, bytes.data(), bytes.size(), begin);
        if (read < 0) continue;
        // A short read searches only the bytes it actually got.
        const auto last = bytes.begin() + read;
        // Every occurrence is counted, overlapping ones included, because the search restarts one
        // byte past each match.
        for (auto at = bytes.begin();
             (at = std::search(at, last, kDigestPending.begin(), kDigestPending.end())) != last; ++at) {
            found = begin + (at - bytes.begin());
            ++places;
        }
    }
    // Writes only when the placeholder appears exactly once across both regions; zero or several
    // matches leave the file unchanged and fail. The digest text and the placeholder are both 41
    // characters, so the container's layout keeps its size.
    const bool written =
        places == 1 && ::pwrite(fd, digest.data(), digest.size(), found) == static_cast<ssize_t>(digest.size());
    ::close(fd);
    if (!written) return fail("its digest can't be added (" + file.string() + ")");
    return Ok{};
}

}  // namespace

// Feeds each packet's size as four little-endian bytes and then its data, so packet boundaries
// count: the same bytes split differently give a different CRC.
void PacketDigest::add(const AVPacket& packet) {
    const auto size = static_cast<uint32_t>(packet.size);
    const std::array<Bytef, 4> size_bytes = {static_cast<Bytef>(size), static_cast<Bytef>(size >> 8),
                                             static_cast<Bytef>(size >> 16), static_cast<Bytef>(size >> 24)};
    crc = static_cast<uint32_t>(crc32_z(crc, size_bytes.data(), size_bytes.size()));
    if (packet.size > 0) crc = static_cast<uint32_t>(crc32_z(crc, packet.data, static_cast<size_t>(packet.size)));
}

// Fixed widths keep the text at 41 characters, the placeholder's length; CRC 0xabc and 1234 bytes
// give "crc32:00000abc bytes:00000000000000001234".
std::string digest_text(const PacketDigest& digest, uint64_t file_bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "crc32:%08x bytes:%020llu", static_cast<unsigned>(digest.crc),
                  static_cast<unsigned long long>(file_bytes));
    return text;
}

Result<PacketDigest> digest_of_film(const Ffmpeg& ff, const fs::path& path) {
    AVFormatContext* format = nullptr;
    if (const int opened = ff.avformat_open_input(&format, path.c_str(), nullptr, nullptr); opened < 0) {
        return fail(path.string() + " doesn't open: " + av_message(ff, opened));
    }
    PacketDigest digest;
    const int stream = ff.av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int sound = ff.av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVPacket* packet = ff.av_packet_alloc();
    // With no video stream the read loop never runs, and the negative stream index becomes the
    // error reported.
    int read = stream < 0 ? stream : 0;
    while (packet && read >= 0 && (read = ff.av_read_frame(format, packet)) >= 0) {
        // Only the video stream and, when there is one, the audio stream are digested; packets of
        // other streams are skipped.
        if (packet->stream_index == stream || (sound >= 0 && packet->stream_index == sound)) digest.add(*packet);
        ff.av_packet_unref(packet);
    }
    ff.av_packet_free(&packet);
    ff.avformat_close_input(&format);
    // Only reaching the end of the file counts as a complete read-back.
    if (read != AVERROR_EOF) return fail(path.string() + " doesn't read back: " + av_message(ff, read));
    return digest;
}

// Matches tag keys by raising their lowercase ASCII letters to upper case and comparing against
// the constant as it is; the first match wins.
std::optional<std::string> packet_digest_tag(const FilmTags& tags) {
    const std::string_view name = kPacketDigestTag;
    for (const auto& [key, value] : tags) {
        if (std::equal(key.begin(), key.end(), name.begin(), name.end(),
                       [](char a, char b) { return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == b; })) {
            return value;
        }
    }
    return std::nullopt;
}

// Closes the output and frees the muxer context, then deletes the partial file unless finish got
// as far as the rename.
ContainerFile::~ContainerFile() {
    if (format) {
        if (format->pb) ff.avio_closep(&format->pb);
        ff.avformat_free_context(format);
    }
    if (!finished && !partial.path.empty()) {
        std::error_code ignored;
        fs::remove(partial.path, ignored);
    }
}

// The placeholder tag is set before the header is written, so the muxer stores it with the other
// tags; then the partial file is claimed and the muxer's output opened on it.
Status ContainerFile::open(const fs::path& path, const char* muxer) {
    final_path = path;
    if (ff.avformat_alloc_output_context2(&format, nullptr, muxer, nullptr) < 0 || !format) {
        return fail(std::string("this FFmpeg has no ") + muxer + " muxer");
    }
    ff.av_dict_set(&format->metadata, kPacketDigestTag, std::string(kDigestPending).c_str(), 0);
    Result<PartialClaim> claim = claim_partial(path);
    if (!claim) return fail(claim.error());
    partial = std::move(claim).value();
    const fs::path& file = partial.path;
    if (const int opened = ff.avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE); opened < 0) {
        return fail(av_message(ff, opened) + " (" + file.parent_path().string() + ")");
    }
    return Ok{};
}

// header_end is the write position just after the header, the end of the first region write_digest
// searches.
int ContainerFile::write_header(AVDictionary** options) {
    // Matroska's CRC-32 elements would no longer hold once the digest is written into its tags.
    if (std::string_view(format->oformat->name) == "matroska") ff.av_dict_set(options, "write_crc32", "0", 0);
    const int header = ff.avformat_write_header(format, options);
    if (header >= 0) header_end = ff.avio_seek(format->pb, 0, SEEK_CUR);
    return header;
}

Status ContainerFile::finish() {
    // The trailer's start bounds the second searched region, so packet data written before it is
    // never searched.
    const int64_t trailer_at = ff.avio_seek(format->pb, 0, SEEK_CUR);
    if (const int trailer = ff.av_write_trailer(format); trailer < 0) {
        return fail("the video didn't write: " + av_message(ff, trailer));
    }
    if (const int closed = ff.avio_closep(&format->pb); closed < 0) {
        return fail("the video didn't write: " + av_message(ff, closed));
    }
    std::error_code size_error;
    // The size is taken after closing, so it includes the trailer, and it is the byte count
    // written into the digest.
    const auto file_end = static_cast<int64_t>(fs::file_size(partial.path, size_error));
    if (size_error) return fail(size_error.message() + " (" + partial.path.string() + ")");
    // The digest is of the packets as a reader gets them back, which the muxer may have reframed.
    Result<PacketDigest> digest = digest_of_film(ff, partial.path);
    if (!digest) return fail("the video didn't write: " + digest.error());
    const std::string text = digest_text(*digest, static_cast<uint64_t>(file_end));
    // The searched regions are the header (0 to header_end) and the trailer (trailer_at to the
    // file's end).
    if (Status written = write_digest(partial.path, {{0, header_end}, {trailer_at, file_end}}, text); !written) {
        return fail("the video didn't write: " + written.error());
    }
    std::error_code error;
    // The rename comes only after the digest is in place, and finished is set last, so any earlier
    // failure lets the destructor remove the partial file.
    fs::rename(partial.path, final_path, error);
    if (error) return fail(error.message() + " (" + final_path.string() + ")");
    finished = true;
    return Ok{};
}

}  // namespace orvane
