/*
 * Checks the rollback layer from its checksum and its ring of saved frames up to the single player
 * and sync test backends. FakeGame plays the game's side: a tick polls the backend, hands in an
 * input and simulates, and the simulation fetches its inputs from the backend and reports the
 * frame as done. The backend in turn calls back into the same object to save, load and simulate
 * again, so the backend pointer must be set before the first tick. The frame, sum and load
 * counters then show how often a frame really ran. Fatal checks end the process and are therefore
 * run as death tests.
 */
#include "net/rollback/game_input.h"
#include "net/rollback/rollback_backend.h"
#include "net/rollback/rollback_log.h"
#include "net/rollback/rollback_sync.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// A game whose whole state is a frame counter and a running sum of player 0's inputs; the
// outside value, when set, leaks into every saved state the way a wall clock would.
class FakeGame : public SessionListener {
public:
    // Not owned. Tests that call the backend directly and never simulate leave it null.
    Backend* backend = nullptr;
    int32_t inputSize = 1;
    int32_t players = 1;
    uint32_t sum = 0;
    uint32_t frames = 0;
    uint32_t outside = 0;
    bool leakOutside = false;
    std::vector<RollbackEventRecord> events;
    std::vector<std::string> logged;
    int loads = 0;

    bool SaveGameState(std::vector<uint8_t>& state, std::vector<int32_t>& ids) override
    {
        // The state is 12 bytes. With leakOutside set, the third word grows with every save and
        // LoadGameState does not restore it, so saving the same frame twice gives different bytes.
        uint32_t words[3] = {frames, sum, leakOutside ? ++outside : 0};
        state.assign(reinterpret_cast<uint8_t*>(words), reinterpret_cast<uint8_t*>(words) + sizeof words);
        ids.assign({100, 101});
        return true;
    }
    bool LoadGameState(const uint8_t* state, int32_t size, const std::vector<int32_t>* ids) override
    {
        EXPECT_EQ(size, 12);
        EXPECT_NE(ids, nullptr);
        std::memcpy(&frames, state, 4);
        std::memcpy(&sum, state + 4, 4);
        ++loads;
        return true;
    }
    void LogGameState(const char* name, const uint8_t*, int32_t) override { logged.emplace_back(name); }
    bool DiffGameStates(const uint8_t*, int32_t, const uint8_t*, int32_t) override
    {
        logged.emplace_back("diff");
        return true;
    }
    bool SimulateFrame() override
    {
        std::vector<uint8_t> inputs(size_t(players * inputSize));
        int32_t flags[RollbackDisconnectFlags] = {};
        // A refused request ends the call before anything is counted, so frames holds only frames
        // that really ran.
        if (backend->SynchronizeInputs(inputs.data(), int32_t(inputs.size()), flags) != 0) return false;
        sum += inputs[0];
        ++frames;
        // The sum and the frame count are changed first, so a state saved from here on includes
        // this frame.
        backend->AdvanceFrame();
        return true;
    }
    bool OnEvent(const RollbackEventRecord& event) override
    {
        events.push_back(event);
        return true;
    }
    // One tick of the runner: poll, hand in the local input, simulate.
    void Tick(uint8_t input)
    {
        backend->Poll();
        // An input the backend refuses, for example before it is running, means no simulation in
        // this tick.
        if (backend->AddLocalInput(0, &input, 1) == 0) SimulateFrame();
    }
};

