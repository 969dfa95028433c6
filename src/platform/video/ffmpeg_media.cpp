/*
 * Demuxes and decodes one video source with FFmpeg and hands out its pictures as RGBA and its
 * sound as 16-bit stereo. Opening picks a video stream, and a sound stream when asked for, and
 * sets up a decoder for each. NextPicture and NextSound pull from their own decoder; when it wants
 * input, Feed sends it a packet from its queue, and ReadPacket fills both queues from the one
 * demuxer they share. Convert works on the frame NextPicture left behind. The decoder state has no
 * lock, so calls on one decoder must not overlap.
 */
#include "platform/video/ffmpeg_media.h"

#include "platform/system/file_system.h"
#include "platform/system/platform_log.h"
#include "platform/video/ffmpeg_functions.h"
#include "platform/video/ffmpeg_library.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace {

constexpr int kIoBlock = 32768;
// A second is 10,000,000 ticks: a stamp of 45000 in a time base of 1/90000 is half a second and
// rescales to 5,000,000.
constexpr AVRational kTicks = {1, 10000000};

// Containers and codecs a game's video may use; nothing a file names can open anything else.
constexpr const char* kFormatWhitelist = "matroska,webm,mov,mp4,m4a,3gp,3g2,mj2,avi,ogg,asf,mpegts";
constexpr const char* kCodecWhitelist =
    "h264,hevc,vp8,vp9,av1,mpeg4,mpeg2video,theora,wmv3,vc1,mjpeg,ffv1,aac,mp3,vorbis,opus,flac,ac3,wmav2,"
    "pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,pcm_s32be,pcm_f32le,pcm_f32be,pcm_f64le,pcm_f64be,pcm_u8,"
    "pcm_s8,pcm_alaw,pcm_mulaw";
// FFmpeg builds https on tls and tls on tcp, and holds each nested protocol to the same list, so
// the lower ones must be named too.
constexpr const char* kWebProtocols = "http,https,tcp,tls";

// Atomic because the log callback may run on a decoding thread while another thread changes the
// setting.
std::atomic<bool> LogQuiet{false};

void LogLine(void*, int level, const char* format, va_list args)
{
    // FFmpeg's level numbers grow as messages matter less, so anything above the warning level is
    // dropped.
    if (LogQuiet || level > AV_LOG_WARNING) return;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    const size_t length = std::strlen(line);
    // A message longer than 1023 characters was cut and has lost its newline, so one is added
    // wherever it is missing.
    PlatformLog_Printf("FFmpeg: %s%s", line, length > 0 && line[length - 1] == '\n' ? "" : "\n");
}

// What the custom reader reads: a descriptor, or bytes in memory.
struct ByteSource {
    int32_t descriptor = kNoFile;
    // Borrowed, not owned: when set, it is read instead of the descriptor, and it must stay valid
    // until the decoder is closed.
    const uint8_t* bytes = nullptr;
    int64_t size = 0;
    int64_t position = 0;
};

int ReadBytes(void* opaque, uint8_t* buffer, int count)
{
    auto* source = static_cast<ByteSource*>(opaque);
    if (count <= 0) return 0;
    int64_t read = 0;
    if (source->bytes != nullptr) {
        // With size 100 and position 90, a request for 32768 bytes yields 10. SeekBytes allows
        // positions past the end; there the difference is negative and the clamp makes it 0.
        read = std::clamp<int64_t>(source->size - source->position, 0, count);
        std::memcpy(buffer, source->bytes + source->position, size_t(read));
    } else {
        read = FileSystem_ReadAt(source->descriptor, source->position, buffer, count);
        if (read < 0) return AVERROR(EIO);
    }
    // FFmpeg expects AVERROR_EOF from a read callback at the end of the data, not a count of 0.
    if (read == 0) return AVERROR_EOF;
    source->position += read;
    return int(read);
}

int64_t SeekBytes(void* opaque, int64_t offset, int whence)
{
    auto* source = static_cast<ByteSource*>(opaque);
    // A size query, not a move: the position stays as it was.
    if (whence & AVSEEK_SIZE) return source->size;
    int64_t base = 0;
    // AVSEEK_FORCE is only a hint added to whence, so it is masked off before the comparison.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = source->position; break;
    case SEEK_END: base = source->size; break;
    default: return AVERROR(EINVAL);
    }
    // The first test keeps the sum from overflowing, the second refuses a position before the
    // start. With size 100, SEEK_END and -30 lands on 70, while -101 is refused.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return AVERROR(EINVAL);
    source->position = base + offset;
    return source->position;
}

