// The video builtins as a game uses them, on the real player and an offscreen GL device: where
// video_open finds a file, the events of subtype 70, and video_draw's surface holding the
// picture. The player's clock is one the test advances.
#include "shell/platform/video_builtins.h"

#include "core/arrays/array_results.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_function_table.h"
#include "core/text/shared_text.h"
#include "core/streams/buffer_table.h"
#include "core/values/value_copy.h"
#include "gfx/support/gl_graphics_support.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"
#include "io/async/async_requests.h"
#include "io/buffers/buffer_graphics.h"
#include "io/sandbox/sandbox_folders_fixture.h"
#include "io/video/video_playback.h"
#include "platform/video/video_clip_files.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_teardown.h"

#include "error_capture.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The player's thread may read the clock while the test moves it, so the value is atomic. It lives
// at namespace scope because the clock function set in SetUp is a lambda without captures.
std::atomic<int64_t> TestNow{0};

// The GL device of the graphics tests, set up inside the file fixture.
class GlDevice : public GlGraphicsTest<8, true> {
public:
    // The fixture owns this device as a plain member, so the protected set-up and tear-down are
    // reached through Up and Down, and the empty TestBody makes the class concrete enough to
    // instantiate.
    void Up() { SetUp(); }
    void Down() { TearDown(); }
    void TestBody() override {}
};

class VideoBuiltins : public SandboxFolders {
protected:
    // The file fixture goes first because the clip is copied into its game folder. The clock is
    // replaced before any test can open a video, so playback starts at time 0.
    void SetUp() override
    {
        SandboxFolders::SetUp();
        gl.Up();
        TestNow = 0;
        Video_SetClock([] { return TestNow.load(); });
        std::filesystem::copy_file(ClipPath("colours.mkv"), game / "clip.mkv");
    }
    // The order runs from user to resource: the video ends while its clock, buffers and surfaces
    // still exist, surfaces go before textures, and the GL device goes down after everything that
    // was made on it.
    void TearDown() override
    {
        VideoBuiltins_EndGame();
        Video_SetClock(nullptr);
        AsyncEvents_Clear();
        Ds_DestroyAll();
        Buffer_FreeAll();
        GR_Surface_FreeAll();
        Surface_ResetStack();
        RenderTargetStack_Reset();
        GR_Texture_FreeAll();
        gl.Down();
        SandboxFolders::TearDown();
    }

    // Takes over the arguments and frees them after the call, so a Text value can be passed
    // inline. The result belongs to the caller: array results go through Numbers, which frees
    // them, while plain numbers are read straight from `.real`.
    static RValue Call(BuiltinFn builtin, std::vector<RValue> args = {})
    {
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        builtin(result, nullptr, nullptr, int(args.size()), args.data());
        for (RValue& value : args) RValueFree(&value);
        return result;
    }

    static RValue Text(const std::string& text)
    {
        RValue value{};
        RValueInitString(&value, text.c_str());
        return value;
    }

    // Consumes the result. Anything but an array gives an empty vector, so a builtin that returned
    // the wrong kind fails the comparison instead of being read as an array.
    static std::vector<double> Numbers(RValue result)
    {
        std::vector<double> numbers;
        if (RValueKind(&result) == ValueKind_Array) {
            for (int32_t i = 0; i < ArrayValueLength(&result); ++i) numbers.push_back(result.array->elements[i].real);
        }
        RValueFree(&result);
        return numbers;
    }

