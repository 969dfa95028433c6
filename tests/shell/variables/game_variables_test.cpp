/*
 * Checks the builtin variables that belong to the game rather than to an instance, by calling
 * their setters and getters and looking at the globals behind them, such as the current room, the
 * pending room code and the last character. The first fixture builds on the loaded one-object game
 * of VariablesTest and resets the run state around each test, because that state is global. The
 * second fixture loads its own game instead, to see how names listed in a data file are bound
 * while it loads. There the builtin table has to be registered before the load.
 */
#include "variables_test_support.h"

#include "core/data_image/game_header.h"
#include "core/objects/variable_names.h"
#include "core/runtime/runner_state.h"
#include "shell/input/input_state.h"
#include "shell/startup/run_state.h"

namespace {

class GameVariables : public VariablesTest {
protected:
    void SetUp() override
    {
        VariablesTest::SetUp();
        // The reset comes after the base set-up, which loads the game, so a test starts from
        // initial run values whatever the loading did to them.
        Run_InitState();
        NewRuntime = false;
    }

    void TearDown() override
    {
        Run_InitState();
        // The last character is set through the input code, so it is cleared here on its own
        // beside the run state.
        IO_SetLastChar(0);
        VariablesTest::TearDown();
    }

    // The captured text is the return value, so the setter's own answer comes back through the set
    // pointer. Set releases the value, and the caller must not use it afterwards.
    std::string ErrorsOfSet(const char* name, RValue value, bool* set, int32_t index = NoIndex)
    {
        const ErrorsShown shown;
        return ErrorsOf([&] { *set = Set(name, value, index); });
    }
};

// The event belongs to the step from above zero to zero or below. Lives going 3, 0, 0 run it once.
// Health going 10, -5, 0 also runs it once, since the move from -5 to 0 does not start above zero.
TEST_F(GameVariables, LivesAndHealthRunTheirEventOnceWhenTheyRunOut)
{
    Set("lives", RValue_Real(3));
    Set("lives", RValue_Real(0));
    Set("lives", RValue_Real(0));
    EXPECT_EQ(noMoreLives, 1);
    Set("health", RValue_Real(10));
    Set("health", RValue_Real(-5));
    EXPECT_EQ(Number("health"), -5);
    Set("health", RValue_Real(0));
    EXPECT_EQ(noMoreHealth, 1);
}

TEST_F(GameVariables, RoomSpeedsThatRoundToZeroOrLessAreRefused)
{
    // 0.5 is the edge case: it still counts as zero and is refused, just like 0.4.
    for (double speed : {0.4, 0.5, -2.0}) {
        bool set = true;
        const std::string printed = ErrorsOfSet("room_speed", RValue_Real(speed), &set);
        EXPECT_FALSE(set) << speed;
        EXPECT_TRUE(Mentions(printed, "Trying to set the room speed to a value <= 0.")) << printed;
    }
    // The fraction is dropped when the speed is stored, so 45.7 becomes 45 and not 46.
    Set("room_speed", RValue_Real(45.7));
    EXPECT_EQ(room.speed, 45);
    CurrentRoom = nullptr;
    EXPECT_TRUE(Set("room_speed", RValue_Real(20))) << "without a room there is nothing to set";
}

TEST_F(GameVariables, TheTransitionKindAlwaysReadsZero)
{
    // The write is accepted and has no effect: the 3 does not come back.
    Set("transition_kind", RValue_Real(3));
    EXPECT_EQ(Number("transition_kind"), 0);
}

// The room setter takes a number's payload as it stands, and the integer kinds by their number:
// an int64 1 names room 1 (which this game lacks), not the room 0 its payload's bits would give.
TEST_F(GameVariables, TheRoomSetterTakesIntegerKindsByTheirNumber)
{
    bool set = false;
    const std::string printed = ErrorsOfSet("room", RValue{.i64 = 1, .flags = 0, .kind = ValueKind_Int64}, &set);
    EXPECT_TRUE(Mentions(printed, "Unexisting room number: 1")) << printed;
    // The pending code is cleared first, so the 0 seen below can only come from the second write.
    // The setter records the wanted room there and does not switch rooms itself.
    PendingRoomCode = RoomCode_None;
    Set("room", RValue_Real(0));
    EXPECT_EQ(PendingRoomCode, 0);
}

TEST_F(GameVariables, CaptionsAndTheLastErrorTakeOnlyTheTextOfAString)
{
    for (const char* name : {"caption_score", "caption_lives", "caption_health", "error_last"}) {
        Set(name, String("Points: "));
        EXPECT_EQ(Text(name), "Points: ") << name;
        // A number is not turned into text, and it does not leave the old text standing either:
        // "Points: " gives way to an empty string.
        Set(name, RValue_Real(12345));
        EXPECT_EQ(Text(name), "") << name;
    }
    Set("room_caption", String("Level 1"));
    EXPECT_EQ(Text("room_caption"), "Level 1");
    Set("room_caption", RValue_Real(1));
    EXPECT_EQ(Text("room_caption"), "");
}

TEST_F(GameVariables, TheLastCharacterKeepsOnlyTheFirstByteOfAString)
{
    Set("keyboard_lastchar", String("\xC3\xA9t\xC3\xA9"));
    // The text starts with a two-byte UTF-8 character, of which only the first byte is kept. It is
    // held as a signed char, so 0xC3 (195) compares as 195 - 256 = -61.
    EXPECT_EQ(int32_t(IO_GetLastChar()), int32_t(int8_t(0xC3)));
    Set("keyboard_lastchar", String("a"));
    EXPECT_EQ(Text("keyboard_lastchar"), "a");
    Set("keyboard_lastchar", RValue_Real(66));
    EXPECT_EQ(Text("keyboard_lastchar"), "a") << "other kinds change nothing";
}

TEST_F(GameVariables, ConstantsHaveTheirKinds)
{
    const RValue nan = Get("NaN");
    // A NaN is unequal even to itself, so its bits are compared instead of its value.
    EXPECT_EQ(nan.i64, 0x7FF8000000000000);
    const RValue pointer = Get("pointer_invalid");
    EXPECT_EQ(RValueKind(&pointer), ValueKind_Ptr);
    EXPECT_EQ(pointer.i64, -1);
    const RValue undefined = Get("undefined");
    EXPECT_EQ(RValueKind(&undefined), ValueKind_Undefined);
    const RValue pageSize = Get("font_texture_page_size");
    EXPECT_EQ(RValueKind(&pageSize), ValueKind_Int64);
    EXPECT_EQ(pageSize.i64, 1024);
    EXPECT_EQ(Number("argument_count"), 0) << "no script call outside the VM's";
    EXPECT_EQ(Number("application_surface"), -17899859) << "the marker of no application surface, signed";
}

TEST_F(GameVariables, InstanceIdsAndCountFollowTheRoomList)
{
    // The fixture's own instance is at index 0 and this one at index 1. Index 2 is past the end
    // and -1 before the start, and both answer -4.
    CInstance* second = Make(0);
    EXPECT_EQ(Number("instance_count"), 2);
    EXPECT_EQ(Number("instance_id", 1), second->id);
    EXPECT_EQ(Number("instance_id", 2), -4);
    EXPECT_EQ(Number("instance_id", -1), -4);
    CurrentRoom = nullptr;
    EXPECT_EQ(Number("instance_count"), -1);
}

TEST_F(GameVariables, ViewAndBackgroundSlotsAddressSlotZeroOutsideTheirRange)
{
    // The last view slot is 7, so index 8 falls back to slot 0 instead of failing. A read without
    // an index finds the value there too.
    Set("view_xview", RValue_Real(12.5), 8);
    EXPECT_EQ(room.views[0]->viewX, 12.5f);
    EXPECT_EQ(Number("view_xview"), 12.5);
    // Ports are whole numbers and view positions are floats: 10.5 is stored as 10 in portX but
    // comes back as 10.5 from view_xview.
    Set("view_xport", RValue_Real(10.5), 3);
    EXPECT_EQ(room.views[3]->portX, 10);
    Set("view_xview", RValue_Real(10.5), 3);
    EXPECT_EQ(Number("view_xview", 3), 10.5);
    // Both spellings are separate table entries over the same stored colour, so a write through
    // one shows in the other.
    Set("background_colour", RValue_Real(255));
    EXPECT_EQ(Number("background_color"), 255);
    Set("background_hspeed", RValue_Real(1.5), -1);
    EXPECT_EQ(room.backgrounds[0]->hspeed, 1.5f);
}

TEST_F(GameVariables, WithoutARoomViewsReadMinusOneButTheCameraZero)
{
    CurrentRoom = nullptr;
    EXPECT_EQ(Number("view_xview"), -1);
    EXPECT_EQ(Number("view_camera"), 0);
    EXPECT_EQ(Number("background_width"), 0);
    EXPECT_EQ(Number("room_width"), -1);
    bool set = false;
    // Without a room these setters drop the value, print nothing and still answer true, so a
    // script that sets a view early is not stopped.
    EXPECT_EQ(ErrorsOfSet("view_camera", RValue_Real(4), &set), "");
    EXPECT_TRUE(set);
    EXPECT_EQ(ErrorsOfSet("view_surface_id", RValue_Real(4), &set), "");
    EXPECT_TRUE(set);
}

TEST_F(GameVariables, TheWorkingDirectoryIsTheDataFilesFolderOnce)
{
    // The folder is taken only while none is set, so the second path is ignored until the next
    // reset. It runs up to and including the last slash, and a bare file name therefore gives an
    // empty text.
    RunVariables.workingDirectory.reset();
    Variable_SetWorkingDirectory("/games/demo/data.win");
    Variable_SetWorkingDirectory("/elsewhere/data.win");
    EXPECT_EQ(Text("working_directory"), "/games/demo/");
    RunVariables.workingDirectory.reset();
    Variable_SetWorkingDirectory("data.win");
    EXPECT_EQ(Text("working_directory"), "");
}

}  // namespace