// Packets read ahead for the other stream, at most this many, so a file whose streams lie far
// apart costs bounded memory (the sound then waits, or goes).
constexpr size_t kMostQueuedPackets = 512;
constexpr int kLowestRate = 8000, kHighestRate = 192000, kMostChannels = 8;

using PacketQueue = std::deque<AVPacket*>;

bool WithinLimits(int width, int height)
{
    // Both tests count: 8192 by 4320 is exactly the 35,389,440 pixels allowed, while 8192 by 8192
    // passes the side test but has 67,108,864.
    return width > 0 && height > 0 && width <= kMediaMaxSide && height <= kMediaMaxSide &&
           int64_t(width) * height <= kMediaMaxPixels;
}

}  // namespace

// Owns every FFmpeg object made for one source. Its raw pointers are freed in the destructor, so
// it cannot be copied, and the custom reader keeps the address of its source member, so it must
// stay in place while open.
struct MediaDecoderState {
    // Null when FFmpeg could not be loaded: then nothing else was made either.
    const FFmpegFunctions* ff;
    ByteSource source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    int videoStream = -1;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    // Reused from picture to picture; the pointer Convert returns leads into it.
    std::vector<uint8_t> rgba;
    // Set once the video decoder has been told that its stream ended; Seek clears it.
    bool draining = false;
    int64_t startTime = 0;  // in the stream's time base
    // The sound, when asked for and within the limits.
    AVCodecContext* audio = nullptr;
    int audioStream = -1;
    AVFrame* samples = nullptr;
    SwrContext* resampler = nullptr;
    // The input format, rate and layout the current resampler was built for, compared with each
    // new frame in NextSound.
    int resampledFormat = -1, resampledRate = 0;
    AVChannelLayout resampledLayout = {};
    bool audioDraining = false;
    // Shared by both streams, since one demuxer serves them; only a seek makes reading possible
    // again.
    bool readEnded = false;
    PacketQueue videoPackets, audioPackets;

    explicit MediaDecoderState(const FFmpegFunctions* functions) : ff(functions) {}
    MediaDecoderState(const MediaDecoderState&) = delete;
    MediaDecoderState& operator=(const MediaDecoderState&) = delete;

    ~MediaDecoderState()
    {
        if (ff != nullptr) FreeDecoded();
        // Closed last, because the custom reader uses the descriptor until FreeDecoded has let go
        // of the input.
        if (source.descriptor != kNoFile) FileSystem_Close(source.descriptor);
    }

    void FreeDecoded()
    {
        // Opening can stop at any step, so many of these pointers may still be null, which
        // FFmpeg's free functions accept. Meant to run once, from the destructor: sws_freeContext
        // does not clear the scaler pointer.
        FreePackets(videoPackets);
        FreePackets(audioPackets);
        ff->swr_free(&resampler);
        ff->av_channel_layout_uninit(&resampledLayout);
        ff->av_frame_free(&samples);
        ff->avcodec_free_context(&audio);
        ff->sws_freeContext(scaler);
        ff->av_frame_free(&frame);
        ff->av_packet_free(&packet);
        ff->avcodec_free_context(&video);
        // The input is closed before its reader is freed, since the demuxer refers to the reader
        // until then.
        ff->avformat_close_input(&format);
        // The buffer is taken from the context rather than remembered from OpenInput, because
        // FFmpeg may have replaced it with another; avio_context_free does not free it.
        if (io != nullptr) ff->av_freep(&io->buffer);
        ff->avio_context_free(&io);
    }

    void FreePackets(PacketQueue& queue)
    {
        // av_packet_free clears only the loop's copy of the pointer, so the queue must be emptied
        // afterwards.
        for (AVPacket* packet : queue) ff->av_packet_free(&packet);
        queue.clear();
    }

