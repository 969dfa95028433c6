// Writes the video clips the tests, the fuzz seeds and the benchmark play, with libavcodec's own
// encoders, so no media is downloaded:
//   zorove_video_clip OUT WIDTH HEIGHT FRAMES CODEC SOUND PATTERN
// CODEC is ffv1, mpeg4 or h264 (MPEG-4 Part 2 when no H.264 encoder exists); the container
// follows OUT's extension. SOUND 1 adds a 440 Hz PCM 16-bit stereo track of one second.
// PATTERN "colours": frame n is colour n % 8 of the table below over its top rows, and its number
// in five black or white blocks of 8 x 8 along the bottom-left (bit 4 first). PATTERN "noise":
// moving noise over gradients. PATTERN "levels": YUV (128, 128, 128), (16, 128, 128) and
// (235, 128, 128) in turn. Pictures are made in YUV 4:2:0 with BT.601 limited-range values
// computed from the RGB. 30 frames a second.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kFrameRate = 30;
// Also the number of samples per channel in the sound track: the loop in Write stops at this
// count, so the track lasts one second whatever the number of frames.
constexpr int kSampleRate = 44100;
// Five bits tell frames 0 to 31 apart; frame 32 shows five black blocks again, like frame 0.
constexpr int kNumberBlocks = 5;
constexpr int kBlock = 8;

struct Rgb {
    int r, g, b;
};

// The colours the tests expect; keep in step with tests/platform/video/video_clip_files.h.
constexpr Rgb kColours[8] = {{200, 40, 40},  {40, 200, 40},  {40, 40, 200},    {200, 200, 40},
                             {40, 200, 200}, {200, 40, 200}, {128, 128, 128}, {230, 230, 230}};

// Limits first and rounds to nearest afterwards, so the cast to eight bits can't wrap.
uint8_t Clamp(double value) { return uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, value)))); }

// The luma weights add up to 219, so white gives 16 + 219 = 235 and black 16. Each chroma row adds
// up to zero, so a grey gets exactly 128 in both: (128, 128, 128) becomes (126, 128, 128).
void ToYuv(Rgb c, uint8_t* y, uint8_t* u, uint8_t* v)
{
    *y = Clamp(16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255);
    *u = Clamp(128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255);
    *v = Clamp(128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255);
}

// Any pattern name other than "noise" gets the colours here; FillPicture handles "levels" before
// it calls this.
Rgb PixelAt(const std::string& pattern, int index, int x, int y, int height)
{
    if (pattern == "noise") {
        // Unsigned arithmetic keeps the overflow of these products well defined, and the result
        // depends only on position and frame, so each run makes the same noise.
        const uint32_t hash = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(index) * 83492791u;
        const int noise = int(hash % 64);
        // The gradients stop at 191 and the noise at 63, so a channel reaches at most 254. The red
        // gradient moves four pixels to the left with each frame.
        return {(x + index * 4) % 192 + noise, (y * 2) % 192 + noise, (x + y) % 192 + noise};
    }
    if (y >= height - kBlock && x < kNumberBlocks * kBlock) {
        // The leftmost block holds the highest bit. Frame 5 is 00101: at x = 16 the block is 2,
        // the shift is 2 and 5 >> 2 is odd, so blocks 2 and 4 are white and the rest black.
        const bool set = ((index >> (kNumberBlocks - 1 - x / kBlock)) & 1) != 0;
        return set ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    }
    return kColours[index % 8];
}

// The "levels" pattern's pictures as YUV values themselves: neutral mid grey, then black and
// white at the limits of the limited range.
constexpr uint8_t kLevels[3][3] = {{128, 128, 128}, {16, 128, 128}, {235, 128, 128}};

void FillPicture(AVFrame* frame, const std::string& pattern, int index)
{
    if (pattern == "levels") {
        const uint8_t* level = kLevels[index % 3];
        for (int plane = 0; plane < 3; ++plane) {
            // Chroma planes have half the rows, rounded up so that an odd height still fills its
            // last chroma row.
            const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
            for (int y = 0; y < rows; ++y)
                std::memset(frame->data[plane] + y * frame->linesize[plane], level[plane], size_t(frame->linesize[plane]));
        }
        return;
    }
    for (int y = 0; y < frame->height; ++y) {
        for (int x = 0; x < frame->width; ++x) {
            uint8_t luma, cb, cr;
            ToYuv(PixelAt(pattern, index, x, y, frame->height), &luma, &cb, &cr);
            frame->data[0][y * frame->linesize[0] + x] = luma;
            // Each chroma sample comes from the top-left pixel of its 2 x 2 square, not from an
            // average.
            if (x % 2 == 0 && y % 2 == 0) {
                frame->data[1][(y / 2) * frame->linesize[1] + x / 2] = cb;
                frame->data[2][(y / 2) * frame->linesize[2] + x / 2] = cr;
            }
        }
    }
}

int Fail(const char* what)
{
    std::fprintf(stderr, "zorove_video_clip: %s\n", what);
    return 1;
}

