// FFmpeg's libraries, loaded when a video is asked for and not before: a run, a --verify and the
// board's verifiers start without them. The headers the build saw give the types and the sonames
// (libavcodec.so.59 for libavcodec 59); a library whose version is not the build's major, or
// older than the build's, is refused, as its structures may not be the ones compiled in.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace session {

// Every function of FFmpeg the video writer calls, each with the library that has it.
#define GLOUTO_FFMPEG_FUNCTIONS(X)                                                                 \
    X(util, av_strerror)                                                                           \
    X(util, av_malloc)                                                                             \
    X(util, av_free)                                                                               \
    X(util, av_freep)                                                                              \
    X(util, av_log_set_level)                                                                      \
    X(util, av_opt_set)                                                                            \
    X(util, av_frame_alloc)                                                                        \
    X(util, av_frame_free)                                                                         \
    X(util, av_frame_get_buffer)                                                                   \
    X(util, av_frame_make_writable)                                                                \
    X(util, av_channel_layout_default)                                                             \
    X(util, av_channel_layout_copy)                                                                \
    X(codec, avcodec_find_encoder_by_name)                                                         \
    X(codec, avcodec_alloc_context3)                                                               \
    X(codec, avcodec_free_context)                                                                 \
    X(codec, avcodec_open2)                                                                        \
    X(codec, avcodec_parameters_from_context)                                                      \
    X(codec, avcodec_send_frame)                                                                   \
    X(codec, avcodec_receive_packet)                                                               \
    X(codec, av_packet_alloc)                                                                      \
    X(codec, av_packet_free)                                                                       \
    X(codec, av_packet_rescale_ts)                                                                 \
    X(format, avformat_alloc_output_context2)                                                      \
    X(format, avformat_free_context)                                                               \
    X(format, avformat_new_stream)                                                                 \
    X(format, avformat_write_header)                                                               \
    X(format, av_interleaved_write_frame)                                                          \
    X(format, av_write_trailer)                                                                    \
    X(format, avio_alloc_context)                                                                  \
    X(format, avio_context_free)                                                                   \
    X(format, avio_flush)

struct Ffmpeg {
#define GLOUTO_FFMPEG_POINTER(library, name) decltype(&::name) name;
    GLOUTO_FFMPEG_FUNCTIONS(GLOUTO_FFMPEG_POINTER)
#undef GLOUTO_FFMPEG_POINTER
};

// The libraries' functions, loaded on the first call (once for the process); nullptr when they
// cannot be had, and then ffmpeg_missing() says why, as "not available: ...".
const Ffmpeg* load_ffmpeg();
const char* ffmpeg_missing();

// Whether a library of `found` version (AV_VERSION_INT) can stand for the `built` one: the same
// major, and as new or newer.
bool ffmpeg_version_fits(unsigned found, unsigned built);

} // namespace session
