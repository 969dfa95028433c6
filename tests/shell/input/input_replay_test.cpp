// The input replay: frames recorded from the published state into a file in the save area, loaded
// with the random generator they began with, and played back over the published state until
// less than a whole frame is left.
#include "shell/input/input_replay.h"

#include "core/runtime/random.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "io/sandbox/sandbox_folders_fixture.h"
#include "shell/input/input_state.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_teardown.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The terms add up to 90 bytes, which the size checks and the cuts below count from: three mouse
// frames of 84 bytes give 90 + 252 = 342. A change to the header layout, or an info text of
// another length, has to be followed here.
constexpr size_t kHeaderBytes = 4 + 4 + 4 + 64 + 4 + 4 + 4 + 2;  // the empty info text is "\x04" and its 0

// Filled by the poll callback in Events(), which captures nothing and so needs a place outside the
// function to collect into.
std::vector<std::string> StopEvents;

// The replay, the published input, the event queue and the ds maps are global to the process, so
// the fixture empties them around each test. The sandbox base supplies the save area the replay
// files go to.
class InputReplayTest : public SandboxFolders {
protected:
    void SetUp() override
    {
        SandboxFolders::SetUp();
        InputReplay_Reset();
        PublishedInput = InputState{};
    }
    void TearDown() override
    {
        // Undone in reverse of SetUp, with the sandbox last. The queued events go before the ds
        // structures because an event refers to its map by index.
        InputReplay_Reset();
        AsyncEvents_Clear();
        Ds_DestroyAll();
        PublishedInput = InputState{};
        SandboxFolders::TearDown();
    }

    // Three frames with key 65 held in the second and the mouse at x = 10, 20, 30.
    static void RecordThree(int32_t flags, const char* file)
    {
        // The published state is left at x = 30 with key 65 up, so a test that later reads 10 or
        // 20 can only have got it from the replay.
        InputReplay_StartRecording(flags);
        for (int frame = 1; frame <= 3; ++frame) {
            PublishedInput.pointerX[0] = 10 * frame;
            PublishedInput.keyDown[65] = frame == 2;
            InputReplay_RecordFrame();
        }
        InputReplay_Save(file);
    }

    Bytes Unpacked(const char* file) const
    {
        // uncompress takes the capacity in size and writes back the real length. 64 KiB is ample:
        // the largest file unpacked here is the keyboard one, 90 + 3 * 3092 = 9366 bytes. Data
        // past the buffer would fail the Z_OK check instead of being cut silently.
        std::ifstream in(saveArea / file, std::ios::binary);
        const Bytes packed{std::istreambuf_iterator<char>(in), {}};
        Bytes out(1 << 16);
        uLongf size = uLongf(out.size());
        EXPECT_EQ(uncompress(out.data(), &size, packed.data(), uLong(packed.size())), Z_OK);
        out.resize(size);
        return out;
    }

    static Bytes Packed(const Bytes& data)
    {
        // compressBound gives the worst case for this input, so compress cannot run out of room;
        // the buffer is then shrunk to the length it reports.
        Bytes out(compressBound(uLong(data.size())));
        uLongf size = uLongf(out.size());
        compress(out.data(), &size, data.data(), uLong(data.size()));
        out.resize(size);
        return out;
    }

    static std::vector<std::string> Events()
    {
        StopEvents.clear();
        // Drains the queue and keeps the "type" text of events with subtype 75 only. The lock is
        // held while the map is used, and the lookup key is freed as soon as Find returns, since
        // the pair found belongs to the map and not to the key.
        AsyncEvents_Poll([](int32_t subtype, int32_t map) {
            DsMutexLock lock;
            RValue key{};
            RValueInitString(&key, "type");
            const CDS_Map* found = DsMap_FromIndex(map);
            const DsMapPair* pair = found != nullptr ? found->Find(&key) : nullptr;
            RValueFree(&key);
            if (subtype == 75 && pair != nullptr) StopEvents.push_back(RValueStringText(&pair->value));
        });
        return StopEvents;
    }
};

TEST_F(InputReplayTest, EachContentFlagGivesItsFrameSize)
{
    struct Case {
        int32_t flags;
        size_t frameBytes;
    } cases[] = {{ReplayContent_Mouse, 84}, {ReplayContent_Pointers, 840}, {ReplayContent_Keyboard, 3092}};
    // Every round writes the same file, so the exact size also shows that nothing of the round
    // before remains. The expected sizes are 342, 2610 and 9366 bytes.
    for (const Case& c : cases) {
        RecordThree(c.flags, "replay.bin");
        EXPECT_EQ(Unpacked("replay.bin").size(), kHeaderBytes + 3 * c.frameBytes) << c.flags;
    }
}

