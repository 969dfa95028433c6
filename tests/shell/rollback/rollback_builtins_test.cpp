// The rollback builtins and variables: their registration, the refusals before a session is made,
// the sessions this runner does not make, and the preferences record.
#include "shell/game_builtins/game_builtin_test_support.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/objects/variable_names.h"
#include "core/objects/struct_value.h"
#include "core/runtime/random.h"
#include "net/rollback/rollback_state.h"
#include "shell/frame/tick.h"
#include "shell/rollback/rollback_input.h"
#include "shell/rollback/rollback_session.h"
#include "shell/variables/game_variables.h"
#include "shell/variables/instance_variables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Calls the rollback builtins by name and checks the shared state they leave behind: the Rollback
// record, RollbackGameActive, the backend and the tick override. What a call makes depends on its
// arguments, so the tests compare a refused player count, an online request, a join, a
// single-player session and a sync test by which of these globals change. Leaving takes two steps,
// a request and then a run of the tick override that carries it out. All of this state outlives a
// test, so TearDown must put it back or the next test starts inside the previous session. The last
// test needs none of it and uses no fixture.
class RollbackBuiltins : public GameBuiltinTest {
protected:
    void TearDown() override
    {
        // Leaving only requests the reset. Running the override once, as the next tick would,
        // performs it and drops the backend, so both calls are needed and in this order.
        if (Rollback_Backend() != nullptr) {
            Rollback_LeaveGame();
            TickContext* context = Run_GetTickContext();
            if (context->override != nullptr) context->override(context);
        }
        // A join or a refused online session sets flags without making a backend, so the branch
        // above skips it and the globals have to be put back directly.
        Rollback = RollbackManager{};
        RollbackGameActive = false;
        Variable_WriteGuard = nullptr;
        while (ManagedChangeNesting > 0) ManagedChange_Unlock();
        // Unlocking keeps the last lock's reason, which later tests would otherwise print.
        ManagedChangeReason = reasonAtStart_;
        Rollback_SeedLock = false;
        Collision_IncludeManagedInstances();
        Run_SetTickOverride(nullptr);
        // The input definitions survive the end of a session, so they are released separately.
        RollbackInput_Free();
        GameBuiltinTest::TearDown();
    }

    // Returns only the printed errors. The builtin's own result is dropped, so a test that needs
    // the answer uses Call directly.
    std::string Errors(const char* name, std::initializer_list<RValue> arguments)
    {
        ErrorsShown shown;
        return ErrorsOf([&] { Call(name, nullptr, arguments); });
    }

    // The truth is kept in the real field as 1.0 or 0.0, and the kind is what marks the value as a
    // boolean and not a number.
    static RValue Bool(bool truth) { return RValue{.real = truth ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool}; }

private:
    // Set when the fixture is constructed, which googletest does anew for each test before SetUp,
    // so it holds the reason from before the test took a lock.
    const char* const reasonAtStart_ = ManagedChangeReason;
};

// Registration order is the builtins' ids: the module registers them in one block, in this order.
TEST_F(RollbackBuiltins, AreRegisteredInTheirOrder)
{
    const char* names[] = {"rollback_use_manual_start", "rollback_use_late_join", "rollback_chat",
                           "rollback_use_player_prefs", "rollback_set_player_prefs", "rollback_get_player_prefs",
                           "rollback_define_player", "rollback_define_input", "rollback_define_mock_input",
                           "rollback_define_input_frame_delay", "rollback_define_extra_network_latency",
                           "rollback_create_game", "rollback_join_game", "rollback_start_game", "rollback_leave_game",
                           "rollback_get_input", "rollback_get_info", "rollback_use_random_input",
                           "rollback_display_events", "rollback_sync_on_frame"};
    // Ids are compared relative to the first name, so builtins registered earlier do not matter:
    // rollback_create_game, at index 11, must have the id first + 11.
    const int32_t first = Builtin_FindIndex(names[0]);
    ASSERT_GE(first, 0);
    for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(Builtin_FindIndex(names[i]), first + i) << names[i];
    // The variable table has to be filled before a name can be looked up in it.
    Variable_InitBuiltins(InstanceVariables_Register, GameVariables_Register);
    EXPECT_EQ(Variable_FindBuiltin("rollback_api_server"), BuiltinVariables.count - 1) << "the variables come last";
    for (const char* variable : {"rollback_current_frame", "rollback_confirmed_frame", "rollback_event_id",
                                 "rollback_event_param", "rollback_game_running", "rollback_api_server"})
        EXPECT_GE(Variable_FindBuiltin(variable), 0) << variable;
}

