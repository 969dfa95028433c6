// The FFmpeg media layer on the clips the build writes: every picture in its colour in every
// column, the limits, the sources it refuses, seeking, and the player's thread presenting
// pictures by a clock the test advances.
#include "platform/video/ffmpeg_media.h"
#include "platform/video/media_player.h"

#include "platform/http/local_http_server.h"
#include "platform/system/file_system.h"
#include "platform/system/platform_log.h"
#include "platform/video/ffmpeg_library.h"
#include "platform/video/video_clip_files.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Opens the clip's folder as a root and the clip by its bare name within it. The root is closed
// before the return, so only the descriptor travels on in the source.
MediaSource FileSource(const std::string& path)
{
    const std::filesystem::path full(path);
    const FileHandle root = FileSystem_OpenRoot(full.parent_path().c_str(), false);
    MediaSource source;
    source.descriptor = FileSystem_OpenRead(root, full.filename().c_str());
    FileSystem_Close(root);
    return source;
}

TEST(MediaDecoder, EveryPictureShowsItsColourInEveryColumn)
{
    struct Case {
        const char* clip;
        // The tolerance is the largest difference allowed on each colour channel: 2 for the mkv
        // clips, 12 for the mp4 and avi ones.
        int width, tolerance;
    };
    const Case cases[] = {{"colours.mkv", 64, 2}, {"colours_odd.mkv", 63, 2}, {"colours_silent.mkv", 64, 2},
                          {"colours.mp4", 64, 12}, {"colours.avi", 64, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        MediaDecoder decoder;
        ASSERT_TRUE(decoder.Open(FileSource(ClipPath(c.clip)), false));
        // Times are in units of 100 ns: 30 frames at 30 a second make 10000000, and the slack of
        // 400000 (40 ms) is a little over one frame.
        EXPECT_NEAR(double(decoder.Duration()), 10000000.0, 400000.0);
        int frames = 0;
        int64_t time = 0, frameDuration = 0;
        while (decoder.NextPicture(&time, &frameDuration)) {
            int32_t width = 0, height = 0;
            // Convert works on the picture NextPicture has just reached, so the two are called in
            // turn.
            const uint8_t* rgba = decoder.Convert(&width, &height);
            ASSERT_NE(rgba, nullptr);
            ASSERT_EQ(width, c.width);
            ASSERT_EQ(height, 48);
            // The number catches a skipped or repeated picture that the colour alone could miss,
            // since colours come round every 8 frames: frames 1 and 9 look the same above the
            // blocks.
            EXPECT_EQ(ClipFrameNumber(rgba, width, height), frames);
            EXPECT_TRUE(ClipShowsColour(rgba, width, height, kClipColours[frames % 8], c.tolerance)) << "frame " << frames;
            // The slack of 2 ms covers containers that keep whole milliseconds: frame 1 stored at
            // 33 ms reads 330000, where the exact time is 333333.
            EXPECT_NEAR(double(time), frames * 333333.0, 20000.0);
            EXPECT_NEAR(double(frameDuration), 333333.0, 1.0);
            ++frames;
        }
        // NextPicture's false ends the loop whatever the reason, so the count is what shows that
        // the whole clip was read.
        EXPECT_EQ(frames, kClipFrames);
    }
}

// Limited-range BT.601 expanded to full range: mid grey 128 gives 130, 16 gives black and 235
// white, on every pixel and channel.
TEST(MediaDecoder, NeutralLevelsConvertToTheirGreys)
{
    MediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(FileSource(ClipPath("levels.mkv")), false));
    int64_t time = 0, frameDuration = 0;
    // The clip's pictures come in this order. For the first, (128 - 16) * 255 / 219 is 130.4,
    // hence 130.
    for (const int expected : {130, 0, 255}) {
        ASSERT_TRUE(decoder.NextPicture(&time, &frameDuration));
        int32_t width = 0, height = 0;
        const uint8_t* rgba = decoder.Convert(&width, &height);
        ASSERT_NE(rgba, nullptr);
        for (int i = 0; i < width * height; ++i) {
            for (int channel = 0; channel < 3; ++channel) ASSERT_EQ(rgba[i * 4 + channel], expected) << i;
            ASSERT_EQ(rgba[i * 4 + 3], 255);
        }
    }
}

