// The video writer on FFmpeg's libraries: libvpx's VP8 through libavcodec for the picture, libopus
// for the sound, and libavformat's WebM muxer, which writes through the output's checked writes.
// The libraries are loaded when a video is first asked for (session/outputs/video_libraries.h).
#include "session/outputs/video.h"

#include <limits.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "pc/clock.h"
#include "pc/vga.h"
#include "session/outputs/video_libraries.h"
#include "session/outputs/video_picture.h"

namespace session {

namespace {

constexpr const char* container = "webm";
constexpr const char* picture_encoder = "libvpx"; // VP8
constexpr const char* sound_encoder = "libopus";

// The card plays at 8000 Hz, which Opus takes as it is: its encoder then codes the 4 kHz band
// the sound holds and nothing above it, and every decoder gives it out at 48 kHz through its own
// resampler. Resampling to 48 kHz first made Opus spread its bits over empty bands.
constexpr int card_rate = 8000;
constexpr int64_t sound_bit_rate = 48000;
constexpr uint8_t card_silence = 128;
constexpr int card_to_16_bits = 8;

// Real-time VP8 at its fastest setting, one thread, no look-ahead; constant quality under a
// cap, so that the still maze costs almost nothing and moving sprites keep sharp edges. Blocks
// whose error is under the static threshold are kept from the last frame without coding: far
// less than one pixel of the game changing (3 x 3 frame pixels) in the block.
constexpr int64_t picture_bit_rate_cap = 8'000'000;
constexpr int keyframe_interval = 5 * pc::retraces_per_second;
struct Setting {
    const char* key;
    const char* value;
};
constexpr Setting picture_settings[] = {
    {"deadline", "realtime"}, {"cpu-used", "16"}, {"lag-in-frames", "0"},
    {"auto-alt-ref", "0"},    {"crf", "10"},      {"static-thresh", "100"},
};
constexpr Setting sound_settings[] = {{"application", "audio"}};

// The muxer's writes are at most PIPE_BUF bytes: a pipe takes such a write whole or not at all, so
// that a stop interrupts a write that waits for a reader instead of finding it half done.
constexpr int io_buffer_bytes = PIPE_BUF;
constexpr size_t dac_bytes = 256 * 3;
constexpr size_t shown_bytes = pc::video_bytes + dac_bytes;
constexpr const char* encode_failure = "the video could not be encoded";

} // namespace

struct VideoWriter::Encoder {
    explicit Encoder(const Ffmpeg& functions) : ff(functions) {}

    const Ffmpeg& ff;
    OutputFile* out = nullptr;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* picture_codec = nullptr;
    AVCodecContext* sound_codec = nullptr;
    AVStream* picture_stream = nullptr;
    AVStream* sound_stream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    std::vector<uint8_t> last_shown; // video memory and DAC of the last picture converted
    const uint8_t* last_planes = nullptr;
    int64_t position = 0; // where the muxer writes next, from the output's start
    int64_t extent = 0;   // how far the file has been written
    uint64_t pictures = 0, samples = 0;
    int sound_fill = 0; // samples waiting in `sound` for a whole Opus frame
    bool begun = false, broken = false;

    ~Encoder() {
        ff.av_packet_free(&packet);
        ff.av_frame_free(&picture);
        ff.av_frame_free(&sound);
        ff.avcodec_free_context(&picture_codec);
        ff.avcodec_free_context(&sound_codec);
        if (io != nullptr) ff.av_freep(&io->buffer);
        ff.avio_context_free(&io);
        ff.avformat_free_context(format);
    }

    std::string av_reason(int code) const {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        ff.av_strerror(code, text, sizeof text);
        return text;
    }