    bool OpenInput(const char* url, bool withSound)
    {
        // The callback is global to FFmpeg, so a static initialiser installs it once, at the first
        // opening, even when several threads open sources together.
        static const bool logRouted = (ff->av_log_set_callback(LogLine), true);
        (void)logRouted;
        format = ff->avformat_alloc_context();
        if (format == nullptr) return false;
        if (url == nullptr) {
            // The buffer must come from av_malloc, as FFmpeg may free or replace it. Until the I/O
            // context exists nobody else owns it, hence the explicit av_free below.
            auto* buffer = static_cast<uint8_t*>(ff->av_malloc(kIoBlock));
            if (buffer == nullptr) return false;
            io = ff->avio_alloc_context(buffer, kIoBlock, 0, &source, ReadBytes, nullptr, SeekBytes);
            if (io == nullptr) {
                ff->av_free(buffer);
                return false;
            }
            format->pb = io;
            // Marks the reader as the caller's, so avformat_close_input leaves it for FreeDecoded.
            format->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
        AVDictionary* options = nullptr;
        ff->av_dict_set(&options, "protocol_whitelist", url == nullptr ? "" : kWebProtocols, 0);
        ff->av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
        // The demuxer needs the codec list too, because avformat_find_stream_info may open
        // decoders of its own.
        ff->av_dict_set(&options, "codec_whitelist", kCodecWhitelist, 0);
        ff->av_dict_set(&options, "probesize", "5000000", 0);
        ff->av_dict_set(&options, "analyzeduration", "5000000", 0);
        ff->av_dict_set(&options, "max_pixels", "35389440", 0);
        const int opened = ff->avformat_open_input(&format, url == nullptr ? "" : url, nullptr, &options);
        ff->av_dict_free(&options);
        if (opened < 0) return false;  // the context is freed on failure
        // Some containers, MPEG-TS among them, tell little in their header; this reads ahead to
        // fill in the sizes, rates and layouts that OpenVideo and OpenAudio check.
        if (ff->avformat_find_stream_info(format, nullptr) < 0) return false;
        if (!OpenVideo()) return false;
        // The outcome is not checked: a video whose sound cannot be decoded still opens and plays
        // silently.
        if (withSound) OpenAudio();
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            // The demuxer then drops the packets of unused streams itself. Without sound
            // audioStream is still -1, so the sound streams are discarded as well.
            if (int(i) != videoStream && int(i) != audioStream) format->streams[i]->discard = AVDISCARD_ALL;
        }
        return true;
    }

    AVCodecContext* OpenDecoder(const AVStream* stream) const
    {
        const AVCodec* codec = ff->avcodec_find_decoder(stream->codecpar->codec_id);
        if (codec == nullptr) return nullptr;
        AVCodecContext* context = ff->avcodec_alloc_context3(codec);
        if (context == nullptr) return nullptr;
        AVDictionary* options = nullptr;
        ff->av_dict_set(&options, "codec_whitelist", kCodecWhitelist, 0);
        // The same number as kMediaMaxPixels, written out as text; the two must change together.
        // It binds the decoder even if the stream later announces a larger picture.
        ff->av_dict_set(&options, "max_pixels", "35389440", 0);
        ff->av_dict_set(&options, "threads", "1", 0);
        const bool opened = ff->avcodec_parameters_to_context(context, stream->codecpar) >= 0 &&
                            ff->avcodec_open2(context, codec, &options) >= 0;
        ff->av_dict_free(&options);
        // avcodec_free_context also nulls the pointer, so a failed opening returns null. Otherwise
        // the caller owns the context.
        if (!opened) ff->avcodec_free_context(&context);
        return context;
    }