// A seek may land on an earlier picture, so the test decodes onward until it reaches the one
// nearest the target.
TEST(MediaDecoder, ASeekTo500MillisecondsShowsFrame15)
{
    MediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(FileSource(ClipPath("colours.mkv")), false));
    ASSERT_TRUE(decoder.Seekable());
    ASSERT_TRUE(decoder.Seek(5000000));
    int64_t time = 0, frameDuration = 0;
    int32_t width = 0, height = 0;
    // Comparing the middle of each picture with the target absorbs rounding in its time. Frame 14
    // has its middle near 4833000 and is passed over; frame 15 has it near 5166000 and stops the
    // loop, leaving it as the picture to convert.
    while (decoder.NextPicture(&time, &frameDuration) && time + frameDuration / 2 < 5000000) {
    }
    const uint8_t* rgba = decoder.Convert(&width, &height);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(ClipFrameNumber(rgba, width, height), 15);
}

TEST(MediaDecoder, SourcesOutsideTheLimitsAndListsAreRefused)
{
    MediaDecoder tooWide;
    EXPECT_FALSE(tooWide.Open(FileSource(ClipPath("too_wide.mkv")), false));
    MediaDecoder nothing;
    EXPECT_FALSE(nothing.Open(MediaSource{}, false));
    // A playlist naming a file beside it reads nothing: no such format and no protocol.
    const TempFolder folder("video_lists");
    // The file the lists name exists and is a playable clip, so a refusal cannot come from a
    // missing target.
    std::filesystem::copy_file(ClipPath("colours.mkv"), folder / "inner.mkv");
    for (const char* list : {"#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\ninner.mkv\n#EXT-X-ENDLIST\n",
                             "ffconcat version 1.0\nfile inner.mkv\n"}) {
        // The temporary stream closes at the end of this statement, so the list is fully on disk
        // before the decoder opens it; the second list replaces the first.
        std::ofstream(folder / "list.m3u8", std::ios::binary) << list;
        MediaDecoder playlist;
        EXPECT_FALSE(playlist.Open(FileSource((folder / "list.m3u8").string()), false)) << list;
    }
    // Declared before the decoder, so the bytes outlive it whether or not it keeps pointing at
    // them.
    const std::vector<uint8_t> garbage(4096, 0x5A);
    MediaDecoder bytes;
    EXPECT_FALSE(bytes.OpenBytes(garbage.data(), garbage.size()));
}

