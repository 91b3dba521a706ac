// The FFmpeg side of a film: muxer, encoder, colour conversion and the partial file's life.
#include "orvane/film/video_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "orvane/film/container_file.h"
#include "orvane/film/ffmpeg.h"
#include "orvane/film/png_sequence.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

// Constant quality in 4:2:0, which every player takes. The picture's fine grain is what costs: at
// 320x200 VP9 at crf 10 stays within a mean of 2.5/255 of the rendered frames (crf 20 lands just
// above 2), H.264 at crf 18 within 2.1 and a third of the size; neither shows a difference to the
// eye. VP9's "good" deadline with cpu-used 4 keeps encoding far below a frame's render time.
struct CodecChoice {
    const char* muxer;
    const char* encoder;
    bool even_size;  // 4:2:0 H.264 takes even sides only
};

CodecChoice choice_for(VideoFormat format) {
    switch (format) {
        case VideoFormat::Webm: return {"webm", "libvpx-vp9", false};
        case VideoFormat::Matroska: return {"matroska", "libvpx-vp9", false};
        case VideoFormat::Mp4: return {"mp4", "libx264", true};
    }
    return {"webm", "libvpx-vp9", false};
}

}  // namespace

const char* muxer_name(VideoFormat format) { return choice_for(format).muxer; }

struct VideoWriter::Codec {
    const Ffmpeg& ff;
    ContainerFile file;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    uint32_t width = 0;  // the frames'
    uint32_t height = 0;
    uint32_t coded_width = 0;  // the video's: even where the codec needs it
    uint32_t coded_height = 0;
    std::vector<uint8_t> staging;  // frames grown to the coded size, last row and column repeated
    double fps = 0;
    std::unique_ptr<SoundWriter> sound;  // absent in a silent film; goes before the container closes

    // The encoder's state goes before the container closes.
    ~Codec() {
        ff.sws_freeContext(scaler);
        ff.av_frame_free(&frame);
        ff.av_packet_free(&packet);
        ff.avcodec_free_context(&encoder);
    }

    // Every packet the encoder has ready goes to the file.
    Status drain() {
        while (true) {
            const int received = ff.avcodec_receive_packet(encoder, packet);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return Ok{};
            if (received < 0) return fail("the video encoder failed: " + av_message(ff, received));
            ff.av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = ff.av_interleaved_write_frame(file.format, packet);
            if (written < 0) return fail("the video didn't write: " + av_message(ff, written));
        }
    }
};

VideoWriter::VideoWriter(std::unique_ptr<Codec> codec) : codec_(std::move(codec)) {}
VideoWriter::~VideoWriter() = default;

