#include "platform/video/ffmpeg_media.h"

#include "platform/system/file_system.h"
#include "platform/system/platform_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kIoBlock = 32768;
constexpr AVRational kTicks = {1, 10000000};

// Containers and codecs a game's video may use; nothing a file names can open anything else.
constexpr const char* kFormatWhitelist = "matroska,webm,mov,mp4,m4a,3gp,3g2,mj2,avi,ogg,asf,mpegts";
constexpr const char* kCodecWhitelist =
    "h264,hevc,vp8,vp9,av1,mpeg4,mpeg2video,theora,wmv3,vc1,mjpeg,ffv1,aac,mp3,vorbis,opus,flac,ac3,wmav2,"
    "pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,pcm_s32be,pcm_f32le,pcm_f32be,pcm_f64le,pcm_f64be,pcm_u8,"
    "pcm_s8,pcm_alaw,pcm_mulaw";
constexpr const char* kWebProtocols = "http,https,tcp,tls";

std::atomic<bool> LogQuiet{false};

void LogLine(void*, int level, const char* format, va_list args)
{
    if (LogQuiet || level > AV_LOG_WARNING) return;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    const size_t length = std::strlen(line);
    PlatformLog_Printf("FFmpeg: %s%s", line, length > 0 && line[length - 1] == '\n' ? "" : "\n");
}

// What the custom reader reads: a descriptor, or bytes in memory.
struct ByteSource {
    int32_t descriptor = kNoFile;
    const uint8_t* bytes = nullptr;
    int64_t size = 0;
    int64_t position = 0;
};

int ReadPacket(void* opaque, uint8_t* buffer, int count)
{
    auto* source = static_cast<ByteSource*>(opaque);
    if (count <= 0) return 0;
    int64_t read = 0;
    if (source->bytes != nullptr) {
        read = std::clamp<int64_t>(source->size - source->position, 0, count);
        std::memcpy(buffer, source->bytes + source->position, size_t(read));
    } else {
        read = FileSystem_ReadAt(source->descriptor, source->position, buffer, count);
        if (read < 0) return AVERROR(EIO);
    }
    if (read == 0) return AVERROR_EOF;
    source->position += read;
    return int(read);
}

int64_t SeekTo(void* opaque, int64_t offset, int whence)
{
    auto* source = static_cast<ByteSource*>(opaque);
    if (whence & AVSEEK_SIZE) return source->size;
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = source->position; break;
    case SEEK_END: base = source->size; break;
    default: return AVERROR(EINVAL);
    }
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return AVERROR(EINVAL);
    source->position = base + offset;
    return source->position;
}

bool WithinLimits(int width, int height)
{
    return width > 0 && height > 0 && width <= kMediaMaxSide && height <= kMediaMaxSide &&
           int64_t(width) * height <= kMediaMaxPixels;
}

}  // namespace

struct MediaDecoderState {
    ByteSource source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    int videoStream = -1;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> rgba;
    bool draining = false;
    int64_t startTime = 0;  // in the stream's time base

    ~MediaDecoderState()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avformat_close_input(&format);
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
        if (source.descriptor != kNoFile) FileSystem_Close(source.descriptor);
    }

    bool OpenInput(const char* url)
    {
        static const bool logRouted = (av_log_set_callback(LogLine), true);
        (void)logRouted;
        format = avformat_alloc_context();
        if (format == nullptr) return false;
        if (url == nullptr) {
            auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBlock));
            if (buffer == nullptr) return false;
            io = avio_alloc_context(buffer, kIoBlock, 0, &source, ReadPacket, nullptr, SeekTo);
            if (io == nullptr) {
                av_free(buffer);
                return false;
            }
            format->pb = io;
            format->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", url == nullptr ? "" : kWebProtocols, 0);
        av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
        av_dict_set(&options, "codec_whitelist", kCodecWhitelist, 0);
        av_dict_set(&options, "probesize", "5000000", 0);
        av_dict_set(&options, "analyzeduration", "5000000", 0);
        av_dict_set(&options, "max_pixels", "35389440", 0);
        const int opened = avformat_open_input(&format, url == nullptr ? "" : url, nullptr, &options);
        av_dict_free(&options);
        if (opened < 0) return false;  // the context is freed on failure
        if (avformat_find_stream_info(format, nullptr) < 0) return false;
        return OpenVideo();
    }

    bool OpenVideo()
    {
        videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoStream < 0) return false;
        const AVStream* stream = format->streams[videoStream];
        // The stream header's size is checked before anything is allocated for it.
        if (!WithinLimits(stream->codecpar->width, stream->codecpar->height)) return false;
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (codec == nullptr) return false;
        video = avcodec_alloc_context3(codec);
        if (video == nullptr || avcodec_parameters_to_context(video, stream->codecpar) < 0) return false;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "codec_whitelist", kCodecWhitelist, 0);
        av_dict_set(&options, "max_pixels", "35389440", 0);
        av_dict_set(&options, "threads", "1", 0);
        const int opened = avcodec_open2(video, codec, &options);
        av_dict_free(&options);
        if (opened < 0) return false;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (int(i) != videoStream) format->streams[i]->discard = AVDISCARD_ALL;
        }
        startTime = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return packet != nullptr && frame != nullptr;
    }
};