TEST_F(InputReplayTest, APlaybackRestoresTheGeneratorAndTheRecordedFrames)
{
    Random_SetSeed(1234);
    RecordThree(ReplayContent_Mouse | ReplayContent_Keyboard, "replay.bin");
    RandomSnapshot recorded{};
    Random_SaveState(&recorded);
    const uint32_t expected = Random_Next32();
    // Seed 99 moves the generator away from the recorded state, so the next draw equals the
    // expected one only if the load put that state back.
    Random_SetSeed(99);
    InputReplay_Load("replay.bin");
    EXPECT_EQ(Random_Next32(), expected) << "restored at load, before playing";
    InputReplay_StartPlayback();
    PublishedInput = InputState{};
    InputReplay_PlayFrame();
    EXPECT_EQ(PublishedInput.pointerX[0], 10);
    InputReplay_PlayFrame();
    EXPECT_EQ(PublishedInput.pointerX[0], 20);
    EXPECT_EQ(PublishedInput.keyDown[65], 1);
    InputReplay_PlayFrame();
    // Playing the last whole frame does not end the playback. The end is noticed by the fourth
    // call, which finds too little data, stops and queues the event.
    EXPECT_TRUE(InputReplay_Playing());
    InputReplay_PlayFrame();
    EXPECT_FALSE(InputReplay_Playing());
    EXPECT_EQ(Events(), std::vector<std::string>{"ReplayPlaybackStopped"});
}

TEST_F(InputReplayTest, AFrameCutShortEndsThePlaybackBeforeIt)
{
    RecordThree(ReplayContent_Mouse, "replay.bin");
    Bytes data = Unpacked("replay.bin");
    // Of the 342 bytes 332 stay: the header, two whole frames and 74 of the 84 bytes of the third.
    data.resize(data.size() - 10);
    const Bytes packed = Packed(data);
    InputReplay_LoadBytes(packed.data(), int64_t(packed.size()));
    InputReplay_StartPlayback();
    InputReplay_PlayFrame();
    InputReplay_PlayFrame();
    EXPECT_EQ(PublishedInput.pointerX[0], 20);
    InputReplay_PlayFrame();
    EXPECT_FALSE(InputReplay_Playing());
    EXPECT_EQ(PublishedInput.pointerX[0], 20) << "the cut frame is not read";
    EXPECT_EQ(Events(), std::vector<std::string>{"ReplayPlaybackStopped"});
}

TEST_F(InputReplayTest, ADamagedHeaderLeavesTheGeneratorAlone)
{
    RecordThree(ReplayContent_Mouse, "replay.bin");
    const Bytes data = Unpacked("replay.bin");
    // The cuts fall at 3, 40 and 88 bytes: inside the first field, inside the 64-byte part and
    // just before the final two bytes. Each piece is packed again, so it unpacks without error and
    // the header reading itself has to notice the shortage.
    for (size_t cut : {size_t(3), size_t(40), kHeaderBytes - 2}) {
        const Bytes packed = Packed(Bytes(data.begin(), data.begin() + long(cut)));
        Random_SetSeed(5);
        RandomSnapshot before{};
        Random_SaveState(&before);
        InputReplay_LoadBytes(packed.data(), int64_t(packed.size()));
        RandomSnapshot after{};
        Random_SaveState(&after);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << cut;
    }
    // These bytes are no zlib stream, so the load fails while unpacking; the test asks only that
    // the call returns.
    const Bytes notZlib = {1, 2, 3};
    InputReplay_LoadBytes(notZlib.data(), 3);
}

TEST_F(InputReplayTest, AReplayWithoutContentEndsInItsFirstFrame)
{
    // With no content flag a frame holds no data, and a frame of zero bytes would always fit in
    // what is left. The playback therefore has to end on the first call instead of waiting for the
    // data to run out.
    RecordThree(0, "empty.bin");
    InputReplay_Load("empty.bin");
    InputReplay_StartPlayback();
    InputReplay_PlayFrame();
    EXPECT_FALSE(InputReplay_Playing());
}

}  // namespace
