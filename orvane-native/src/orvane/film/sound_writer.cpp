// The sound encoder of a film: frames cut from the run's samples on the packet grid, packets outside
// the film's share of the grid dropped, the rest written with times from the film's first frame.
#include "orvane/film/sound_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace orvane {

namespace {

// Packets encoded before a part's first one (and after its last) and dropped: 80 ms of Opus,
// 85 ms of AAC, well past either codec's priming and look-ahead.
constexpr uint64_t kPrerollPackets = 4;
constexpr int kRate = 48000;
constexpr int kChannels = 2;

uint64_t ceil_div(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

}  // namespace

struct SoundWriter::Codec {
    const Ffmpeg& ff;
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    FilmSound sound;
    uint64_t frame_size = 0;
    uint64_t keep_from = 0;   // grid packets kept: keep_from up to keep_end
    uint64_t keep_end = 0;
    uint64_t next = 0;        // the next sample of the run to encode
    uint64_t feed_end = 0;    // where encoding stops
    // Matroska states the codec's delay in its header (CodecDelay) and takes no time below zero:
    // there packets are timed by their first sample including the delay, so the first is at 0.
    int64_t delay_in_times = 0;

    ~Codec() {
        ff.av_frame_free(&frame);
        ff.av_packet_free(&packet);
        ff.avcodec_free_context(&encoder);
    }

    Status drain() {
        while (true) {
            const int received = ff.avcodec_receive_packet(encoder, packet);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return Ok{};
            if (received < 0) return fail("the sound encoder failed: " + av_message(ff, received));
            // Its place on the grid: its first sample before the codec's delay, in the run.
            const auto start =
                static_cast<int64_t>(sound.first) + packet->pts + encoder->initial_padding - delay_in_times;
            const uint64_t index = start < 0 ? 0 : static_cast<uint64_t>(start) / frame_size;
            if (index < keep_from || index >= keep_end) {
                ff.av_packet_unref(packet);
                continue;
            }
            ff.av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = ff.av_interleaved_write_frame(format, packet);
            if (written < 0) return fail("the sound didn't write: " + av_message(ff, written));
        }
    }

    // One encoder frame from the run's sample `next` (the last may be short).
    Status encode_frame() {
        const uint64_t count = std::min(frame_size, feed_end - next);
        if (const int writable = ff.av_frame_make_writable(frame); writable < 0) {
            return fail("the sound encoder failed: " + av_message(ff, writable));
        }
        frame->nb_samples = static_cast<int>(count);
        const bool planar = encoder->sample_fmt == AV_SAMPLE_FMT_FLTP;
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t at = (next + i) * kChannels;
            for (int c = 0; c < kChannels; ++c) {
                const float value = at + static_cast<uint64_t>(c) < sound.samples.size() ? sound.samples[at + static_cast<uint64_t>(c)] : 0.0f;
                if (planar) {
                    reinterpret_cast<float*>(frame->data[c])[i] = value;
                } else {
                    reinterpret_cast<float*>(frame->data[0])[i * kChannels + static_cast<uint64_t>(c)] = value;
                }
            }
        }
        frame->pts = static_cast<int64_t>(next) - static_cast<int64_t>(sound.first) + delay_in_times;
        next += count;
        if (const int sent = ff.avcodec_send_frame(encoder, frame); sent < 0) {
            return fail("the sound encoder failed: " + av_message(ff, sent));
        }
        return drain();
    }
};

SoundWriter::SoundWriter(std::unique_ptr<Codec> codec) : codec_(std::move(codec)) {}
SoundWriter::~SoundWriter() = default;

Result<std::unique_ptr<SoundWriter>> SoundWriter::open(const Ffmpeg& ff, AVFormatContext* format, const char* muxer,
                                                       const FilmSound& sound) {
    const bool aac = std::strcmp(muxer, "mp4") == 0;
    const char* name = aac ? "aac" : "libopus";
    const AVCodec* found = ff.avcodec_find_encoder_by_name(name);
    if (!found) return fail(std::string("this FFmpeg has no ") + name + " encoder");
    auto codec = std::unique_ptr<Codec>(new Codec{.ff = ff, .format = format, .sound = sound});
    AVCodecContext* context = ff.avcodec_alloc_context3(found);
    codec->encoder = context;
    if (!context) return fail("the sound encoder didn't start: out of memory");
    context->sample_rate = kRate;
    context->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
    ff.av_channel_layout_default(&context->ch_layout, kChannels);
    context->time_base = AVRational{1, kRate};
    context->bit_rate = aac ? 192000 : 160000;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int started = ff.avcodec_open2(context, found, nullptr); started < 0) {
        return fail(std::string("the ") + name + " encoder didn't start: " + av_message(ff, started));
    }
    codec->stream = ff.avformat_new_stream(format, nullptr);
    if (!codec->stream) return fail("the sound stream wasn't created");
    ff.avcodec_parameters_from_context(codec->stream->codecpar, context);
    codec->stream->time_base = context->time_base;

    codec->delay_in_times = aac ? 0 : context->initial_padding;
    codec->frame_size = context->frame_size > 0 ? static_cast<uint64_t>(context->frame_size) : 1024;
    const uint64_t f = codec->frame_size;
    const bool last = sound.end >= sound.run_end;
    codec->keep_from = ceil_div(sound.first, f);
    codec->keep_end = last ? UINT64_MAX : ceil_div(sound.end, f);
    codec->next = (codec->keep_from > kPrerollPackets ? codec->keep_from - kPrerollPackets : 0) * f;
    codec->feed_end = last ? sound.run_end : (codec->keep_end + kPrerollPackets) * f;

    codec->frame = ff.av_frame_alloc();
    codec->packet = ff.av_packet_alloc();
    if (!codec->frame || !codec->packet) return fail("the sound encoder didn't start: out of memory");
    codec->frame->format = context->sample_fmt;
    codec->frame->sample_rate = kRate;
    codec->frame->nb_samples = static_cast<int>(f);
    ff.av_channel_layout_default(&codec->frame->ch_layout, kChannels);
    if (ff.av_frame_get_buffer(codec->frame, 0) < 0) return fail("the sound encoder didn't start: out of memory");
    return std::unique_ptr<SoundWriter>(new SoundWriter(std::move(codec)));
}

Status SoundWriter::write_until(uint64_t until) {
    Codec& c = *codec_;
    const uint64_t stop = std::min(c.feed_end, c.sound.first + until);
    while (c.next < stop && c.next + c.frame_size <= c.feed_end) {
        if (Status encoded = c.encode_frame(); !encoded) return encoded;
    }
    return Ok{};
}

Status SoundWriter::finish() {
    Codec& c = *codec_;
    while (c.next < c.feed_end) {
        if (Status encoded = c.encode_frame(); !encoded) return encoded;
    }
    if (const int sent = c.ff.avcodec_send_frame(c.encoder, nullptr); sent < 0) {
        return fail("the sound encoder failed: " + av_message(c.ff, sent));
    }
    return c.drain();
}

}  // namespace orvane