MediaDecoder::MediaDecoder() = default;
MediaDecoder::~MediaDecoder() = default;

bool MediaDecoder::Open(MediaSource source)
{
    state_ = std::make_unique<MediaDecoderState>();
    if (source.descriptor != kNoFile) {
        state_->source.descriptor = source.descriptor;
        state_->source.size = std::max<int64_t>(FileSystem_Size(source.descriptor), 0);
        return state_->OpenInput(nullptr);
    }
    return !source.url.empty() && state_->OpenInput(source.url.c_str());
}

bool MediaDecoder::OpenBytes(const uint8_t* bytes, size_t size)
{
    state_ = std::make_unique<MediaDecoderState>();
    state_->source.bytes = bytes;
    state_->source.size = int64_t(size);
    return state_->OpenInput(nullptr);
}

int64_t MediaDecoder::Duration() const
{
    if (!state_ || state_->format == nullptr) return 0;
    if (state_->format->duration != AV_NOPTS_VALUE && state_->format->duration > 0)
        return av_rescale_q(state_->format->duration, AV_TIME_BASE_Q, kTicks);
    const AVStream* stream = state_->videoStream >= 0 ? state_->format->streams[state_->videoStream] : nullptr;
    if (stream != nullptr && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return av_rescale_q(stream->duration, stream->time_base, kTicks);
    return 0;
}

bool MediaDecoder::Seekable() const
{
    return state_ && state_->format != nullptr && state_->format->pb != nullptr &&
           (state_->format->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
}

bool MediaDecoder::NextPicture(int64_t* time, int64_t* frameDuration)
{
    if (!state_) return false;
    MediaDecoderState& s = *state_;
    if (s.video == nullptr) return false;
    for (;;) {
        const int received = avcodec_receive_frame(s.video, s.frame);
        if (received == 0) {
            const AVStream* stream = s.format->streams[s.videoStream];
            int64_t stamp = s.frame->best_effort_timestamp;
            if (stamp == AV_NOPTS_VALUE) stamp = s.frame->pts != AV_NOPTS_VALUE ? s.frame->pts : s.startTime;
            *time = av_rescale_q(stamp - s.startTime, stream->time_base, kTicks);
            AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
            *frameDuration = rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), kTicks) : 333333;
            return true;
        }
        if (received != AVERROR(EAGAIN) || s.draining) return false;
        const int read = av_read_frame(s.format, s.packet);
        if (read < 0) {
            s.draining = true;
            avcodec_send_packet(s.video, nullptr);
            continue;
        }
        if (s.packet->stream_index == s.videoStream) avcodec_send_packet(s.video, s.packet);
        av_packet_unref(s.packet);
    }
}

const uint8_t* MediaDecoder::Convert(int32_t* width, int32_t* height)
{
    MediaDecoderState& s = *state_;
    const AVFrame* frame = s.frame;
    if (!WithinLimits(frame->width, frame->height) || frame->format < 0) return nullptr;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    s.scaler = sws_getCachedContext(s.scaler, frame->width, frame->height, format, frame->width, frame->height,
                                    AV_PIX_FMT_RGBA, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                    nullptr, nullptr);
    if (s.scaler == nullptr) return nullptr;
    // The stream's own matrix and range: BT.709 where it says so, else BT.601; limited range is
    // expanded to full.
    const int matrix = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    sws_setColorspaceDetails(s.scaler, sws_getCoefficients(matrix), fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             0, 1 << 16, 1 << 16);
    const size_t size = size_t(frame->width) * size_t(frame->height) * 4;
    if (s.rgba.size() != size) s.rgba.assign(size, 0);
    uint8_t* planes[4] = {s.rgba.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {frame->width * 4, 0, 0, 0};
    if (sws_scale(s.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) != frame->height)
        return nullptr;
    *width = frame->width;
    *height = frame->height;
    return s.rgba.data();
}

bool MediaDecoder::Seek(int64_t time)
{
    if (!state_) return false;
    MediaDecoderState& s = *state_;
    if (s.video == nullptr) return false;
    const AVStream* stream = s.format->streams[s.videoStream];
    const int64_t target = av_rescale_q(time, kTicks, stream->time_base) + s.startTime;
    if (av_seek_frame(s.format, s.videoStream, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(s.video);
    s.draining = false;
    return true;
}

void MediaDecoder::Close() { state_.reset(); }

void MediaDecoder_SetLogQuiet(bool quiet) { LogQuiet = quiet; }
