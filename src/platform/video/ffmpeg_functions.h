// The table of every FFmpeg function the media layer calls, filled by the loader
// (ffmpeg_library.h) from the libraries it opens. FFmpeg's headers still give the types, macros
// and inline helpers; a function of theirs is only ever called through this table, so no program
// links FFmpeg itself.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// X(library, function): the library is the FFmpegSonames member of the library that exports it.
#define FFMPEG_FUNCTIONS(X)                 \
    X(format, avformat_alloc_context)       \
    X(format, avformat_open_input)          \
    X(format, avformat_find_stream_info)    \
    X(format, avformat_close_input)         \
    X(format, av_find_best_stream)          \
    X(format, av_read_frame)                \
    X(format, av_seek_frame)                \
    X(format, avio_alloc_context)           \
    X(format, avio_context_free)            \
    X(codec, avcodec_find_decoder)          \
    X(codec, avcodec_alloc_context3)        \
    X(codec, avcodec_parameters_to_context) \
    X(codec, avcodec_open2)                 \
    X(codec, avcodec_free_context)          \
    X(codec, avcodec_send_packet)           \
    X(codec, avcodec_receive_frame)         \
    X(codec, avcodec_flush_buffers)         \
    X(codec, av_packet_alloc)               \
    X(codec, av_packet_clone)               \
    X(codec, av_packet_unref)               \
    X(codec, av_packet_free)                \
    X(scale, sws_getCachedContext)          \
    X(scale, sws_setColorspaceDetails)      \
    X(scale, sws_getCoefficients)           \
    X(scale, sws_scale)                     \
    X(scale, sws_freeContext)               \
    X(resample, swr_alloc_set_opts2)        \
    X(resample, swr_init)                   \
    X(resample, swr_get_out_samples)        \
    X(resample, swr_convert)                \
    X(resample, swr_free)                   \
    X(util, av_log_set_callback)            \
    X(util, av_malloc)                      \
    X(util, av_free)                        \
    X(util, av_freep)                       \
    X(util, av_dict_set)                    \
    X(util, av_dict_free)                   \
    X(util, av_frame_alloc)                 \
    X(util, av_frame_free)                  \
    X(util, av_rescale_q)                   \
    X(util, av_channel_layout_copy)         \
    X(util, av_channel_layout_compare)      \
    X(util, av_channel_layout_uninit)

struct FFmpegFunctions {
#define FFMPEG_FUNCTION_POINTER(library, function) decltype(&::function) function = nullptr;
    FFMPEG_FUNCTIONS(FFMPEG_FUNCTION_POINTER)
#undef FFMPEG_FUNCTION_POINTER
};