TEST_F(RollbackBuiltins, APlayerCountOutsideOneToFourMakesNoSession)
{
    // 0 and 5 are the whole numbers just outside the accepted range on either side.
    for (double players : {0.0, 5.0}) {
        const std::string printed = Errors("rollback_create_game", {R(players), Bool(true)});
        EXPECT_TRUE(Mentions(printed, "rollback_create_game, number of players set to " + std::to_string(int(players)) +
                                          " but must be in the range 1 to 4."))
            << printed;
        // This refusal leaves no trace, unlike the online one below, which keeps its flags set.
        EXPECT_EQ(Rollback_Backend(), nullptr);
        EXPECT_FALSE(RollbackGameActive);
        EXPECT_FALSE(Rollback.sessionCreated);
    }
}

// An online session has no backend here: the session flags stay set, so the configuration
// builtins are refused from then on, as after rollback_join_game.
TEST_F(RollbackBuiltins, AnOnlineSessionIsRefusedAndItsFlagsStay)
{
    // With two players, false as the second argument asks for an online session; with one player
    // the same false gives single player.
    const std::string printed = Errors("rollback_create_game", {R(2), Bool(false)});
    EXPECT_TRUE(Mentions(printed, "Online multiplayer rollback is only supported on another platform target.")) << printed;
    EXPECT_EQ(Rollback_Backend(), nullptr);
    EXPECT_EQ(Run_GetTickContext()->override, nullptr);
    EXPECT_TRUE(Rollback.sessionCreated);
    EXPECT_TRUE(Rollback_SeedLock);
    EXPECT_TRUE(Mentions(Errors("rollback_use_manual_start", {}),
                         "rollback_use_manual_start must be called before rollback_create_game and rollback_join_game."));
}

TEST_F(RollbackBuiltins, JoiningAnswersFalseAndBlocksTheConfiguration)
{
    const RValue joined = Call("rollback_join_game", nullptr, {});
    // The kind is checked as well because a plain number 0 would have the same real value.
    EXPECT_EQ(RValueKind(&joined), ValueKind_Bool);
    EXPECT_EQ(joined.real, 0);
    // The answer is false, yet the game counts as active from here on, which is why the definition
    // below is refused.
    EXPECT_TRUE(RollbackGameActive);
    EXPECT_TRUE(Mentions(Errors("rollback_define_input", {R(0)}),
                         "rollback_define_input must be called before rollback_create_game and rollback_join_game."));
}

TEST_F(RollbackBuiltins, ASinglePlayerSessionInstallsTheTickAndDestroysAtOnce)
{
    Call("rollback_create_game", nullptr, {R(1), Bool(false)});
    ASSERT_NE(Rollback_Backend(), nullptr);
    EXPECT_EQ(Rollback.mode, RollbackMode_SinglePlayer);
    EXPECT_NE(Run_GetTickContext()->override, nullptr);
    EXPECT_FALSE(Run_IsRollbackRunning()) << "single player destroys managed instances at once";
    EXPECT_EQ(RollbackInput_Size(), 2) << "the default inputs";
    // Creating the session does not start the game, so input cannot be read yet.
    EXPECT_TRUE(Mentions(Errors("rollback_get_input", {R(0)}),
                         "Do not read player input before the game has started. Call to rollback_get_input()."));
}

TEST_F(RollbackBuiltins, LeavingResetsTheSessionAtTheNextTick)
{
    Call("rollback_create_game", nullptr, {R(1), Bool(false)});
    Call("rollback_leave_game", nullptr, {});
    EXPECT_FALSE(RollbackGameActive);
    EXPECT_TRUE(Rollback.resetRequested);
    TickContext* context = Run_GetTickContext();
    ASSERT_NE(context->override, nullptr);
    // Capture begins after the leave call, so the text can only come from the override that
    // performs the reset.
    testing::internal::CaptureStdout();
    context->override(context);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Mentions(printed, "Resetting the game state\n")) << printed;
    EXPECT_EQ(context->override, nullptr) << "later ticks run the usual body";
    EXPECT_EQ(Rollback_Backend(), nullptr);
    EXPECT_EQ(Rollback.mode, RollbackMode_None);
    EXPECT_FALSE(Rollback.sessionCreated);
    EXPECT_EQ(RollbackInput_Size(), 2) << "the input definitions outlive the session";
}

TEST_F(RollbackBuiltins, OneArgumentStartsASyncTestEvenForOnePlayer)
{
    // Leaving out the second argument selects the sync test; passing false with the same one
    // player gives single player.
    Call("rollback_create_game", nullptr, {R(1)});
    EXPECT_EQ(Rollback.mode, RollbackMode_SyncTest);
    EXPECT_TRUE(Run_IsRollbackRunning()) << "a sync test defers destroys of managed instances";
}