    // Sound outside 8 to 192 kHz or of more than 8 channels stays silent.
    void OpenAudio()
    {
        // Passing the video stream makes FFmpeg prefer a sound stream of the same program.
        const int found = ff->av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoStream, nullptr, 0);
        if (found < 0) return;
        const AVCodecParameters* parameters = format->streams[found]->codecpar;
        if (parameters->sample_rate < kLowestRate || parameters->sample_rate > kHighestRate ||
            parameters->ch_layout.nb_channels < 1 || parameters->ch_layout.nb_channels > kMostChannels)
            return;
        audio = OpenDecoder(format->streams[found]);
        samples = ff->av_frame_alloc();
        if (audio == nullptr || samples == nullptr) return;
        audioStream = found;
    }

    // Reads one packet into the queue of its stream; false at the end of the file or when the
    // other queue is full.
    bool ReadPacket(const PacketQueue& wanted)
    {
        // The queue is recognised by its address. The limit applies to the other queue: Feed calls
        // this only while the wanted one is empty, so it is the other that grows until a wanted
        // packet turns up.
        PacketQueue& other = &wanted == &videoPackets ? audioPackets : videoPackets;
        if (readEnded || other.size() >= kMostQueuedPackets) return false;
        // Any failure counts as the end, a read error as well as the real end of the file.
        if (ff->av_read_frame(format, packet) < 0) {
            readEnded = true;
            return false;
        }
        PacketQueue* queue = packet->stream_index == videoStream   ? &videoPackets
                             : packet->stream_index == audioStream ? &audioPackets
                                                                   : nullptr;
        if (queue != nullptr) {
            // The clone holds its own reference to the data, so the shared packet can be reused
            // for the next read. If cloning fails, this packet is skipped and reading goes on.
            AVPacket* kept = ff->av_packet_clone(packet);
            if (kept != nullptr) queue->push_back(kept);
        }
        ff->av_packet_unref(packet);
        return true;
    }

    // Sends the next queued packet of the stream to its decoder, reading ahead as needed; false
    // when there is none (the decoder is then told the stream ended, once).
    bool Feed(AVCodecContext* decoder, PacketQueue& queue, bool& drained)
    {
        while (queue.empty()) {
            if (!ReadPacket(queue)) {
                // False has two meanings here: the other queue is full and nothing was sent, or
                // the file has ended. Callers tell them apart by readEnded or by the drained flag.
                if (!readEnded) return false;
                // A null packet puts the decoder into draining, in which it gives out the frames
                // it still holds and then reports the end.
                if (!drained) ff->avcodec_send_packet(decoder, nullptr);
                drained = true;
                return false;
            }
        }
        AVPacket* next = queue.front();
        queue.pop_front();
        // The callers come here only after the decoder answered EAGAIN, so it has room for input.
        // The result is ignored: a packet it rejects is dropped and the caller's loop goes on to
        // the next one.
        ff->avcodec_send_packet(decoder, next);
        ff->av_packet_free(&next);
        return true;
    }

    bool OpenVideo()
    {
        videoStream = ff->av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoStream < 0) return false;
        const AVStream* stream = format->streams[videoStream];
        // The stream header's size is checked before anything is allocated for it.
        if (!WithinLimits(stream->codecpar->width, stream->codecpar->height)) return false;
        video = OpenDecoder(stream);
        if (video == nullptr) return false;
        startTime = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        packet = ff->av_packet_alloc();
        frame = ff->av_frame_alloc();
        return packet != nullptr && frame != nullptr;
    }
};

// Defined here because the unique_ptr can destroy a MediaDecoderState only where that type is
// complete.
MediaDecoder::MediaDecoder() = default;
MediaDecoder::~MediaDecoder() = default;

bool MediaDecoder::Open(MediaSource source, bool withSound)
{
    // Replacing the state also frees a source opened earlier.
    state_ = std::make_unique<MediaDecoderState>(FFmpegLibrary_Load());
    state_->source.descriptor = source.descriptor;  // closed with the state, whatever happens
    if (state_->ff == nullptr) return false;
    if (source.descriptor != kNoFile) {
        // A negative size becomes 0, so SeekBytes never measures from a negative end.
        state_->source.size = std::max<int64_t>(FileSystem_Size(source.descriptor), 0);
        return state_->OpenInput(nullptr, withSound);
    }
    return !source.url.empty() && state_->OpenInput(source.url.c_str(), withSound);
}

bool MediaDecoder::OpenBytes(const uint8_t* bytes, size_t size)
{
    state_ = std::make_unique<MediaDecoderState>(FFmpegLibrary_Load());
    state_->source.bytes = bytes;
    state_->source.size = int64_t(size);
    return state_->ff != nullptr && state_->OpenInput(nullptr, true);
}