Result<std::unique_ptr<VideoWriter>> VideoWriter::open(const fs::path& path, VideoFormat format, uint32_t width,
                                                       uint32_t height, double fps, const FilmTags& tags,
                                                       const FilmSound* sound) {
    Result<const Ffmpeg*> library = ffmpeg();
    if (!library) return fail(library.error());
    const Ffmpeg& ff = **library;
    // Our own one-line messages say what went wrong; the libraries' chatter would break the output.
    ff.av_log_set_level(AV_LOG_QUIET);
    const CodecChoice choice = choice_for(format);
    auto codec = std::unique_ptr<Codec>(new Codec{.ff = ff, .file = ContainerFile(ff)});
    codec->width = width;
    codec->height = height;
    codec->coded_width = choice.even_size ? (width + 1) & ~1u : width;
    codec->coded_height = choice.even_size ? (height + 1) & ~1u : height;

    const AVCodec* encoder = ff.avcodec_find_encoder_by_name(choice.encoder);
    if (!encoder) return fail(std::string("this FFmpeg has no ") + choice.encoder + " encoder");
    if (Status opened = codec->file.open(path, choice.muxer); !opened) return fail(opened.error());

    AVCodecContext* context = ff.avcodec_alloc_context3(encoder);
    codec->encoder = context;
    if (!context) return fail("the video encoder didn't start: out of memory");
    // A whole-number rate stays exact; others are the nearest fraction.
    const AVRational rate = ff.av_d2q(fps, 100000);
    context->width = static_cast<int>(codec->coded_width);
    context->height = static_cast<int>(codec->coded_height);
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = av_inv_q(rate);
    context->framerate = rate;
    context->gop_size = std::max(1, static_cast<int>(std::lround(2.0 * fps)));
    context->bit_rate = 0;
    context->color_range = AVCOL_RANGE_MPEG;
    context->colorspace = AVCOL_SPC_BT709;
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_IEC61966_2_1;
    if (codec->file.format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (choice.even_size) {
        ff.av_opt_set(context->priv_data, "preset", "fast", 0);
        ff.av_opt_set(context->priv_data, "crf", "18", 0);
    } else {
        ff.av_opt_set(context->priv_data, "deadline", "good", 0);
        ff.av_opt_set(context->priv_data, "cpu-used", "4", 0);
        ff.av_opt_set(context->priv_data, "row-mt", "1", 0);
        ff.av_opt_set(context->priv_data, "crf", "10", 0);
    }
    if (const int started = ff.avcodec_open2(context, encoder, nullptr); started < 0) {
        return fail(std::string("the ") + choice.encoder + " encoder didn't start: " + av_message(ff, started));
    }

    codec->stream = ff.avformat_new_stream(codec->file.format, nullptr);
    if (!codec->stream) return fail("the video stream wasn't created");
    ff.avcodec_parameters_from_context(codec->stream->codecpar, context);
    codec->stream->time_base = context->time_base;
    codec->stream->avg_frame_rate = rate;
    codec->stream->r_frame_rate = rate;
    codec->fps = fps;
    if (sound) {
        Result<std::unique_ptr<SoundWriter>> opened = SoundWriter::open(ff, codec->file.format, choice.muxer, *sound);
        if (!opened) return fail(opened.error());
        codec->sound = std::move(opened).value();
    }
    for (const auto& [key, value] : tags) ff.av_dict_set(&codec->file.format->metadata, key.c_str(), value.c_str(), 0);
    AVDictionary* options = nullptr;
    if (format == VideoFormat::Mp4) ff.av_dict_set(&options, "movflags", kMp4TagFlags, 0);
    const int header = codec->file.write_header(&options);
    ff.av_dict_free(&options);
    if (header < 0) return fail("the video didn't write: " + av_message(ff, header));

    codec->frame = ff.av_frame_alloc();
    codec->packet = ff.av_packet_alloc();
    if (!codec->frame || !codec->packet) return fail("the video encoder didn't start: out of memory");
    codec->frame->format = context->pix_fmt;
    codec->frame->width = context->width;
    codec->frame->height = context->height;
    codec->frame->color_range = context->color_range;
    codec->frame->colorspace = context->colorspace;
    if (ff.av_frame_get_buffer(codec->frame, 0) < 0) return fail("the video encoder didn't start: out of memory");
    return std::unique_ptr<VideoWriter>(new VideoWriter(std::move(codec)));
}

Status VideoWriter::write(const ReadbackImage& image) {
    if (!codec_) return fail("the video was abandoned");
    Codec& c = *codec_;
    const Ffmpeg& ff = c.ff;
    if (image.width != c.width || image.height != c.height) {
        return fail("a frame of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                    " came for a video of " + std::to_string(c.width) + "x" + std::to_string(c.height));
    }
    const uint8_t* source = image.padded.data();
    int stride = static_cast<int>(image.row_bytes);
    if (c.coded_width != c.width || c.coded_height != c.height) {
        // Odd sides for H.264: the last column and row are repeated, so the edge stays its colour.
        const size_t row = size_t{c.coded_width} * 4;
        c.staging.resize(row * c.coded_height);
        for (uint32_t y = 0; y < c.coded_height; ++y) {
            const uint8_t* from = image.padded.data() + size_t{std::min(y, c.height - 1)} * image.row_bytes;
            uint8_t* to = c.staging.data() + y * row;
            std::memcpy(to, from, size_t{c.width} * 4);
            if (c.coded_width > c.width) std::memcpy(to + size_t{c.width} * 4, to + size_t{c.width - 1} * 4, 4);
        }
        source = c.staging.data();
        stride = static_cast<int>(row);
    }
    const int w = static_cast<int>(c.coded_width);
    const int h = static_cast<int>(c.coded_height);
    SwsContext* const previous = c.scaler;
    c.scaler = ff.sws_getCachedContext(c.scaler, w, h, image.bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA, w, h,
                                       AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP,
                                       nullptr, nullptr, nullptr);
    if (!c.scaler) return fail("the colour conversion for the video didn't start");
    if (c.scaler != previous) {
        // sRGB pixels to BT.709 studio-range YUV, as the stream is tagged.
        const int* const bt709 = ff.sws_getCoefficients(SWS_CS_ITU709);
        ff.sws_setColorspaceDetails(c.scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    if (const int writable = ff.av_frame_make_writable(c.frame); writable < 0) {
        return fail("the video encoder failed: " + av_message(ff, writable));
    }
    const uint8_t* const planes[1] = {source};
    const int strides[1] = {stride};
    ff.sws_scale(c.scaler, planes, strides, 0, h, c.frame->data, c.frame->linesize);
    c.frame->pts = static_cast<int64_t>(next_pts_);
    if (const int sent = ff.avcodec_send_frame(c.encoder, c.frame); sent < 0) {
        return fail("the video encoder failed: " + av_message(ff, sent));
    }
    ++next_pts_;
    if (Status drained = c.drain(); !drained) return drained;
    if (!c.sound) return Ok{};
    // The sound up to this frame's end, so the two streams interleave as they play.
    return c.sound->write_until(static_cast<uint64_t>(std::llround(static_cast<double>(next_pts_) * 48000.0 / c.fps)));
}

Status VideoWriter::finish() {
    if (!codec_) return fail("the video was abandoned");
    Codec& c = *codec_;
    const Ffmpeg& ff = c.ff;
    if (const int sent = ff.avcodec_send_frame(c.encoder, nullptr); sent < 0) {
        return fail("the video encoder failed: " + av_message(ff, sent));
    }
    if (Status drained = c.drain(); !drained) return drained;
    if (c.sound) {
        if (Status flushed = c.sound->finish(); !flushed) return flushed;
    }
    return c.file.finish();
}

void VideoWriter::abort() { codec_.reset(); }

}  // namespace orvane