// While managed objects are locked (here before the game has started), a managed instance's
// variables are read-only; other instances' are not.
TEST_F(RollbackBuiltins, AManagedInstanceIsReadOnlyWhileLocked)
{
    CInstance* managed = At(Mover, 0, 0);
    managed->flags |= InstanceFlag_Managed;
    CInstance* plain = At(Bare, 0, 0);
    Call("rollback_join_game", nullptr, {});
    // The reason given here becomes the end of the error text expected below.
    ManagedChange_Lock("Managed object can't be changed before the game has started");
    const int32_t hp = VarName_FindOrAdd("hp");
    RValue four = RValue_Real(4);
    ErrorsShown shown;
    const std::string printed = ErrorsOf([&] { Variable_WriteBySlot(managed, hp, ArrayIndex_None, &four); });
    EXPECT_TRUE(Mentions(printed, "Writing to variable 'hp' in managed object 'mover' which is read-only. Managed object "
                                  "can't be changed before the game has started"))
        << printed;
    // The refused write may leave the member absent or present but unset; both mean that no value
    // was stored.
    const RValue* unwritten = managed->FindMemberByName("hp");
    EXPECT_TRUE(unwritten == nullptr || RValueKind(unwritten) == ValueKind_Unset);
    EXPECT_TRUE(ErrorsOf([&] { Variable_WriteBySlot(plain, hp, ArrayIndex_None, &four); }).empty());
    ManagedChange_Unlock();
    // The same write passes once the lock is released, so the lock and not the instance was what
    // stopped it.
    EXPECT_TRUE(ErrorsOf([&] { Variable_WriteBySlot(managed, hp, ArrayIndex_None, &four); }).empty());
    const RValue* written = managed->FindMemberByName("hp");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(RValueKind(written), ValueKind_Number);
}

TEST_F(RollbackBuiltins, TheConfirmedFrameIsMinusOneWithoutASession)
{
    Variable_InitBuiltins(InstanceVariables_Register, GameVariables_Register);
    const int32_t id = Variable_FindBuiltin("rollback_confirmed_frame");
    ASSERT_GE(id, 0);
    // Starts as undefined with 0, so both the Int64 kind and the -1 must have been written by the
    // getter.
    RValue value{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    ASSERT_TRUE(BuiltinVariables.entries[id].getter(nullptr, 0, &value));
    EXPECT_EQ(value.kind, uint32_t(ValueKind_Int64));
    EXPECT_EQ(value.i64, -1);
}

// The local record holds 800 bytes: a longer encoding is refused before anything is copied.
TEST_F(RollbackBuiltins, PreferencesLongerThanTheirRecordAreRefused)
{
    RValue prefs{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    Struct_Create(&prefs);
    Struct_AddText(&prefs, "name", "short");
    Call("rollback_use_player_prefs", nullptr, {prefs});
    // The value is freed before the record is inspected, so the checks below read what the record
    // itself holds.
    RValueFree(&prefs);
    ASSERT_TRUE(Rollback.localPrefs.present);
    const uint32_t size = Rollback.localPrefs.size;
    // Keeps the flag clear so that the second call is judged by its size and not refused for
    // following a session.
    Rollback.sessionCreated = false;
    const std::string text(900, 'x');
    RValue longer{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValueInitString(&longer, text.c_str());
    // The 900 characters and 5 bytes added by the encoding make 905, which is over the limit.
    const std::string printed = Errors("rollback_use_player_prefs", {longer});
    RValueFree(&longer);
    EXPECT_TRUE(Mentions(printed, "rollback_use_player_prefs: the preferences take 905 bytes, more than 800.")) << printed;
    EXPECT_EQ(Rollback.localPrefs.size, size);
}

TEST(RollbackApiHost, OnlyAHostNameWithAnOptionalPortIsTaken)
{
    // Pairs of the text given and the host expected back. A port needs a name before its colon and
    // only digits after it: host-1:8080 comes back whole, host:80a does not.
    const std::pair<const char*, const char*> cases[] = {
        {"api.example.org", "api.example.org"}, {"host-1:8080", "host-1:8080"}, {"", ""},
        {"evil.org/path", ""},                  {"user@host", ""},              {"host:", ""},
        {"host:80a", ""},                       {":80", ""},                    {"a b", ""},
    };
    for (const auto& [text, host] : cases) EXPECT_EQ(Rollback_ApiHost(text), host) << text;
}

}  // namespace