int64_t MediaDecoder::Duration() const
{
    if (!state_ || state_->format == nullptr) return 0;
    const MediaDecoderState& s = *state_;
    // The container's duration is in microseconds: 2,500,000 becomes 25,000,000 ticks. Failing
    // that, the video stream's own duration is used, which is in that stream's time base.
    if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0)
        return s.ff->av_rescale_q(s.format->duration, AV_TIME_BASE_Q, kTicks);
    const AVStream* stream = s.videoStream >= 0 ? s.format->streams[s.videoStream] : nullptr;
    if (stream != nullptr && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return s.ff->av_rescale_q(stream->duration, stream->time_base, kTicks);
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
        // Frames are asked for before packets are sent, since one packet may leave several frames
        // waiting in the decoder.
        const int received = s.ff->avcodec_receive_frame(s.video, s.frame);
        if (received == 0) {
            const AVStream* stream = s.format->streams[s.videoStream];
            int64_t stamp = s.frame->best_effort_timestamp;
            // A picture without any stamp is given the start time and so comes out at time 0.
            if (stamp == AV_NOPTS_VALUE) stamp = s.frame->pts != AV_NOPTS_VALUE ? s.frame->pts : s.startTime;
            *time = s.ff->av_rescale_q(stamp - s.startTime, stream->time_base, kTicks);
            // The average rate is preferred. 25/1 inverts to 1/25 second, or 400,000 ticks; with
            // no usable rate the picture lasts 333,333 ticks, about a thirtieth of a second.
            AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
            *frameDuration = rate.num > 0 && rate.den > 0 ? s.ff->av_rescale_q(1, av_inv_q(rate), kTicks) : 333333;
            return true;
        }
        // EAGAIN is the only answer more input can help, and after draining has begun there is
        // none to send. Anything else is the end or an error.
        if (received != AVERROR(EAGAIN) || s.draining) return false;
        // A full sound queue gives way: the pictures never wait on the sound.
        while (!s.Feed(s.video, s.videoPackets, s.draining) && !s.readEnded) s.FreePackets(s.audioPackets);
    }
}

bool MediaDecoder::HasSound() const { return state_ && state_->audio != nullptr; }

MediaSound MediaDecoder::NextSound(std::vector<int16_t>* stereo, int32_t* rate)
{
    if (!HasSound()) return MediaSound_End;
    MediaDecoderState& s = *state_;
    for (;;) {
        const int received = s.ff->avcodec_receive_frame(s.audio, s.samples);
        if (received == 0) {
            AVFrame* in = s.samples;
            // The limits checked in OpenAudio came from the stream's parameters; a decoded frame
            // may differ, and one outside them is skipped.
            if (in->sample_rate < kLowestRate || in->sample_rate > kHighestRate || in->ch_layout.nb_channels < 1 ||
                in->ch_layout.nb_channels > kMostChannels || in->nb_samples <= 0)
                continue;
            AVChannelLayout stereoLayout = AV_CHANNEL_LAYOUT_STEREO;
            // A stream whose format, rate or layout changes gets a resampler for the new one.
            if (s.resampler != nullptr && (in->format != s.resampledFormat || in->sample_rate != s.resampledRate ||
                                           s.ff->av_channel_layout_compare(&in->ch_layout, &s.resampledLayout) != 0)) {
                s.ff->swr_free(&s.resampler);
            }
            if (s.resampler == nullptr) {
                s.resampledFormat = in->format;
                s.resampledRate = in->sample_rate;
                s.ff->av_channel_layout_uninit(&s.resampledLayout);
                s.ff->av_channel_layout_copy(&s.resampledLayout, &in->ch_layout);
                // The output rate equals the input rate, so only the sample format and the channel
                // count are converted.
                if (s.ff->swr_alloc_set_opts2(&s.resampler, &stereoLayout, AV_SAMPLE_FMT_S16, in->sample_rate, &in->ch_layout,
                                        AVSampleFormat(in->format), in->sample_rate, 0, nullptr) < 0 ||
                    s.ff->swr_init(s.resampler) < 0) {
                    // Also nulls the pointer, so a resampler that failed to initialise is not
                    // taken for a usable one by the next call.
                    s.ff->swr_free(&s.resampler);
                    return MediaSound_End;
                }
            }
            const int capacity = s.ff->swr_get_out_samples(s.resampler, in->nb_samples);
            if (capacity <= 0) continue;
            // The capacity is an upper bound per channel, and stereo takes two values for each. A
            // capacity of 1024 makes room for 2048 values; if 1000 samples are made, the vector
            // shrinks to 2000 below.
            stereo->resize(size_t(capacity) * 2);
            uint8_t* out = reinterpret_cast<uint8_t*>(stereo->data());
            const int made = s.ff->swr_convert(s.resampler, &out, capacity, const_cast<const uint8_t**>(in->extended_data),
                                         in->nb_samples);
            if (made <= 0) continue;
            stereo->resize(size_t(made) * 2);
            *rate = in->sample_rate;
            return MediaSound_Samples;
        }
        if (received != AVERROR(EAGAIN) || s.audioDraining) return MediaSound_End;
        // Feed failing without draining means the picture queue is full. Unlike NextPicture,
        // nothing is thrown away: the caller should take pictures first and ask again. Once
        // draining has begun, the loop collects the decoder's last frames.
        if (!s.Feed(s.audio, s.audioPackets, s.audioDraining) && !s.audioDraining) return MediaSound_Later;
    }
}