    // The muxer's writes. What comes at the end goes through the file's own offset, which so
    // stays at the end of the video (the output may be the process's standard output, shared);
    // what the muxer writes again further up goes to its place.
    static int write(void* opaque, uint8_t* data, int size) {
        auto* e = static_cast<Encoder*>(opaque);
        OutputFile& out = *e->out;
        const auto n = static_cast<size_t>(size);
        bool written = false;
        if (!out.seekable || e->position == e->extent) {
            written = output_write(out, data, n);
        } else {
            written = output_write_at(out, data, n, static_cast<off_t>(e->position));
            if (written && e->position + size > e->extent)
                lseek(out.fd, out.start + static_cast<off_t>(e->position + size), SEEK_SET);
        }
        if (!written) return AVERROR(EIO);
        e->position += size;
        e->extent = std::max(e->extent, e->position);
        return size;
    }

    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* e = static_cast<Encoder*>(opaque);
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return e->extent;
        case SEEK_SET: e->position = offset; break;
        case SEEK_CUR: e->position += offset; break;
        case SEEK_END: e->position = e->extent + offset; break;
        default: return AVERROR(EINVAL);
        }
        return e->position;
    }

    // A failure of the libraries (a failed write has said so already): one line, and the run
    // leaves as after any failed write.
    void fail(int code) {
        broken = true;
        if (out->failed) return;
        out->failed = true;
        report_file_failure(out->name, std::string(encode_failure) + " (" + av_reason(code) + ")");
        pc::request_leave();
    }

    bool setup_error(std::string& error, const std::string& what) {
        error = out->name + ": " + what;
        return false;
    }

    AVCodecContext* make_codec(const char* name, std::string& error) {
        const AVCodec* codec = ff.avcodec_find_encoder_by_name(name);
        if (codec == nullptr) {
            setup_error(error, std::string("cannot be made: FFmpeg has no ") + name + " encoder");
            return nullptr;
        }
        AVCodecContext* c = ff.avcodec_alloc_context3(codec);
        if (c != nullptr) {
            c->thread_count = 1;
            c->flags |= AV_CODEC_FLAG_BITEXACT;
            if (format->oformat->flags & AVFMT_GLOBALHEADER)
                c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        return c;
    }

    bool open_codec(AVCodecContext* c, const Setting* settings, size_t count, AVStream*& stream,
                    std::string& error) {
        for (size_t i = 0; i < count; ++i)
            ff.av_opt_set(c->priv_data, settings[i].key, settings[i].value, 0);
        int code = ff.avcodec_open2(c, c->codec, nullptr);
        if (code >= 0) {
            stream = ff.avformat_new_stream(format, nullptr);
            code = stream == nullptr ? AVERROR(ENOMEM)
                                     : ff.avcodec_parameters_from_context(stream->codecpar, c);
        }
        if (code < 0) {
            return setup_error(error, std::string("cannot be made: the ") + c->codec->name +
                                          " encoder refused (" + av_reason(code) + ")");
        }
        stream->time_base = c->time_base;
        if (c->codec->type == AVMEDIA_TYPE_VIDEO) stream->avg_frame_rate = c->framerate;
        return true;
    }

    bool make_picture_codec(std::string& error) {
        picture_codec = make_codec(picture_encoder, error);
        if (picture_codec == nullptr) return false;
        AVCodecContext* c = picture_codec;
        c->width = video_frame_width;
        c->height = video_frame_height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = {1, pc::retraces_per_second};
        c->framerate = {pc::retraces_per_second, 1};
        c->gop_size = keyframe_interval;
        c->bit_rate = picture_bit_rate_cap;
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_IEC61966_2_1; // the picture's colours are those of the screen
        if (!open_codec(c, picture_settings, std::size(picture_settings), picture_stream, error))
            return false;
        picture = ff.av_frame_alloc();
        if (picture == nullptr) return setup_error(error, "cannot be made: out of memory");
        picture->format = c->pix_fmt;
        picture->width = c->width;
        picture->height = c->height;
        const int code = ff.av_frame_get_buffer(picture, 0);
        if (code < 0) return setup_error(error, "cannot be made: " + av_reason(code));
        return true;
    }

    bool make_sound_codec(std::string& error) {
        sound_codec = make_codec(sound_encoder, error);
        if (sound_codec == nullptr) return false;
        AVCodecContext* c = sound_codec;
        c->sample_rate = card_rate;
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        ff.av_channel_layout_default(&c->ch_layout, 1);
        c->time_base = {1, card_rate};
        c->bit_rate = sound_bit_rate;
        if (!open_codec(c, sound_settings, std::size(sound_settings), sound_stream, error))
            return false;
        sound = ff.av_frame_alloc();
        if (sound == nullptr) return setup_error(error, "cannot be made: out of memory");
        sound->format = c->sample_fmt;
        sound->sample_rate = c->sample_rate;
        sound->nb_samples = c->frame_size;
        ff.av_channel_layout_copy(&sound->ch_layout, &c->ch_layout);
        const int code = ff.av_frame_get_buffer(sound, 0);
        if (code < 0) return setup_error(error, "cannot be made: " + av_reason(code));
        return true;
    }

    bool prepare(OutputFile& output, std::string& error) {
        out = &output;
        ff.av_log_set_level(AV_LOG_QUIET); // a failure is said in one line of ours
        int code = ff.avformat_alloc_output_context2(&format, nullptr, container, nullptr);
        if (code < 0) return setup_error(error, "cannot be made: " + av_reason(code));
        format->flags |= AVFMT_FLAG_BITEXACT; // the same run gives the same file
        auto* buffer = static_cast<uint8_t*>(ff.av_malloc(io_buffer_bytes));
        io = buffer == nullptr ? nullptr
                               : ff.avio_alloc_context(buffer, io_buffer_bytes, 1, this, nullptr,
                                                       write, out->seekable ? seek : nullptr);
        if (io == nullptr) {
            ff.av_free(buffer);
            return setup_error(error, "cannot be made: out of memory");
        }
        io->seekable = out->seekable ? AVIO_SEEKABLE_NORMAL : 0;
        format->pb = io;
        packet = ff.av_packet_alloc();
        if (packet == nullptr) return setup_error(error, "cannot be made: out of memory");
        return make_picture_codec(error) && make_sound_codec(error);
    }

    bool begin() {
        const int code = ff.avformat_write_header(format, nullptr);
        if (code < 0) {
            fail(code);
            return false;
        }
        begun = true;
        return true;
    }

    // Hands the encoder a frame (nullptr: the end) and muxes every packet it has ready.
    void encode(AVCodecContext* c, AVStream* stream, const AVFrame* frame) {
        if (broken) return;
        int code = ff.avcodec_send_frame(c, frame);
        while (code >= 0) {
            code = ff.avcodec_receive_packet(c, packet);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
            if (code < 0) break;
            if (c == picture_codec) packet->duration = 1; // one retrace
            ff.av_packet_rescale_ts(packet, c->time_base, stream->time_base);
            packet->stream_index = stream->index;
            code = ff.av_interleaved_write_frame(format, packet);
        }
        fail(code);
    }

    void add_picture(const uint8_t* pixels, const uint8_t* dac) {
        if (broken) return;
        const int code = ff.av_frame_make_writable(picture);
        if (code < 0) return fail(code);
        convert_video_picture(pixels, dac,
                              {picture->data[0], picture->linesize[0], picture->data[1],
                               picture->data[2], picture->linesize[1]},
                              planes_show(dac));
        remember_shown(pixels, dac);
        picture->pts = static_cast<int64_t>(pictures++);
        encode(picture_codec, picture_stream, picture);
    }

    // The video memory whose picture the frame holds, when its DAC is `dac`: a retrace mostly
    // changes a few rows of the one before. nullptr when every row must be converted.
    const uint8_t* planes_show(const uint8_t* dac) const {
        const bool same = picture->data[0] == last_planes && last_shown.size() == shown_bytes &&
                          std::memcmp(last_shown.data() + pc::video_bytes, dac, dac_bytes) == 0;
        return same ? last_shown.data() : nullptr;
    }

    void remember_shown(const uint8_t* pixels, const uint8_t* dac) {
        last_shown.assign(pixels, pixels + pc::video_bytes);
        last_shown.insert(last_shown.end(), dac, dac + dac_bytes);
        last_planes = picture->data[0];
    }

    void send_sound() {
        sound->nb_samples = sound_fill;
        sound->pts = static_cast<int64_t>(samples) - sound_fill;
        encode(sound_codec, sound_stream, sound);
        sound_fill = 0;
    }

    void add_sound(const uint8_t* card_samples, int count) {
        for (int i = 0; i < count && !broken; ++i) {
            if (sound_fill == 0) {
                const int code = ff.av_frame_make_writable(sound);
                if (code < 0) return fail(code);
            }
            const int centred = card_samples[i] - card_silence;
            reinterpret_cast<int16_t*>(sound->data[0])[sound_fill++] =
                static_cast<int16_t>(centred * (1 << card_to_16_bits));
            ++samples;
            if (sound_fill == sound_codec->frame_size) send_sound();
        }
    }

    bool finish() {
        if (!begun || broken) return false;
        if (sound_fill > 0) send_sound(); // a short last frame: the file says how much it holds
        encode(picture_codec, picture_stream, nullptr);
        encode(sound_codec, sound_stream, nullptr);
        if (broken) return false;
        const int code = ff.av_write_trailer(format);
        if (code < 0) {
            fail(code);
            return false;
        }
        ff.avio_flush(io);
        return !out->failed;
    }
};

