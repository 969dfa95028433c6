// The room and game control builtins called through the builtin table: room changes while the
// game ends, the room order's ends, game_end's line and its code run once, the scheduler's period,
// sleep's microseconds and the saved-game failure lines.
#include "game_builtin_test_support.h"

#include "core/data_image/game_data.h"
#include "core/runtime/runner_state.h"
#include "core/text/shared_text.h"
#include "platform/system/clock.h"
#include "rooms/rooms/room.h"
#include "shell/frame/room_change.h"
#include "shell/game_builtins/room_builtins.h"

#include <climits>

// The tests change state that outlives a single test: the GameSleep hook, the exit code and the
// scheduler period. TearDown puts all three back. The period is released through the builtin
// itself, so this must come before the base class takes down what Call relies on.
class RoomBuiltins : public GameBuiltinTest {
protected:
    void TearDown() override
    {
        GameSleep = SleepMicroseconds;
        GameEndExitCode = 0;
        Call("scheduler_resolution_set", nullptr, {R(0)});
        GameBuiltinTest::TearDown();
    }
};

TEST_F(RoomBuiltins, RoomGotoWhileTheGameEndsOnlyPrintsALine)
{
    PendingRoomCode = RoomCode_End;
    // The end is already pending when room 0 is asked for, so the request must be dropped with a
    // line and must not replace the pending code. If it did, the game would go on in room 0.
    const std::string printed = ErrorsOf([&] { Call("room_goto", nullptr, {R(0)}); });
    EXPECT_TRUE(Mentions(printed, "Unable to change room when exiting the game")) << printed;
    EXPECT_EQ(PendingRoomCode, RoomCode_End);
}

TEST_F(RoomBuiltins, RoomNextAndPreviousAtTheEndsOfTheOrder)
{
    const int32_t last = Room_Last();
    EXPECT_EQ(Number("room_next", nullptr, {R(last)}), -1);
    EXPECT_EQ(Number("room_previous", nullptr, {R(Room_First())}), -1);
    // An index past the last room and a negative one get the same -1 as the true ends of the
    // order, so a caller needs only one test.
    EXPECT_EQ(Number("room_next", nullptr, {R(last + 7)}), -1) << "a slot without a room";
    EXPECT_EQ(Number("room_previous", nullptr, {R(-3)}), -1);
}

TEST_F(RoomBuiltins, GameEndPrintsEveryTimeAndRunsTheEndCodeOnce)
{
    int runs = 0;
    // Code 5 is listed as the game's end code and its handler counts the runs, so the count shows
    // how often game_end reached it.
    Handlers[5] = [&](CInstance*, CInstance*) { ++runs; };
    GameData.gameEndCodes = {5};
    const std::string printed = ErrorsOf([&] {
        Call("game_end", nullptr, {R(3)});
        Call("game_end", nullptr, {});
    });
    // The second call passes no argument and still prints 3, because the exit code of the first
    // call is kept.
    EXPECT_EQ(printed, "###game_end###3\n###game_end###3\n");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(PendingRoomCode, RoomCode_End);
}

TEST_F(RoomBuiltins, SchedulerResolutionZeroReleasesThePeriod)
{
    ErrorsOf([&] { Call("scheduler_resolution_set", nullptr, {R(5)}); });
    EXPECT_EQ(Number("scheduler_resolution_get", nullptr, {}), 5);
    ErrorsOf([&] { Call("scheduler_resolution_set", nullptr, {R(0)}); });
    // With the period released the getter answers -1, not the 0 that was set.
    EXPECT_EQ(Number("scheduler_resolution_get", nullptr, {}), -1);
}

// Kept outside the test so that the lambda put into GameSleep needs no capture.
std::vector<int64_t> SleptFor;

TEST_F(RoomBuiltins, SleepAsksForMicrosecondsInSixtyFourBits)
{
    SleptFor.clear();
    GameSleep = [](int64_t microseconds, bool precise) {
        EXPECT_FALSE(precise);
        SleptFor.push_back(microseconds);
    };
    for (double ms : {20.0, -5.0, double(INT_MAX)}) Call("sleep", nullptr, {R(ms)});
    // 20 ms becomes 20000 microseconds and -5 is raised to 0. INT_MAX ms gives 2147483647000,
    // which overflows 32 bits, so a product taken in 32 bits would fail here.
    EXPECT_EQ(SleptFor, (std::vector<int64_t>{20000, 0, int64_t(INT_MAX) * 1000}));
}

TEST_F(RoomBuiltins, SavedGamesTellTheirFailureAndLeaveTheResultUndefined)
{
    RValue name{};
    RValueSetString(&name, "no_such_slot.sav");
    kept.push_back(name);
    RValue result{};
    std::string printed = ErrorsOf([&] { result = Call("game_load", nullptr, {name}); });
    EXPECT_TRUE(Mentions(printed, "WARNING: Game load failed, ")) << printed;
    EXPECT_TRUE(Mentions(printed, "no_such_slot.sav not found")) << printed;
    // A failed load is told only by the printed line; the result stays undefined instead of
    // becoming a number.
    EXPECT_EQ(RValueKind(&result), ValueKind_Undefined);
    printed = ErrorsOf([&] { result = Call("game_save_buffer", nullptr, {R(7)}); });
    // The whole output is compared, so a second line or a changed ending fails the test too.
    EXPECT_EQ(printed, "WARNING: No buffer available for 7\n");
    EXPECT_EQ(RValueKind(&result), ValueKind_Undefined);
    EXPECT_EQ(ErrorsOf([&] { Call("game_load_buffer", nullptr, {R(2)}); }), "WARNING: No buffer available for 2\n");
    EXPECT_EQ(Number("transition_exists", nullptr, {R(1)}), -1);
}
