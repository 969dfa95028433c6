// Video playback per frame against FFmpeg decoding alone. The baseline sends the 720p clip's
// packets to the decoder and receives its pictures with the player's thread count (one); the
// measured path is the player's: decode, conversion to RGBA, the copy out of the frame buffer and
// the surface update on the offscreen GL device, as video_draw does it. Both run frame by frame in
// paired rounds, the clip restarting on either side at its end (the reopening counted); the goal
// is a ratio player / FFmpeg of at most 1.5.
#include "bench_device.h"
#include "support/paired_counters.h"

#include "core/streams/buffer.h"
#include "gfx/textures/surfaces.h"
#include "io/buffers/buffer_graphics.h"
#include "platform/system/file_system.h"
#include "platform/video/ffmpeg_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr const char* kClip = ZOROVE_VIDEO_FIXTURES "/bench_720p.mkv";

// FFmpeg alone: demux and decode, one thread.
struct BareDecoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;

    BareDecoder()
    {
        avformat_open_input(&format, kClip, nullptr, nullptr);
        avformat_find_stream_info(format, nullptr);
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* decoder = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        codec->thread_count = 1;
        avcodec_open2(codec, decoder, nullptr);
    }
    ~BareDecoder()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    bool Next()
    {
        for (;;) {
            if (avcodec_receive_frame(codec, frame) == 0) return true;
            if (av_read_frame(format, packet) < 0) return false;
            if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
    }
};

std::unique_ptr<MediaDecoder> OpenClip()
{
    auto decoder = std::make_unique<MediaDecoder>();
    const FileHandle root = FileSystem_OpenRoot(ZOROVE_VIDEO_FIXTURES, false);
    MediaSource source;
    source.descriptor = FileSystem_OpenRead(root, "bench_720p.mkv");
    FileSystem_Close(root);
    decoder->Open(std::move(source), false);
    return decoder;
}

// The next picture, from the clip's start again after its last.
bool NextBareFrame(std::unique_ptr<BareDecoder>& decoder)
{
    if (decoder->Next()) return true;
    decoder = std::make_unique<BareDecoder>();
    return decoder->Next();
}

void BM_VideoPlayerPath(benchmark::State& state)
{
    BenchDevice device(true, 64);
    if (!device.Ready()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const int32_t surface = GR_Surface_Create(1280, 720, -1);
    std::vector<uint8_t> frameBuffer(1280 * 720 * 4);
    Buffer_Standard copy(1280 * 720 * 4, BufferKind_Fixed, 1);
    auto player = OpenClip();
    auto bare = std::make_unique<BareDecoder>();
    int64_t time = 0, duration = 0;
    const PairedSide playerFrames = Timed([&](int64_t count) {
        for (int64_t i = 0; i < count; ++i) {
            if (!player->NextPicture(&time, &duration)) {
                player = OpenClip();
                player->NextPicture(&time, &duration);
            }
            int32_t width = 0, height = 0;
            const uint8_t* rgba = player->Convert(&width, &height);
            // The player's frame buffer, then video_draw's copy of it and the surface update.
            std::memcpy(frameBuffer.data(), rgba, frameBuffer.size());
            std::memcpy(copy.data, frameBuffer.data(), frameBuffer.size());
            Buffer_SetSurface(&copy, surface, 0);
            device.Finish();
        }
    });
    const PairedSide bareFrames = Timed([&](int64_t count) {
        for (int64_t i = 0; i < count; ++i) {
            NextBareFrame(bare);
            benchmark::DoNotOptimize(bare->frame->data[0]);
        }
    });
    const PairedTimes times = PairedRoundsOf(state, playerFrames, bareFrames);
    ReportSideTime(state, "player_ms", times.a, 1e3);
    ReportSideTime(state, "decode_ms", times.b, 1e3);
    ReportSpread(state, "ratio", RatioSpread(times.a, times.b));
    GR_Surface_Free(surface, false);
}
BENCHMARK(BM_VideoPlayerPath)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