namespace {

class BuiltinNameBinding : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // The table is filled before the test loads its game, because names are matched against it
        // during the load.
        Variable_InitBuiltins(InstanceVariables_Register, GameVariables_Register);
    }

    void TearDown() override
    {
        Variable_FreeBuiltins();
        ObjectTest::TearDown();
    }
};

// The variables the game's compiled code names bind to their builtin ids when the data file lists
// them, not to ids of ordinary instance variables.
TEST_F(BuiltinNameBinding, TheGamesBuiltinNamesInTheDataFileBindToBuiltinIds)
{
    const char* names[] = {"x", "y", "depth", "sprite_index", "image_index", "image_speed", "image_angle", "alarm",
                           "room", "room_width", "room_height", "view_camera", "application_surface"};
    Game game = ObjectGame({Named("obj_player")});
    // The data file claims all thirteen names as instance variables with ids 0 to 12. The load
    // must not take those ids over for names that are builtins.
    datafile::Variables variables{.instanceCount = uint32_t(std::size(names))};
    for (int32_t i = 0; i < int32_t(std::size(names)); ++i) variables.list.push_back({.name = names[i], .id = i});
    game.variables = variables;
    LoadResult result = Load(game);
    ASSERT_TRUE(result.Succeeded()) << result.output;
    for (const char* name : names) {
        EXPECT_EQ(VarName_Find(name), -1) << name << " took no instance variable id";
        // Even the call that would add an unknown name has to find the builtin and return its id,
        // which lies below BuiltinVariableLimit.
        EXPECT_EQ(VarName_FindOrAdd(name), Variable_FindBuiltin(name)) << name;
        EXPECT_LT(Variable_FindBuiltin(name), BuiltinVariableLimit) << name;
    }
}

}  // namespace