bool video_available() {
    return load_ffmpeg() != nullptr;
}

const char* video_unavailable_reason() {
    return ffmpeg_missing();
}

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

bool VideoWriter::prepare(OutputFile& out, std::string& error) {
    const Ffmpeg* ff = load_ffmpeg();
    if (ff == nullptr) {
        error = out.name + ": " + video_unavailable_reason();
        return false;
    }
    encoder_ = std::make_unique<Encoder>(*ff);
    if (encoder_->prepare(out, error)) return true;
    encoder_.reset();
    return false;
}

bool VideoWriter::begin() {
    return encoder_ != nullptr && encoder_->begin();
}

void VideoWriter::add_picture(const uint8_t* pixels, const uint8_t* dac) {
    if (encoder_ != nullptr) encoder_->add_picture(pixels, dac);
}

void VideoWriter::add_sound(const uint8_t* samples, int count) {
    if (encoder_ != nullptr) encoder_->add_sound(samples, count);
}

bool VideoWriter::finish() {
    const bool whole = encoder_ != nullptr && encoder_->finish();
    encoder_.reset();
    return whole;
}

bool VideoWriter::active() const {
    return encoder_ != nullptr && encoder_->begun && !encoder_->broken;
}

uint64_t VideoWriter::pictures() const {
    return encoder_ != nullptr ? encoder_->pictures : 0;
}

uint64_t VideoWriter::sound_samples() const {
    return encoder_ != nullptr ? encoder_->samples : 0;
}

} // namespace session