// Writes out the packets the encoder has ready. Call it after each frame sent, and once more after
// the null frame that ends the stream.
bool Drain(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVPacket* packet)
{
    for (;;) {
        const int received = avcodec_receive_packet(codec, packet);
        // EAGAIN means the encoder wants another frame first, and EOF that it is fully flushed;
        // both are normal ends.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
        if (received < 0) return false;
        // The muxer may change the stream's time base when the header is written. With 1/15360,
        // for example, timestamp 1 in units of 1/30 becomes 512.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, so the loop can
        // reuse it without an unref.
        if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
}

struct Clip {
    const char* path;
    int width, height, frames;
    std::string codec, pattern;
    bool sound;
};

// Returns the process exit status. Encoders are opened before the header is written, since the
// header needs their parameters.
int Write(const Clip& clip)
{
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, nullptr, clip.path) < 0) return Fail("unknown container");
    const AVCodec* encoder = avcodec_find_encoder_by_name(clip.codec == "h264" ? "libx264" : clip.codec.c_str());
    // Any codec name without an encoder ends up here, so the settings below test the encoder's id
    // rather than the requested name.
    if (encoder == nullptr) encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (encoder == nullptr) return Fail("no encoder");
    AVStream* videoStream = avformat_new_stream(format, nullptr);
    AVCodecContext* video = avcodec_alloc_context3(encoder);
    video->width = clip.width;
    video->height = clip.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = {1, kFrameRate};
    video->framerate = {kFrameRate, 1};
    // These tags tell players to undo the same limited-range BT.601 conversion that ToYuv applies.
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = AVCOL_SPC_SMPTE170M;
    video->gop_size = 10;
    video->bit_rate = clip.width >= 640 ? 8000000 : 400000;
    // A low quantiser ceiling keeps the decoded colours close to the source.
    if (encoder->id == AV_CODEC_ID_MPEG4) video->qmax = 4;
    // Must be set before the encoder opens, as it then puts its headers in extradata, which the
    // parameter copy below passes to the container.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (encoder->id == AV_CODEC_ID_H264) av_opt_set(video->priv_data, "preset", "veryfast", 0);
    if (avcodec_open2(video, encoder, nullptr) < 0) return Fail("cannot open the video encoder");
    avcodec_parameters_from_context(videoStream->codecpar, video);
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;

    AVCodecContext* audio = nullptr;
    AVStream* audioStream = nullptr;
    if (clip.sound) {
        const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        audioStream = avformat_new_stream(format, nullptr);
        audio = avcodec_alloc_context3(pcm);
        audio->sample_fmt = AV_SAMPLE_FMT_S16;
        audio->sample_rate = kSampleRate;
        av_channel_layout_default(&audio->ch_layout, 2);
        audio->time_base = {1, kSampleRate};
        if (avcodec_open2(audio, pcm, nullptr) < 0) return Fail("cannot open the sound encoder");
        avcodec_parameters_from_context(audioStream->codecpar, audio);
        audioStream->time_base = audio->time_base;
    }
    if (!(format->oformat->flags & AVFMT_NOFILE) && avio_open(&format->pb, clip.path, AVIO_FLAG_WRITE) < 0)
        return Fail("cannot write the file");
    if (avformat_write_header(format, nullptr) < 0) return Fail("cannot write the header");

    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    picture->format = video->pix_fmt;
    picture->width = clip.width;
    picture->height = clip.height;
    av_frame_get_buffer(picture, 0);
    for (int i = 0; i < clip.frames; ++i) {
        // The encoder may still hold a reference to the last picture; this gives the frame a
        // buffer of its own before it is overwritten.
        av_frame_make_writable(picture);
        FillPicture(picture, clip.pattern, i);
        picture->pts = i;
        if (avcodec_send_frame(video, picture) < 0 || !Drain(video, format, videoStream, packet))
            return Fail("cannot encode a picture");
    }
    // A null frame starts the flush, which brings out pictures the encoder has held back.
    avcodec_send_frame(video, nullptr);
    Drain(video, format, videoStream, packet);

    if (audio != nullptr) {
        const int block = 1024;
        AVFrame* samples = av_frame_alloc();
        samples->format = audio->sample_fmt;
        samples->sample_rate = kSampleRate;
        av_channel_layout_copy(&samples->ch_layout, &audio->ch_layout);
        samples->nb_samples = block;
        av_frame_get_buffer(samples, 0);
        for (int start = 0; start < kSampleRate; start += block) {
            av_frame_make_writable(samples);
            // 43 full blocks cover 44032 samples, so the last one holds 68.
            samples->nb_samples = std::min(block, kSampleRate - start);
            auto* out = reinterpret_cast<int16_t*>(samples->data[0]);
            for (int n = 0; n < samples->nb_samples; ++n) {
                // Counting from the start of the track keeps the sine continuous across blocks.
                const double phase = 2 * M_PI * 440.0 * (start + n) / kSampleRate;
                out[2 * n] = out[2 * n + 1] = int16_t(std::lround(8000 * std::sin(phase)));
            }
            samples->pts = start;
            if (avcodec_send_frame(audio, samples) < 0 || !Drain(audio, format, audioStream, packet))
                return Fail("cannot encode the sound");
        }
        avcodec_send_frame(audio, nullptr);
        Drain(audio, format, audioStream, packet);
        av_frame_free(&samples);
        avcodec_free_context(&audio);
    }
    // Must follow both flushes and come before the file is closed, as it writes out packets still
    // queued for interleaving.
    av_write_trailer(format);
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    if (!(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
    avformat_free_context(format);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 8) return Fail("usage: OUT WIDTH HEIGHT FRAMES CODEC SOUND PATTERN");
    // The pattern precedes the sound flag to match the member order of Clip.
    const Clip clip = {argv[1], std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5], argv[7],
                       std::atoi(argv[6]) != 0};
    // Also catches text that isn't a number, for which atoi gives 0.
    if (clip.width <= 0 || clip.height <= 0 || clip.frames <= 0) return Fail("bad size");
    return Write(clip);
}