    // Waits for the player's thread (never for the clock, which only the test moves).
    template <typename Condition>
    static bool Eventually(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::vector<std::string> PollEvents()
    {
        // The poll callback is a lambda without captures, so it reaches the local vector through
        // this static pointer. The pointer is set again on each call and is valid only while that
        // call runs.
        static std::vector<std::string>* sink = nullptr;
        std::vector<std::string> events;
        sink = &events;
        // Other systems (audio devices, gamepads) post events of their own subtypes; the video's are 70.
        AsyncEvents_Poll([](int32_t subtype, int32_t map) {
            if (subtype == 70) sink->push_back(DsMap_TextOf(map, "type"));
        });
        return events;
    }

    static std::string DsMap_TextOf(int32_t map, const char* key)
    {
        // The lock is held until the text has been copied into the returned string, so the map
        // cannot change under the found pair. A missing map, a missing key and a value that is not
        // text all give "".
        DsMutexLock lock;
        const CDS_Map* found = DsMap_FromIndex(map);
        if (found == nullptr) return "";
        RValue name{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        RValueInitConstString(&name, key);
        const DsMapPair* pair = found->Find(&name);
        RValueFree(&name);
        return pair != nullptr && RValueKind(&pair->value) == ValueKind_String ? RValueStringText(&pair->value) : "";
    }

    // The surface's pixels, R, G, B, A bytes each.
    static std::vector<uint8_t> SurfacePixels(int32_t surface)
    {
        const int32_t width = GR_Surface_GetWidth(surface), height = GR_Surface_GetHeight(surface);
        const int32_t index = Buffer_Create(width * height * 4, BufferKind_Fixed, 1);
        Buffer_GetSurface(Buffer_Get(index), surface, 0);
        // The bytes are copied out before the buffer is freed. For the 64 by 48 clip that is 64 *
        // 48 * 4 = 12288 bytes.
        std::vector<uint8_t> pixels(Buffer_Get(index)->data, Buffer_Get(index)->data + width * height * 4);
        Buffer_Free(index);
        return pixels;
    }

    GlDevice gl;
};

}  // namespace

TEST_F(VideoBuiltins, AGameOpensPlaysAndEndsAVideo)
{
    // With no video open, all three elements are -1, the same answer expected again after the
    // video has ended.
    EXPECT_EQ(Numbers(Call(F_VideoDraw)), (std::vector<double>{-1, -1, -1}));
    ErrorsOf([&] { Call(F_VideoOpen, {Text("clip.mkv")}); });
    // Opening finishes on the player's thread, so the test waits for the clip's width before it
    // looks at events, status or duration.
    ASSERT_TRUE(Eventually([] { return Video_GetWidth() == 64; }));
    EXPECT_EQ(PollEvents(), std::vector<std::string>{"video_start"});
    EXPECT_EQ(Call(F_VideoGetStatus).real, 2);
    EXPECT_EQ(Call(F_VideoGetDuration).real, 1000);
    EXPECT_EQ(Call(F_VideoGetFormat).real, 0);

    // A script's own buffer survives the video's frame copies and its deletes of other handles.
    const int32_t scripts = Buffer_Create(16, BufferKind_Fixed, 1);
    std::vector<double> drawn;
    ErrorsOf([&] { drawn = Numbers(Call(F_VideoDraw)); });
    ASSERT_EQ(drawn.size(), 3u);
    // The three elements are a status, 0 while there is a picture, then the surface, then -1.
    EXPECT_EQ(drawn[0], 0);
    EXPECT_EQ(drawn[2], -1);
    const int32_t surface = int32_t(drawn[1]);
    EXPECT_EQ(GR_Surface_GetWidth(surface), 64);
    EXPECT_EQ(GR_Surface_GetHeight(surface), 48);
    const std::vector<uint8_t> pixels = SurfacePixels(surface);
    EXPECT_TRUE(ClipShowsColour(pixels.data(), 64, 48, kClipColours[0], 2));
    // Frees the low handles a script might delete by number, sparing only its own. The next draw
    // must still succeed, so it cannot depend on a buffer that lived in this range.
    for (int32_t index = 0; index < 8; ++index)
        if (index != scripts) Buffer_Free(index);
    ErrorsOf([&] { drawn = Numbers(Call(F_VideoDraw)); });
    EXPECT_EQ(drawn[0], 0);
    EXPECT_NE(Buffer_Get(scripts), nullptr);

    Call(F_VideoSetVolume, {RValue_Real(0.5)});
    EXPECT_EQ(Call(F_VideoGetVolume).real, 0.5);
    // The clock stands still: the seek alone brings the picture at 500 ms.
    Call(F_VideoSeekTo, {RValue_Real(500)});
    ASSERT_TRUE(Eventually([] {
        uint8_t rgba[64 * 48 * 4];
        // Picture 15 at 500 ms corresponds to 30 pictures a second counted from 0: 0.5 * 30 = 15.
        // The copy can fail or still hold an older picture until the player's thread has done the
        // seek, hence the polling.
        return Video_CopyFrame(rgba, 64, 48) && ClipFrameNumber(rgba, 64, 48) == 15;
    }));
    Call(F_VideoPause);
    ASSERT_TRUE(Eventually([] { return Video_GetStatus() == 3; }));
    const double paused = Call(F_VideoGetPosition).real;
    EXPECT_EQ(paused, 500);
    // Moves the clock while paused: the position must stay at 500, which shows that paused time is
    // not counted.
    TestNow = 3000000;
    EXPECT_EQ(Call(F_VideoGetPosition).real, paused);
    Call(F_VideoResume);
    ASSERT_TRUE(Eventually([] { return Video_GetStatus() == 2; }));
    // The seek, pause and resume since the previous poll leave exactly two start events, and the
    // pause adds no event of another type.
    EXPECT_EQ(PollEvents(), (std::vector<std::string>{"video_start", "video_start"}));

    // Jumps far beyond the clip's 1000 ms. The end is noticed by ticking, and since each poll
    // hands over only what is queued, the events are gathered across rounds until one arrives.
    TestNow = 20000000;
    std::vector<std::string> events;
    ASSERT_TRUE(Eventually([&] {
        Video_Tick();
        for (const std::string& event : PollEvents()) events.push_back(event);
        return !events.empty();
    }));
    EXPECT_EQ(events, std::vector<std::string>{"video_end"});
    EXPECT_EQ(Numbers(Call(F_VideoDraw)), (std::vector<double>{-1, -1, -1}));
    EXPECT_FALSE(GR_Surface_Exists(surface));
    EXPECT_EQ(Call(F_VideoGetStatus).real, 0);
}

TEST_F(VideoBuiltins, VideoOpenFindsFilesInTheGameFolderSaveAreaAndWhitelistOnly)
{
    std::filesystem::create_directories(saveArea);
    std::filesystem::copy_file(ClipPath("colours_silent.mkv"), saveArea / "saved.mkv");
    const std::filesystem::path outside = root / "elsewhere" / "chosen.mkv";
    std::filesystem::create_directories(outside.parent_path());
    std::filesystem::copy_file(ClipPath("colours_silent.mkv"), outside);
    struct Case {
        std::string name;
        bool whitelisted, plays;
    };
    // The outside path appears twice, first refused and then whitelisted, so the whitelist entry
    // is the only difference between the two outcomes. The last two cases try to leave the folders
    // by a relative path and by a URL.
    const Case cases[] = {{"clip.mkv", false, true},
                          {"saved.mkv", false, true},
                          {outside.string(), false, false},
                          {outside.string(), true, true},
                          {"../../../etc/passwd", false, false},
                          {"file:///etc/passwd", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.whitelisted) FileWhitelist_Add(FileWhitelist_Read, c.name.c_str(), false);
        const std::string printed = ErrorsOf([&] { Call(F_VideoOpen, {Text(c.name)}); });
        if (c.plays) {
            EXPECT_TRUE(Eventually([] { return Video_GetStatus() == 2; }));
        } else {
            // A refused path fails inside the call itself: the status is 0 at once and the message
            // quotes the name as the script gave it.
            EXPECT_EQ(Video_GetStatus(), 0);
            EXPECT_TRUE(Mentions(printed, "video_open: cannot open '" + c.name + "'")) << printed;
        }
        // Each case starts from no video, no queued events and an empty whitelist. Otherwise a
        // video left playing would hide a refusal, or an entry would let a later path through.
        VideoBuiltins_EndGame();
        AsyncEvents_Clear();
        FileWhitelist_ClearAll();
    }
}

TEST_F(VideoBuiltins, AClipOutsideTheLimitsFailsToOpenWithoutEvents)
{
    std::filesystem::copy_file(ClipPath("too_wide.mkv"), game / "wide.mkv");
    ErrorsOf([&] { Call(F_VideoOpen, {Text("wide.mkv")}); });
    // The file itself is found, so the call leaves the status at 1. The failure surfaces only in a
    // later tick.
    EXPECT_EQ(Video_GetStatus(), 1);
    std::string printed;
    ASSERT_TRUE(Eventually([&] {
        // Output is gathered over all ticks because it is not known which one notices the failure.
        // The exact comparison below then also proves that the message is printed once.
        printed += ErrorsOf([] { Video_Tick(); });
        return Video_GetDrawStatus() == -1;
    }));
    EXPECT_EQ(printed, "Video player being freed\n");
    EXPECT_EQ(Video_GetStatus(), 0);
    EXPECT_TRUE(PollEvents().empty());
}
