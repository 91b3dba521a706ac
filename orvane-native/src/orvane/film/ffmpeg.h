// FFmpeg's libraries, opened the first time a film is written or joined. Linked, they and the
// codec libraries they pull in cost every run about 0.04 s and 16 MiB before `main`, though only
// films use them. Calls go through `Ffmpeg`, whose members have the headers' own types.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "orvane/core/result.h"

namespace orvane {

// Every FFmpeg function the films call, with the library that holds it.
#define ORVANE_FFMPEG_FUNCTIONS(X)              \
    X(avutil, av_strerror)                      \
    X(avutil, av_log_set_level)                 \
    X(avutil, av_d2q)                           \
    X(avutil, av_rescale_q)                     \
    X(avutil, av_opt_set)                       \
    X(avutil, av_dict_set)                      \
    X(avutil, av_dict_get)                      \
    X(avutil, av_dict_free)                     \
    X(avutil, av_frame_alloc)                   \
    X(avutil, av_frame_free)                    \
    X(avutil, av_frame_get_buffer)              \
    X(avutil, av_frame_make_writable)           \
    X(avutil, av_channel_layout_default)        \
    X(avutil, av_channel_layout_uninit)         \
    X(avcodec, av_packet_alloc)                 \
    X(avcodec, av_packet_free)                  \
    X(avcodec, av_packet_unref)                 \
    X(avcodec, av_packet_rescale_ts)            \
    X(avcodec, avcodec_find_encoder_by_name)    \
    X(avcodec, avcodec_alloc_context3)          \
    X(avcodec, avcodec_free_context)            \
    X(avcodec, avcodec_open2)                   \
    X(avcodec, avcodec_send_frame)              \
    X(avcodec, avcodec_receive_packet)          \
    X(avcodec, avcodec_parameters_from_context) \
    X(avcodec, avcodec_parameters_copy)         \
    X(avcodec, avcodec_parameters_to_context)   \
    X(avcodec, avcodec_find_decoder)            \
    X(avcodec, avcodec_send_packet)             \
    X(avcodec, avcodec_receive_frame)           \
    X(avcodec, av_packet_get_side_data)         \
    X(avformat, avformat_alloc_output_context2) \
    X(avformat, avformat_free_context)          \
    X(avformat, avformat_new_stream)            \
    X(avformat, avformat_write_header)          \
    X(avformat, avformat_open_input)            \
    X(avformat, avformat_close_input)           \
    X(avformat, av_find_best_stream)            \
    X(avformat, avformat_find_stream_info)      \
    X(avformat, av_read_frame)                  \
    X(avformat, av_write_frame)                 \
    X(avformat, av_interleaved_write_frame)     \
    X(avformat, av_write_trailer)               \
    X(avformat, avio_open)                      \
    X(avformat, avio_closep)                    \
    X(avformat, avio_seek)                      \
    X(swscale, sws_getCachedContext)            \
    X(swscale, sws_setColorspaceDetails)        \
    X(swscale, sws_getCoefficients)             \
    X(swscale, sws_scale)                       \
    X(swscale, sws_freeContext)                 \
    X(swresample, swr_alloc_set_opts2)          \
    X(swresample, swr_init)                     \
    X(swresample, swr_convert)                  \
    X(swresample, swr_free)

struct Ffmpeg {
#define ORVANE_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
    ORVANE_FFMPEG_FUNCTIONS(ORVANE_FFMPEG_MEMBER)
#undef ORVANE_FFMPEG_MEMBER
};

// The libraries of the major versions these headers describe, opened once and kept for the
// process's life; or why they are not there ("films need FFmpeg's libraries: …").
Result<const Ffmpeg*> ffmpeg();

// FFmpeg's text for one of its error codes.
std::string av_message(const Ffmpeg& ff, int code);

}  // namespace orvane
