// Demux, decode and resample a sound file to the films' format in one pass, and its identity.
#include "orvane/film/audio_track.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "orvane/film/ffmpeg.h"

namespace orvane {

namespace {

// FFmpeg's objects of one decode, freed whatever way it ends.
struct Decoding {
    // Every FFmpeg call goes through this table, including the frees in the destructor, so the
    // table must outlive the decode.
    const Ffmpeg& ff;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    // Runs on every return from decode_track, the early failures included, when the later objects
    // were never allocated.
    ~Decoding() {
        ff.av_frame_free(&frame);
        ff.av_packet_free(&packet);
        ff.swr_free(&resampler);
        ff.avcodec_free_context(&decoder);
        ff.avformat_close_input(&format);
    }
};

// Reads the whole file in 64 KiB chunks, feeding each to CRC-32 and counting its bytes; a
// 1000-byte a.mp3 with CRC 0x1c291ca3 gives "a.mp3 1000 crc32:1c291ca3".
Result<std::string> identity_of(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return fail("doesn't open");
    uLong crc = crc32_z(0, nullptr, 0);
    uint64_t bytes = 0;
    std::array<char, 1 << 16> chunk{};
    // The final short read clears the stream's state, but its gcount still holds the bytes it got,
    // so they are hashed before the loop ends.
    while (file) {
        file.read(chunk.data(), chunk.size());
        const auto got = static_cast<size_t>(file.gcount());
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(chunk.data()), got);
        bytes += got;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(crc));
    return path.filename().string() + " " + std::to_string(bytes) + " crc32:" + hex;
}

// Resamples what `frame` holds (none: what the resampler still keeps) onto the end of `out`.
Status convert(Decoding& d, const AVFrame* frame, std::vector<float>& out) {
    const int in_count = frame ? frame->nb_samples : 0;
    // Output room is the input count scaled to 48 kHz plus 4096 frames for what the resampler
    // keeps buffered. 1024 samples at 44100 Hz give 1024*48000/44100 = 1114, so 5210 frames. A
    // flush (no frame) offers only the 4096 spare frames.
    const int room = in_count * static_cast<int>(kTrackRate) / std::max(1, frame ? frame->sample_rate : 1) + 4096;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(room) * kTrackChannels);
    // The vector is grown first, and the resampler writes interleaved float frames straight into
    // its new tail through one packed-stereo pointer.
    auto* target = reinterpret_cast<uint8_t*>(out.data() + at);
    const int made = d.ff.swr_convert(d.resampler, &target, room,
                                      frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, in_count);
    if (made < 0) {
        out.resize(at);
        return fail("doesn't resample: " + av_message(d.ff, made));
    }
    // Shrinks back to the frames actually made, so unused room never remains as trailing zero
    // samples.
    out.resize(at + static_cast<size_t>(made) * kTrackChannels);
    return Ok{};
}

Status receive_all(Decoding& d, std::vector<float>& out) {
    while (true) {
        const int received = d.ff.avcodec_receive_frame(d.decoder, d.frame);
        // EAGAIN means the decoder wants another packet and EOF means it is drained; both end this
        // pass successfully.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return Ok{};
        if (received < 0) return fail("doesn't decode: " + av_message(d.ff, received));
        Status converted = convert(d, d.frame, out);
        if (!converted) return converted;
    }
}

}  // namespace

Result<AudioTrack> decode_track(const std::filesystem::path& path) {
    Result<const Ffmpeg*> library = ffmpeg();
    if (!library) return fail(library.error());
    const Ffmpeg& ff = **library;
    ff.av_log_set_level(AV_LOG_QUIET);
    AudioTrack track;
    Result<std::string> identity = identity_of(path);
    if (!identity) return fail(identity.error());
    track.identity = *identity;

    // From here on, each return leaves the cleanup to d's destructor.
    Decoding d{.ff = ff};
    if (const int opened = ff.avformat_open_input(&d.format, path.c_str(), nullptr, nullptr); opened < 0) {
        return fail("doesn't open: " + av_message(ff, opened));
    }
    if (const int found = ff.avformat_find_stream_info(d.format, nullptr); found < 0) {
        return fail("doesn't read: " + av_message(ff, found));
    }
    const AVCodec* codec = nullptr;
    const int index = ff.av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || !codec) return fail("holds no sound");
    d.decoder = ff.avcodec_alloc_context3(codec);
    if (!d.decoder) return fail("doesn't decode: out of memory");
    ff.avcodec_parameters_to_context(d.decoder, d.format->streams[index]->codecpar);
    if (const int started = ff.avcodec_open2(d.decoder, codec, nullptr); started < 0) {
        return fail("doesn't decode: " + av_message(ff, started));
    }
    AVChannelLayout stereo{};
    ff.av_channel_layout_default(&stereo, kTrackChannels);
    AVChannelLayout source = d.decoder->ch_layout;
    // A decoder reporting no channels is treated as stereo, so the resampler can still be set up.
    if (source.nb_channels <= 0) ff.av_channel_layout_default(&source, 2);
    const int made = ff.swr_alloc_set_opts2(&d.resampler, &stereo, AV_SAMPLE_FMT_FLT, kTrackRate, &source,
                                            d.decoder->sample_fmt, d.decoder->sample_rate, 0, nullptr);
    ff.av_channel_layout_uninit(&stereo);
    // The sample-rate check comes after setup, so a stream without a rate also fails as "doesn't
    // resample".
    if (made < 0 || !d.resampler || ff.swr_init(d.resampler) < 0 || d.decoder->sample_rate <= 0) {
        return fail("doesn't resample");
    }
    d.packet = ff.av_packet_alloc();
    d.frame = ff.av_frame_alloc();
    if (!d.packet || !d.frame) return fail("doesn't decode: out of memory");

    int read = 0;
    // Reads the packets of every stream but decodes only the chosen audio stream, draining frames
    // after each send. Each packet is unreferenced on every path before the next read or return.
    while ((read = ff.av_read_frame(d.format, d.packet)) >= 0) {
        if (d.packet->stream_index == index) {
            const int sent = ff.avcodec_send_packet(d.decoder, d.packet);
            // A damaged packet is skipped, as players do; a failing decoder ends the read.
            if (sent < 0 && sent != AVERROR_INVALIDDATA) {
                ff.av_packet_unref(d.packet);
                return fail("doesn't decode: " + av_message(ff, sent));
            }
            if (Status got = receive_all(d, track.samples); !got) {
                ff.av_packet_unref(d.packet);
                return fail(got.error());
            }
        }
        ff.av_packet_unref(d.packet);
    }
    // Only a clean end of file counts; any other negative read is reported as a read error.
    if (read != AVERROR_EOF) return fail("doesn't read: " + av_message(ff, read));
    // A null packet puts the decoder into drain mode. receive_all collects its last frames, and
    // convert with no frame empties the resampler.
    ff.avcodec_send_packet(d.decoder, nullptr);
    if (Status got = receive_all(d, track.samples); !got) return fail(got.error());
    if (Status flushed = convert(d, nullptr, track.samples); !flushed) return fail(flushed.error());
    // A file that decodes to no samples is reported the same way as one with no audio stream.
    if (track.samples.empty()) return fail("holds no sound");
    return track;
}

// Averages each interleaved left/right pair; a frame of (0.4, -0.2) mixes to 0.1.
std::vector<float> mono_mix(const AudioTrack& track) {
    std::vector<float> mono(track.frames());
    for (size_t i = 0; i < mono.size(); ++i) {
        mono[i] = 0.5f * (track.samples[2 * i] + track.samples[2 * i + 1]);
    }
    return mono;
}

}  // namespace orvane