// Call it after NextPicture has returned true. The rows returned belong to the decoder and hold
// until the next conversion or until the source is closed.
const uint8_t* MediaDecoder::Convert(int32_t* width, int32_t* height)
{
    MediaDecoderState& s = *state_;
    const AVFrame* frame = s.frame;
    // Checked again because the decoded size may differ from the one in the stream header.
    if (!WithinLimits(frame->width, frame->height) || frame->format < 0) return nullptr;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    // Returns the same scaler while size and format stay the same; otherwise it frees the old one
    // and makes another, so its result must replace the stored pointer.
    s.scaler = s.ff->sws_getCachedContext(s.scaler, frame->width, frame->height, format, frame->width, frame->height,
                                    AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (s.scaler == nullptr) return nullptr;
    // The stream's own matrix and range: BT.709 where it says so, else BT.601; limited range is
    // expanded to full.
    // A file may store any number in these fields: they are read as plain integers, never as
    // values of their enumerations.
    int colorspace = 0, range = 0;
    static_assert(sizeof colorspace == sizeof frame->colorspace && sizeof range == sizeof frame->color_range);
    std::memcpy(&colorspace, &frame->colorspace, sizeof colorspace);
    std::memcpy(&range, &frame->color_range, sizeof range);
    const int matrix = colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int fullRange = range == AVCOL_RANGE_JPEG ? 1 : 0;
    // Set for each picture, as the scaler may be new or the stream's fields may have changed. The
    // last three arguments leave brightness at 0 and contrast and saturation at 1.0, which is 1 <<
    // 16 in 16.16 fixed point.
    s.ff->sws_setColorspaceDetails(s.scaler, s.ff->sws_getCoefficients(matrix), fullRange, s.ff->sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             0, 1 << 16, 1 << 16);
    const size_t size = size_t(frame->width) * size_t(frame->height) * 4;
    if (s.rgba.size() != size) s.rgba.assign(size, 0);
    uint8_t* planes[4] = {s.rgba.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {frame->width * 4, 0, 0, 0};
    // sws_scale returns the number of rows written, so any other count is a failed conversion.
    if (s.ff->sws_scale(s.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) != frame->height)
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
    // Adds back the start time that NextPicture subtracts. With a time base of 1/90000 and a start
    // of 9000, one second becomes 90000 + 9000 = 99000.
    const int64_t target = s.ff->av_rescale_q(time, kTicks, stream->time_base) + s.startTime;
    // Aims for a key frame at or before the target, so the first pictures afterwards may be
    // earlier than the time asked for. On failure the queues and decoders are left untouched.
    if (s.ff->av_seek_frame(s.format, s.videoStream, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
    // Drops the frames from the old position and ends draining; without it a decoder that had
    // reached its end would accept no more packets.
    s.ff->avcodec_flush_buffers(s.video);
    s.FreePackets(s.videoPackets);
    s.FreePackets(s.audioPackets);
    s.draining = s.readEnded = false;
    if (s.audio != nullptr) {
        s.ff->avcodec_flush_buffers(s.audio);
        s.audioDraining = false;
        // It may still hold samples from before the seek; NextSound makes a new one at the next
        // frame.
        s.ff->swr_free(&s.resampler);
    }
    return true;
}

void MediaDecoder::Close() { state_.reset(); }

void MediaDecoder_SetLogQuiet(bool quiet) { LogQuiet = quiet; }