// A URL plays over http; any other protocol, a local file's among them, is refused.
TEST(MediaDecoder, UrlsPlayOverHttpOnly)
{
    std::ifstream file(ClipPath("colours_silent.mkv"), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string clip((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const LocalServer server(std::map<std::string, std::string>{
        {"/clip.mkv", "HTTP/1.1 200 OK\r\nContent-Type: video/x-matroska\r\nContent-Length: " +
                          std::to_string(clip.size()) + "\r\nConnection: close\r\n\r\n" + clip}});
    MediaDecoder web;
    // The source is named by its URL alone, so the descriptor is -1, which is no open file.
    ASSERT_TRUE(web.Open(MediaSource{.descriptor = -1, .url = server.Url("/clip.mkv")}, false));
    int frames = 0;
    int64_t time = 0, frameDuration = 0;
    while (web.NextPicture(&time, &frameDuration)) ++frames;
    EXPECT_EQ(frames, kClipFrames);
    // Three ways to name one clip that does play from a descriptor: a file URL, a bare path and
    // the concat protocol. The refusal is thus about the protocol, not the content.
    for (const std::string& url : {"file://" + ClipPath("colours.mkv"), ClipPath("colours.mkv"),
                                   std::string("concat:") + ClipPath("colours.mkv")}) {
        MediaDecoder other;
        EXPECT_FALSE(other.Open(MediaSource{.descriptor = -1, .url = url}, false)) << url;
    }
}

// The player's thread against a clock the test advances: pictures come when due, a pause stops
// the clock, the end is reported.
struct Watched {
    // Guards events and frames, which the sinks fill while the test waits. The clock needs no
    // lock, being atomic.
    std::mutex mutex;
    std::vector<MediaPlayerEvent> events;
    std::vector<int> frames;
    std::atomic<int64_t> now{0};
};

// Eventually takes its mutex from here, so a test sets this before the first wait and clears it
// before its local state goes away.
Watched* watched = nullptr;

// Polls the condition with the mutex held, for up to 20 seconds, and returns false if it never
// held. The condition must not lock the mutex itself: std::mutex cannot be taken twice by one
// thread.
template <typename Condition>
bool Eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            const std::lock_guard<std::mutex> hold(watched->mutex);
            if (condition()) return true;
        }
        // Sleeps after the lock is released, so the sinks can add what the condition waits for.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(MediaPlayerThread, PicturesComeWhenTheClockReachesThem)
{
    Watched state;
    watched = &state;
    MediaSinks sinks;
    sinks.user = &state;
    // The sinks capture nothing and find the test's state through the user pointer, so the state
    // has to outlive the player.
    sinks.event = [](void* user, MediaPlayerEvent event) {
        auto* w = static_cast<Watched*>(user);
        const std::lock_guard<std::mutex> hold(w->mutex);
        w->events.push_back(event);
    };
    sinks.frame = [](void* user, const uint8_t* rgba, int32_t width, int32_t height) {
        auto* w = static_cast<Watched*>(user);
        const std::lock_guard<std::mutex> hold(w->mutex);
        w->frames.push_back(ClipFrameNumber(rgba, width, height));
    };
    sinks.now = [](void* user) { return static_cast<Watched*>(user)->now.load(); };
    const MediaPlayerBackend& backend = MediaPlayer_FFmpeg();
    MediaPlayer* player = backend.create(FileSource(ClipPath("colours.mkv")), sinks);
    ASSERT_NE(player, nullptr);
    backend.start(player, -1);
    // The clock stands at 0, where frame 0 is already due, so it appears without any advance.
    ASSERT_TRUE(Eventually([&] { return state.frames.size() == 1; }));
    EXPECT_EQ(state.frames, std::vector<int>{0});
    EXPECT_EQ(backend.duration(player), 10000000);
    // Frame 1 is due at 33 ms; the clock stands at 20 ms.
    state.now = 200000;
    // A picture that should not come gives nothing to wait for, so the player gets 20 ms of real
    // time in which a wrong one could show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(state.frames.size(), 1u);
    // 34 ms lies just past frame 1 at 333333 and well short of frame 2 at 666666, so exactly one
    // more picture is due.
    state.now = 340000;
    ASSERT_TRUE(Eventually([&] { return state.frames.size() == 2; }));
    EXPECT_EQ(state.frames.back(), 1);

    backend.pause(player);
    // The emptiness check comes first because back() on an empty vector is undefined. Later waits
    // can drop it, as events are never removed.
    ASSERT_TRUE(Eventually([&] { return !state.events.empty() && state.events.back() == MediaEvent_Paused; }));
    const int64_t paused = backend.position(player);
    state.now = 5000000;
    // The clock has jumped from 34 ms to 500 ms, yet the position must not move while paused.
    EXPECT_EQ(backend.position(player), paused);
    backend.start(player, -1);
    // The last event was Paused, so this wait cannot be satisfied by a Started from the first
    // start.
    ASSERT_TRUE(Eventually([&] { return state.events.back() == MediaEvent_Started; }));
    // Far behind the clock, pictures are skipped until the end.
    state.now = 40000000;
    // The clock now reads 4 seconds against a clip of one, so every remaining picture is overdue.
    ASSERT_TRUE(Eventually([&] { return state.events.back() == MediaEvent_EndOfPresentation; }));
    EXPECT_LT(state.frames.size(), size_t(kClipFrames));
    backend.close(player);
    // Waits for the report of the close before destroying the player, so that the event is certain
    // to be in the list.
    ASSERT_TRUE(Eventually([&] { return state.events.back() == MediaEvent_Closed; }));
    backend.destroy(player);
    EXPECT_EQ(state.events.front(), MediaEvent_SeekCapability);
    watched = nullptr;
}

// Sinks that keep the player's events and drop its pictures.
MediaSinks EventSinks(Watched* state)
{
    MediaSinks sinks;
    sinks.user = state;
    sinks.event = [](void* user, MediaPlayerEvent event) {
        auto* w = static_cast<Watched*>(user);
        const std::lock_guard<std::mutex> hold(w->mutex);
        w->events.push_back(event);
    };
    sinks.frame = [](void*, const uint8_t*, int32_t, int32_t) {};
    return sinks;
}

TEST(MediaPlayerThread, AFailedOpenReportsItAndCloses)
{
    Watched state;
    watched = &state;
    const MediaPlayerBackend& backend = MediaPlayer_FFmpeg();
    // Creating the player succeeds even for a clip that will be refused; the failure arrives as an
    // event after the start.
    MediaPlayer* player = backend.create(FileSource(ClipPath("too_wide.mkv")), EventSinks(&state));
    ASSERT_NE(player, nullptr);
    backend.start(player, -1);
    ASSERT_TRUE(Eventually([&] { return !state.events.empty(); }));
    EXPECT_EQ(state.events.front(), MediaEvent_OpenFailed);
    backend.destroy(player);
    // Compared only after the destroy, so the whole list is checked: the failure is reported once
    // and no other event follows it.
    EXPECT_EQ(state.events, std::vector<MediaPlayerEvent>{MediaEvent_OpenFailed});
    watched = nullptr;
}

// The log sink receives nothing but the line, so it finds the test's list through this pointer. It
// must be set for as long as the sink is installed.
std::vector<std::string>* loggedLines = nullptr;

// Puts the installed libraries and the log sink back however a case ends.
struct LoaderPointedElsewhere {
    PlatformLogSink sink;
    // The initialiser runs before the body, so the sink is in place, and the earlier one kept,
    // before the library names change. The destructor undoes the two in reverse.
    explicit LoaderPointedElsewhere(const FFmpegSonames& sonames)
        : sink(PlatformLog_SetSink([](const char* line) { loggedLines->emplace_back(line); }))
    {
        FFmpegLibrary_SetSonames(sonames);
    }
    ~LoaderPointedElsewhere()
    {
        FFmpegLibrary_SetSonames(FFmpegLibrary_InstalledSonames());
        PlatformLog_SetSink(sink);
    }
};

// FFmpeg is loaded when a source is opened: a library or a function that cannot be found fails
// the open with one line naming it, and the installed libraries load again afterwards.
TEST(MediaPlayerThread, AnFFmpegThatCannotBeLoadedFailsTheOpenWithOneLine)
{
    struct Case {
        const char* what;
        // A pointer to member, choosing which one of the library names the case replaces.
        std::string FFmpegSonames::* library;
        const char* soname;
        const char* named;
    };
    // The first case names a file that does not exist. The second names zlib, which can be loaded
    // but has no av_ functions, so it fails at the function lookup instead.
    const Case cases[] = {
        {"a missing library", &FFmpegSonames::resample, "libswresample.so.0-absent", "libswresample.so.0-absent"},
        {"a library without the functions", &FFmpegSonames::util, "libz.so.1", "libz.so.1 has no av_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        loggedLines = &lines;
        Watched state;
        watched = &state;
        {
            FFmpegSonames sonames = FFmpegLibrary_InstalledSonames();
            sonames.*c.library = c.soname;
            // Lives only to the end of this block, so the names and the sink are back before the
            // lines are checked and loggedLines is cleared.
            const LoaderPointedElsewhere pointed(sonames);
            const MediaPlayerBackend& backend = MediaPlayer_FFmpeg();
            MediaPlayer* player = backend.create(FileSource(ClipPath("colours.mkv")), EventSinks(&state));
            ASSERT_NE(player, nullptr);
            backend.start(player, -1);
            ASSERT_TRUE(Eventually([&] { return !state.events.empty(); }));
            backend.destroy(player);
        }
        EXPECT_EQ(state.events, std::vector<MediaPlayerEvent>{MediaEvent_OpenFailed});
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
        watched = nullptr;
        loggedLines = nullptr;
    }
    // Opening the same clip now shows that an earlier failed load does not stop a later one.
    MediaDecoder installed;
    EXPECT_TRUE(installed.Open(FileSource(ClipPath("colours.mkv")), false));
}

}  // namespace