// Both 16-bit halves start at 0xFFFF, which is the result for no data. The bytes FF FF count as
// the signed word -1: the low half becomes 0xFFFE, and the high half 0xFFFF + 0xFFFE folds to
// 0xFFFE. "abc" is the words 0x6261 and 0x0063, the odd byte standing alone, so the low half is
// 0xFFFF + 0x6261 + 0x0063, folded to 0x62C4.
TEST(RollbackChecksum, KnownVectors)
{
    const uint8_t minusOne[] = {0xFF, 0xFF};
    EXPECT_EQ(Sync_Checksum(nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Sync_Checksum(minusOne, 2), 0xFFFEFFFEu);
    EXPECT_EQ(Sync_Checksum(reinterpret_cast<const uint8_t*>("abc"), 3), 0xC52562C4u);
}

// Long inputs cross the 360-word fold: the sums must stay the same whatever the blocks' edges,
// and a single changed byte far inside must change the sum.
TEST(RollbackChecksum, LongStatesFoldWithoutLosingChanges)
{
    // 360 words are 720 bytes, so these sizes end one byte before a block's edge, on it and one
    // byte past it, and 5000 spans several blocks. The odd ones also exercise the single last
    // byte.
    for (size_t size : {size_t(719), size_t(720), size_t(721), size_t(5000)}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes(size, 0x7F);
        uint32_t whole = Sync_Checksum(bytes.data(), bytes.size());
        EXPECT_EQ(whole, Sync_Checksum(bytes.data(), bytes.size()));
        bytes[size / 2] ^= 0x80;
        EXPECT_NE(whole, Sync_Checksum(bytes.data(), bytes.size()));
    }
    // 2000 words of -1 pull the sums down instead of up, so folding has to cope with negative
    // steps as well.
    std::vector<uint8_t> negative(4000, 0xFF);
    EXPECT_NE(Sync_Checksum(negative.data(), negative.size()), 0u);
}

TEST(RollbackLogSwitch, ValuesThatSwitchTheLogOn)
{
    // Either case of "true" works, and so does a number other than zero, even a negative one. A
    // null value, as getenv gives for an unset variable, means off.
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{"TRUE", true}, {"true", true}, {"1", true}, {"-3", true},
                 {"0", false}, {"false", false}, {"", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "null" : c.value);
        EXPECT_EQ(RollbackLog_SwitchValue(c.value), c.on);
    }
}

TEST(RollbackSyncRing, KeepsTheLastTwentyTwoFrames)
{
    FakeGame game;
    Sync sync(&game);
    sync.SaveCurrentFrame();
    // Frame 0 is saved before the loop and 22 more follow, which makes 23 saves for 22 places:
    // frame 0 is overwritten and frame 1 is the oldest left. The game's counter is set before
    // IncrementFrame because that call saves the state.
    for (int32_t frame = 1; frame <= 22; ++frame) {
        game.frames = uint32_t(frame);
        sync.IncrementFrame();
    }
    EXPECT_EQ(sync.LastSavedFrame().frame, 22);
    // Loading hands the saved bytes back to the game and also moves the ring's own frame count
    // back to 1.
    EXPECT_EQ(sync.LoadFrame(1), 1);
    EXPECT_EQ(game.frames, 1u);
    EXPECT_EQ(sync.FrameCount(), 1);
}

TEST(RollbackSyncRingDeathTest, LoadingAFrameTheRingNoLongerHoldsStops)
{
    FakeGame game;
    Sync sync(&game);
    sync.SaveCurrentFrame();
    for (int32_t frame = 1; frame <= 22; ++frame) sync.IncrementFrame();
    // Frame 0 has lost its place to frame 22. Loading it ends the process with code 1 and a
    // message naming the source position, instead of giving the game another frame's state.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            sync.LoadFrame(0);
        },
        testing::ExitedWithCode(1), "Rollback Assertion Failed\nAssertion: the ring still holds the frame to load @ .*rollback_sync.cpp:[0-9]+ \\(pid:[0-9]+\\)");
}

TEST(RollbackGameInputDeathTest, AnInputWiderThanTheRecordStops)
{
    GameInput input;
    // The full width is still accepted, and null data is allowed; one byte more ends the process.
    GameInput_Init(input, nullptr, GameInputMaxBytes);
    EXPECT_EQ(input.size, GameInputMaxBytes);
    EXPECT_EXIT(
        {
            dup2(2, 1);
            GameInput_Init(input, nullptr, GameInputMaxBytes + 1);
        },
        testing::ExitedWithCode(1), "Rollback Assertion Failed");
}

