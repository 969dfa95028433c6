// The video player's states and events over a scripted media player: each case is a sequence of
// builtin calls, player events and ticks, and what the game sees afterwards (status, the async
// events of subtype 70, the console and the player's commands).
#include "io/video/video_playback.h"

#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_teardown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The scripted player: it records the commands and lets the test send its events.
struct ScriptedPlayer {
    // Filled when the backend's create function runs; RunStep sends events through it, so an Open
    // has to come before any player event.
    MediaSinks sinks;
    // The position of each start command in the player's own units: the cases expect -1 for a
    // plain open, 0 for a loop restart and 5000000 for a seek to 500.
    std::vector<int64_t> starts;
    int pauses = 0, closes = 0, creates = 0, destroys = 0;
    bool live = false;
};

ScriptedPlayer Scripted;
// An opaque handle that only has to be non-null: the backend's functions ignore it and work on
// Scripted directly, so nothing here reads it as a MediaPlayer.
MediaPlayer* const kHandle = reinterpret_cast<MediaPlayer*>(&Scripted);

// The functions are given by position: create, start, pause, close, destroy, duration and
// position. The close function only counts the request; the player is done closing when a test
// sends the Closed event itself.
const MediaPlayerBackend ScriptedBackend = {
    [](MediaSource, const MediaSinks& sinks) {
        Scripted.sinks = sinks;
        ++Scripted.creates;
        Scripted.live = true;
        return kHandle;
    },
    [](MediaPlayer*, int64_t position) { Scripted.starts.push_back(position); },
    [](MediaPlayer*) { ++Scripted.pauses; },
    [](MediaPlayer*) { ++Scripted.closes; },
    [](MediaPlayer*) {
        ++Scripted.destroys;
        Scripted.live = false;
    },
    [](MediaPlayer*) { return int64_t(10000000); },
    [](MediaPlayer*) { return int64_t(5000000); },
};

// Open, Tick, Close, LoopOn, Seek and Resume call the video functions as a game would; the other
// steps are events sent from the player's side.
enum Step { Open, Started, Paused, Closed, End, Error, Seekable, OpenFailed, Tick, Close, LoopOn, Seek, Resume };

// The "type" text of each async event in the order it was delivered, gathered over all steps of a
// case.
std::vector<std::string> Posted;

// Gives an empty string when the map is gone, has no "type" key or holds something other than a
// string there, so a malformed event shows up as a mismatch in Posted.
std::string TypeOf(int32_t map)
{
    // Held until the text has been copied into the result, since the found pair points into the
    // map itself.
    DsMutexLock lock;
    const CDS_Map* found = DsMap_FromIndex(map);
    if (found == nullptr) return "";
    RValue key{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValueInitConstString(&key, "type");
    const DsMapPair* pair = found->Find(&key);
    // The key served only the lookup; the pair refers to the map's own entry, so it can still be
    // read after this.
    RValueFree(&key);
    return pair != nullptr && RValueKind(&pair->value) == ValueKind_String ? RValueStringText(&pair->value) : "";
}

// Runs one step and then delivers whatever it queued, so Posted keeps the order of the steps and
// no event waits for a later one.
void RunStep(Step step)
{
    auto send = [](MediaPlayerEvent event) { Scripted.sinks.event(Scripted.sinks.user, event); };
    switch (step) {
    case Open: Video_Open(MediaSource{.descriptor = -1, .url = "https://lab/clip.mkv"}); break;
    case Started: send(MediaEvent_Started); break;
    case Paused: send(MediaEvent_Paused); break;
    case Closed: send(MediaEvent_Closed); break;
    case End: send(MediaEvent_EndOfPresentation); break;
    case Error: send(MediaEvent_Error); break;
    case Seekable: send(MediaEvent_SeekCapability); break;
    case OpenFailed: send(MediaEvent_OpenFailed); break;
    case Tick: Video_Tick(); break;
    case Close: Video_Close(); break;
    case LoopOn: Video_SetLoop(true); break;
    case Seek: Video_SeekTo(500); break;
    case Resume: Video_Resume(); break;
    }
    AsyncEvents_Poll([](int32_t subtype, int32_t map) {
        EXPECT_EQ(subtype, kVideoAsyncSubtype);
        Posted.push_back(TypeOf(map));
    });
}

class VideoPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        Scripted = ScriptedPlayer{};
        Posted.clear();
        Video_SetBackend(&ScriptedBackend);
    }
    void TearDown() override
    {
        // Has to run while the scripted backend is still set, because ending the game frees a
        // player that a test left open, and that goes through the backend's destroy function.
        Video_EndGame();
        Video_SetBackend(nullptr);
        AsyncEvents_Clear();
        Ds_DestroyAll();
    }
};

}  // namespace

TEST_F(VideoPlayback, BeforeAnyOpenEveryQueryGivesItsDefault)
{
    EXPECT_EQ(Video_GetStatus(), 0);
    EXPECT_EQ(Video_GetPosition(), 0);
    EXPECT_EQ(Video_GetDuration(), 0);
    // -1 means that no player is held; the cases below expect 0 from the open until the player is
    // released.
    EXPECT_EQ(Video_GetDrawStatus(), -1);
    EXPECT_EQ(Video_GetVolume(), 1);
    EXPECT_FALSE(Video_IsLooping());
    uint8_t pixel[4];
    EXPECT_FALSE(Video_CopyFrame(pixel, 1, 1));
    // Closing and ticking with no player must do nothing, not even create one.
    Video_Close();
    Video_Tick();
    EXPECT_EQ(Scripted.creates, 0);
}

