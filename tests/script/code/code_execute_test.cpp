// How the runner reaches a compiled game's code: code objects and events call the game link's
// entries as the one function type, and the global-initialisation list runs at preparation.
#include "core/data_image/game_data.h"
#include "core/gc/collector_test_support.h"
#include "core/objects/global_object.h"
#include "core/runtime/startup_settings.h"
#include "script/code/code.h"
#include "script/code/code_execute.h"
#include "script/code/event_code.h"
#include "script/code/game_link.h"
#include "script/code/script.h"

#include <vector>

namespace {

struct ExecuteCall {
    KWObjectBase* self;
    KWObjectBase* other;
    int32_t argc;
    RValue** argv;
    int32_t resultKind;
    int32_t code;
};
std::vector<ExecuteCall> calls;

template <int32_t Code>
RValue* Record(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** argv)
{
    // The kind is read before the next line overwrites the result, so it shows what the caller
    // handed in.
    calls.push_back({self, other, argc, argv, int32_t(RValueKind(result)), Code});
    *result = RValue_Real(Code);
    return result;
}

// Code 1 asks for the game to end, as game_end does.
RValue* EndTheGame(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    calls.push_back({nullptr, nullptr, 0, nullptr, 0, 1});
    PendingRoomCode = RoomCode_End;
    return result;
}

LinkFunctionEntry functions[] = {
    {"vsl_Room_rm_a_Create", Record<0>, nullptr},
    {"vsl_GlobalScript_ender", EndTheGame, nullptr},
    {"vsl_GlobalScript_after", Record<2>, nullptr},
};

bool FillLink(GameLink* link)
{
    *link = GameLink{};
    link->functionTable = functions;
    // Must equal the number of rows in the table; it makes 3 the first index outside it.
    link->functionCount = 3;
    return false;
}

class CodeExecute : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        calls.clear();
        GameLink_SetFill(FillLink);
        GameLink_Load();
    }

    void TearDown() override
    {
        Script_FreeGlobalInitCodes();
        GameData.globalInitCodes.clear();
        Startup = StartupSettings{};
        // EndTheGame leaves RoomCode_End here, which would otherwise carry over into the next
        // test.
        PendingRoomCode = RoomCode_None;
        GameLink_SetFill(nullptr);
        CurrentGameLink = nullptr;
        CollectorTest::TearDown();
    }

    // Member initialisers run when the fixture is constructed, before SetUp.
    KWObjectBase* self = NewStruct();
    KWObjectBase* other = NewStruct();
};

TEST_F(CodeExecute, ACompiledCodeObjectCallsItsEntryWithoutArgumentsAndAScratchResult)
{
    CCode code(0, 0);
    // Record<0> writes 0 to whatever result it gets, so a surviving -1 proves that the entry wrote
    // elsewhere.
    RValue result = RValue_Real(-1);
    EXPECT_TRUE(Code_Execute(&code, self, other, &result));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].self, self);
    EXPECT_EQ(calls[0].other, other);
    EXPECT_EQ(calls[0].argc, 0);
    EXPECT_EQ(calls[0].argv, nullptr);
    EXPECT_EQ(calls[0].resultKind, ValueKind_Undefined);
    EXPECT_EQ(result.real, -1) << "creation code has no result";
}

TEST_F(CodeExecute, OldExecRunsNothing)
{
    Startup.codeObjectExecution = false;
    // The same code object as in the test above, so only the setting can explain the empty list.
    CCode code(0, 0);
    EXPECT_TRUE(Code_Execute(&code, self, other));
    EXPECT_TRUE(calls.empty());
}

TEST_F(CodeExecute, AConstantIsCopiedIntoTheResult)
{
    CCode code(0, 2);
    code.constantValue = RValue_Real(7.5);
    RValue result = RValue_Real(0);
    EXPECT_TRUE(Code_Execute(&code, self, other, &result));
    EXPECT_EQ(result.real, 7.5);
    EXPECT_TRUE(calls.empty());
}

TEST_F(CodeExecute, AnEventRunsTheLinkEntryOfItsCodeIndexAndNothingOutsideTheTable)
{
    // One below the table, the first index past its end, and one far past it.
    for (int32_t index : {-1, 3, 99}) EventCode_Execute(nullptr, nullptr, index);
    EXPECT_TRUE(calls.empty());
    EventCode_Execute(nullptr, nullptr, 2);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 2);
    EXPECT_EQ(calls[0].argc, 0);
}

TEST_F(CodeExecute, GlobalInitialisationRunsOnTheGlobalStructInOrderUntilTheGameEnds)
{
    // Descending indices tell list order from table order.
    GameData.globalInitCodes = {2, 0};
    ASSERT_TRUE(Script_Prepare());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, 2);
    EXPECT_EQ(calls[1].code, 0);
    EXPECT_EQ(calls[0].self, GlobalObject);
    EXPECT_EQ(calls[0].other, GlobalObject);

    calls.clear();
    // Entry 1 sets the pending room code to RoomCode_End, so entry 2 must not add a second call.
    GameData.globalInitCodes = {1, 2};
    ASSERT_TRUE(Script_Prepare());
    ASSERT_EQ(calls.size(), 1u) << "the entry after the one that ended the game stays unrun";
    EXPECT_EQ(calls[0].code, 1);
}

}  // namespace