TEST(RollbackBackends, ResultCodes)
{
    FakeGame game;
    std::vector<uint8_t> prefs800(800, 1), prefs801(801, 1);
    // The second number is the player's, counted from 1, while the handles given out count from 0:
    // player 2 gets handle 1. The single player backend takes player 1 only, and the two-player
    // sync test refuses player 5.
    RollbackPlayer first{0, 1}, second{1, 2}, fifth{1, 5};
    int32_t handle = -1;

    SinglePlayerBackend single(&game, false, false);
    EXPECT_EQ(single.AddPlayer(second, handle), RollbackResult_PlayerOutOfRange);
    EXPECT_EQ(single.AddPlayer(first, handle), RollbackResult_Ok);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(single.SetRandomInput(true), RollbackResult_NotSupported);
    EXPECT_EQ(single.SetPlayerPrefsFor(prefs800.data(), 800, 0), RollbackResult_NotSupported);
    EXPECT_EQ(single.SyncOnFrame(1), RollbackResult_Ok);
    EXPECT_EQ(single.SetFrameDelay(2), RollbackResult_NotSupported);
    EXPECT_EQ(single.GetConfirmedFrame(), -1);

    SyncTestBackend sync(&game, 2, 1, false, false);
    EXPECT_EQ(sync.AddPlayer(second, handle), RollbackResult_Ok);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(sync.AddPlayer(fifth, handle), RollbackResult_PlayerOutOfRange);
    uint8_t byte = 1;
    // Nothing has polled this backend yet, so it is not running and takes no input.
    EXPECT_EQ(sync.AddLocalInput(0, &byte, 1), RollbackResult_NotSynchronized);
    EXPECT_EQ(sync.SetPlayerPrefs(prefs800.data(), 800), RollbackResult_InvalidRequest);  // preferences not used
    EXPECT_EQ(sync.SetRandomInput(false), RollbackResult_Ok);
    EXPECT_EQ(sync.GetConfirmedFrame(), 0);
}

TEST(RollbackBackends, ManualStartAndPreferences)
{
    FakeGame game;
    std::vector<uint8_t> prefs800(800, 7), prefs801(801, 7);
    SinglePlayerBackend backend(&game, true, true);
    game.backend = &backend;
    // With manual start a poll does not set the backend running. StartGame is refused until the
    // preferences are in, and even an accepted start takes effect only at the following poll,
    // which sends the Running event. From then on preferences are refused.
    backend.Poll();
    uint8_t byte = 1;
    EXPECT_EQ(backend.AddLocalInput(0, &byte, 1), RollbackResult_NotSynchronized);
    EXPECT_EQ(backend.StartGame(), RollbackResult_InvalidRequest);
    // 800 bytes is the largest size accepted. The refused 801 bytes raise no event, which is why
    // exactly one is expected after both calls.
    EXPECT_EQ(backend.SetPlayerPrefs(prefs801.data(), 801), RollbackResult_PrefsTooLarge);
    EXPECT_EQ(backend.SetPlayerPrefs(prefs800.data(), 800), RollbackResult_Ok);
    ASSERT_EQ(game.events.size(), 1u);
    EXPECT_EQ(game.events[0].code, RollbackEvent_PlayerPrefs);
    EXPECT_EQ(game.events[0].size, 800u);
    EXPECT_EQ(game.events[0].data[799], 7);
    backend.Poll();
    EXPECT_FALSE(backend.Running());
    EXPECT_EQ(backend.StartGame(), RollbackResult_Ok);
    backend.Poll();
    EXPECT_TRUE(backend.Running());
    EXPECT_EQ(game.events.back().code, RollbackEvent_Running);
    EXPECT_EQ(backend.SetPlayerPrefs(prefs800.data(), 800), RollbackResult_InvalidRequest);
    EXPECT_EQ(backend.AddLocalInput(0, &byte, 1), RollbackResult_Ok);
}

TEST(RollbackBackends, ChatIsCutToItsRecord)
{
    FakeGame game;
    SinglePlayerBackend backend(&game, false, false);
    std::string longText(300, 'x');
    EXPECT_EQ(backend.SendChat(longText.c_str(), 2), RollbackResult_Ok);
    ASSERT_EQ(game.events.size(), 1u);
    EXPECT_EQ(game.events[0].code, RollbackEvent_Chat);
    EXPECT_EQ(game.events[0].toPlayer, 2);
    // The record's last place is kept for the terminating zero, so the 300 characters are cut to
    // one less than its size. The call still reports success.
    EXPECT_EQ(std::strlen(game.events[0].text), size_t(RollbackChatMaxChars - 1));
}