TEST_F(VideoPlayback, EventSequencesEndInTheirStates)
{
    struct Case {
        const char* title;
        std::vector<Step> steps;
        // Status is 1 after an open, 2 while playing, 3 when paused and 0 once closing or closed.
        // The draw status tells the last two apart: after a close is asked but before the release,
        // status is 0 and draw status still 0.
        int32_t status, drawStatus;
        std::vector<std::string> posted;
        std::vector<int64_t> starts;
        std::string printed;
    };
    const Case cases[] = {
        {"an open asks for a start", {Open}, 1, 0, {}, {-1}, ""},
        {"started plays", {Open, Started}, 2, 0, {"video_start"}, {-1}, ""},
        {"paused", {Open, Started, Paused}, 3, 0, {"video_start"}, {-1}, ""},
        {"a second open while playing changes nothing",
         {Open, Started, Open},
         2,
         0,
         {"video_start"},
         {-1},
         "Please close video player before attempting to play a new one\n"},
        {"close, two ticks and the closed event release the player",
         {Open, Started, Close, Tick, Closed, Tick},
         0,
         -1,
         {"video_start", "video_end"},
         {-1},
         ""},
        {"a new open works once released",
         {Open, Started, Close, Tick, Closed, Tick, Open, Started},
         2,
         0,
         {"video_start", "video_end", "video_start"},
         {-1, -1},
         ""},
        {"the end without loop closes", {Open, Started, End, Tick, Closed, Tick}, 0, -1, {"video_start", "video_end"}, {-1}, ""},
        {"the end with loop restarts at 0",
         {Open, LoopOn, Started, End, Started, Tick},
         2,
         0,
         {"video_start", "video_start"},
         {-1, 0},
         ""},
        {"an error closes", {Open, Started, Error, Tick, Closed, Tick}, 0, -1, {"video_start", "video_end"}, {-1}, ""},
        {"a seek without the capability does not move",
         {Open, Started, Seek},
         2,
         0,
         {"video_start"},
         {-1},
         "Error seeking video (No capability)\n"},
        {"a seek with the capability starts there", {Open, Seekable, Started, Seek, Started}, 2, 0,
         {"video_start", "video_start"}, {-1, 5000000}, ""},
        {"a close racing a start event still ends",
         {Open, Close, Started, Tick, Started, Closed, Started, Tick},
         0,
         -1,
         {"video_end"},
         {-1},
         ""},
        {"a resume after the close is asked is ignored", {Open, Started, Close, Resume}, 0, 0, {"video_start"}, {-1}, ""},
        {"a failed open posts nothing", {Open, OpenFailed, Tick}, 0, -1, {}, {-1}, "Video player being freed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case gets a fresh player and an empty event list. The framework also calls SetUp
        // and TearDown around the whole test, so both must bear being run twice in a row.
        SetUp();
        testing::internal::CaptureStdout();
        for (Step step : c.steps) RunStep(step);
        // The capture ends before the checks, so that failure messages are not swallowed, and
        // before TearDown, so that its output does not count.
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Video_GetStatus(), c.status);
        EXPECT_EQ(Video_GetDrawStatus(), c.drawStatus);
        EXPECT_EQ(Posted, c.posted);
        EXPECT_EQ(Scripted.starts, c.starts);
        EXPECT_EQ(printed, c.printed);
        TearDown();
        // Checked after TearDown because many cases stop with the player still open.
        EXPECT_FALSE(Scripted.live) << "the player is freed at game end";
    }
}

TEST_F(VideoPlayback, QueriesAnswerFromThePlayer)
{
    RunStep(Open);
    RunStep(Started);
    // The player counts in units of 1/10000 of a millisecond: its 10000000 becomes 1000 here, and
    // 5000000 becomes 500 below.
    EXPECT_EQ(Video_GetDuration(), 1000);
    EXPECT_EQ(Video_GetPosition(), 500);
    Video_SetVolume(0.5);
    EXPECT_EQ(Video_GetVolume(), 0.5);
    Video_SetLoop(true);
    EXPECT_TRUE(Video_IsLooping());
    Video_Pause();
    EXPECT_EQ(Scripted.pauses, 1);
}

TEST_F(VideoPlayback, TheNewestPictureIsCopiedOut)
{
    RunStep(Open);
    EXPECT_EQ(Video_GetWidth(), 0);
    // Two pixels in one row, four bytes each.
    const uint8_t first[2 * 1 * 4] = {1, 2, 3, 255, 4, 5, 6, 255};
    Scripted.sinks.frame(Scripted.sinks.user, first, 2, 1);
    EXPECT_EQ(Video_GetWidth(), 2);
    EXPECT_EQ(Video_GetHeight(), 1);
    uint8_t copy[8] = {};
    ASSERT_TRUE(Video_CopyFrame(copy, 2, 1));
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + 8), std::vector<uint8_t>(first, first + 8));
    // A smaller destination takes only what it holds.
    uint8_t one[4] = {};
    ASSERT_TRUE(Video_CopyFrame(one, 1, 1));
    // The single pixel is the picture's first one; the buffer has room for just its four bytes.
    EXPECT_EQ(one[0], 1);
}