TEST(RollbackBackends, SinglePlayerPlaysEveryFrameOnce)
{
    FakeGame game;
    SinglePlayerBackend backend(&game, false, false);
    game.backend = &backend;
    // Three ticks give 1 + 2 + 3 = 6 with no load. Frames count from 0, so the last confirmed one
    // is 2.
    for (uint8_t input : {1, 2, 3}) game.Tick(input);
    EXPECT_EQ(game.frames, 3u);
    EXPECT_EQ(game.sum, 6u);
    EXPECT_EQ(game.loads, 0);
    EXPECT_EQ(backend.GetConfirmedFrame(), 2);
}

TEST(RollbackBackends, SyncTestSimulatesEveryFrameTwice)
{
    FakeGame game;
    SyncTestBackend backend(&game, 1, 1, false, false);
    game.backend = &backend;
    game.Tick(5);
    EXPECT_EQ(backend.GetConfirmedFrame(), 0);
    // Each of these four ticks loads a state and runs a frame again. The sum is still 5 x 5 = 25;
    // had the second runs been added on top, it would be 5 + 4 x 10 = 45.
    for (int i = 0; i < 4; ++i) game.Tick(5);
    EXPECT_EQ(game.frames, 5u);
    EXPECT_EQ(game.sum, 25u);  // the second run of a frame starts from the loaded state
    EXPECT_EQ(game.loads, 4) << "the first frame counts as next to a sync point";
    EXPECT_EQ(backend.GetConfirmedFrame(), 4);
}

TEST(RollbackBackends, SyncPointFramesAreNotSimulatedAgain)
{
    FakeGame game;
    SyncTestBackend backend(&game, 1, 1, false, false);
    game.backend = &backend;
    for (int i = 0; i < 10; ++i) game.Tick(1);
    EXPECT_EQ(game.loads, 9);
    EXPECT_EQ(backend.CurrentFrame(), 10);
    // The count of loads stays at 9 for the next two ticks, which are next to the sync point, and
    // rises to 10 on the third.
    backend.SyncOnFrame(1);
    game.Tick(1);
    game.Tick(1);
    EXPECT_EQ(game.loads, 9);
    game.Tick(1);
    EXPECT_EQ(game.loads, 10);
}

TEST(RollbackBackends, SyncTestRandomInputFeedsTheOtherPlayers)
{
    for (bool random : {true, false}) {
        SCOPED_TRACE(random);
        FakeGame game;
        game.players = 2;
        SyncTestBackend backend(&game, 2, 4, false, false);
        backend.SetRandomInput(random);
        // Without this poll the backend would not be running and would refuse the input below.
        backend.Poll();
        const uint8_t local[4] = {1, 2, 3, 4};
        ASSERT_EQ(backend.AddLocalInput(0, local, 4), RollbackResult_Ok);
        uint8_t inputs[8] = {};
        // A fixed seed makes the drawn bytes the same on every run, so the check for a non-zero
        // input cannot fail by chance.
        std::srand(7);
        ASSERT_EQ(backend.SynchronizeInputs(inputs, 8, nullptr), RollbackResult_Ok);
        EXPECT_EQ(std::memcmp(inputs, local, 4), 0);
        const uint8_t zero[4] = {};
        // Four bytes belong to each player, so bytes 4 to 7 are player 1's, for whom nothing was
        // handed in: random bytes with the switch on, zeros with it off. A buffer of 7 bytes
        // cannot hold both players and is refused.
        EXPECT_EQ(std::memcmp(inputs + 4, zero, 4) != 0, random);
        EXPECT_EQ(backend.SynchronizeInputs(inputs, 7, nullptr), RollbackResult_InvalidRequest);
    }
}

TEST(RollbackBackendsDeathTest, AStateOutsideTheSimulationFailsTheSyncTest)
{
    FakeGame game;
    SyncTestBackend backend(&game, 1, 1, false, false);
    game.backend = &backend;
    // The first tick is not run again, so the fault shows only on the second: the repeated save of
    // frame 2 holds a larger outside value than the first save, the checksums differ and the
    // process exits with code 1.
    game.leakOutside = true;
    // The child's console lines go to its standard error, where the death test reads them.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            game.Tick(1);
            game.Tick(1);
        },
        testing::ExitedWithCode(1),
        "Checksum for frame 2 does not match saved \\([0-9]+ != [0-9]+\\)\nRollback sync test failed at frame 2");
}

}
