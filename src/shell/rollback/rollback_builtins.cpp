/*
 * Exposes the rollback session to scripts as built-in functions and variables. The handlers share
 * one state record, `Rollback`: setup calls write settings into it, and most of them are refused
 * once a session has been created. Tuning values are stored there first and also handed to the
 * backend when Rollback_Backend() returns one, so the same call works before and during a session.
 * Input and info reads need a running game. The two functions at the end register the handlers and
 * the variable getters.
 */
#include "shell/rollback/rollback_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/objects/kw_object_base.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "shell/rollback/rollback_blob.h"
#include "shell/rollback/rollback_input.h"
#include "shell/rollback/rollback_session.h"
#include "shell/variables/variable_registration.h"

#include <string>

namespace {

// Tests the flag itself, so a call before creation does nothing. Because it returns void, a
// handler can write `return ReportIfCreated(...)` to report and leave in one statement.
void ReportIfCreated(const char* name)
{
    if (Rollback.sessionCreated)
        ScriptError("%s must be called before rollback_create_game and rollback_join_game.", name);
}

bool IsStructArgument(const RValue* value)
{
    // The kind must be tested first, because `object` is only meaningful for an object value. The
    // last test turns away other kinds of object, such as instances, before the define functions
    // see them.
    return RValueKind(value) == ValueKind_Object && value->object != nullptr &&
           value->object->objectKind == ObjectKind_Struct;
}

// The preferences as the value writer encodes them; refused before anything is kept when the
// encoding does not fit the record.
bool EncodePrefs(const RValue* value, PlayerPrefsRecord& record, const char* builtin)
{
    std::vector<uint8_t> bytes = RollbackValue_Encode(value);
    // A result of exactly RollbackPrefsMaxBytes still passes. On refusal `record` has not been
    // touched, so the caller's earlier preferences survive.
    if (int32_t(bytes.size()) > RollbackPrefsMaxBytes) {
        ScriptError("%s: the preferences take %d bytes, more than %d.", builtin, int32_t(bytes.size()), RollbackPrefsMaxBytes);
        return false;
    }
    // The size has to be read before the move below, which leaves `bytes` with unspecified
    // contents.
    record.size = uint32_t(bytes.size());
    record.present = true;
    record.data = std::move(bytes);
    return true;
}

void F_RollbackUseManualStart(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    if (Rollback.sessionCreated) return ReportIfCreated("rollback_use_manual_start");
    Rollback.manualStart = true;
}

void F_RollbackUseLateJoin(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    if (Rollback.sessionCreated) return ReportIfCreated("rollback_use_late_join");
    Rollback.lateJoin = true;
}

// Chat reaches no one: no backend of this runner delivers it.
void F_RollbackChat(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Only an online session still waiting for its player number is refused; with any other mode
    // the call goes through quietly.
    if (Rollback.mode == RollbackMode_Online && !Rollback.playerNumberKnown) {
        ScriptError("Could not call rollback_chat before fully connected to the game. Try waiting for the "
                    "rollback_game_info event.");
        return;
    }
    // The converted values are dropped; only the conversions themselves, with whatever they
    // report, take place.
    if (argc >= 1) ArgString(args, 0);
    if (argc >= 2) ArgInt32(args, 1);
}

void F_RollbackUsePlayerPrefs(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (Rollback.sessionCreated) return ReportIfCreated("rollback_use_player_prefs");
    // Set before the argument is encoded, so preferences that are too large still leave the
    // feature switched on, with the earlier localPrefs unchanged.
    Rollback.usePrefs = true;
    if (argc >= 1) {
        PlayerPrefsRecord record;
        if (EncodePrefs(&args[0], record, "rollback_use_player_prefs")) Rollback.localPrefs = std::move(record);
    }
}

void F_RollbackSetPlayerPrefs(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // A missing rollback_use_player_prefs call is only reported at the end; it does not stop the
    // preferences from being stored or sent.
    const bool used = Rollback.usePrefs;
    if (Rollback.running) {
        ScriptError("rollback_set_player_prefs has to be called before rollback_start_game.");
        return;
    }
    PlayerPrefsRecord record;
    if (!EncodePrefs(&args[0], record, "rollback_set_player_prefs")) return;
    Backend* backend = Rollback_Backend();
    bool failed = false;
    // The preferences go to one place only. Without a backend, or online before the player number
    // is known, they wait in localPrefs; otherwise they go to the backend and localPrefs keeps its
    // old value. The pointer passed to the backend is into a local record, so it is valid only
    // during that call.
    if (backend == nullptr || (Rollback.mode == RollbackMode_Online && !Rollback.playerNumberKnown))
        Rollback.localPrefs = std::move(record);
    else
        failed = backend->SetPlayerPrefs(record.data.data(), int32_t(record.size)) != 0;
    if (!used) ScriptError("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
    if (failed) ScriptError("rollback_set_player_prefs failed to set the preferences.");
}

void F_RollbackGetPlayerPrefs(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Without an argument the local player is meant.
    const int32_t player = argc >= 1 ? ArgInt32(args, 0) : Rollback.localPlayer;
    const PlayerPrefsRecord* record = nullptr;
    // Until an online session knows its player number, the local player's preferences are read
    // back from localPrefs, where rollback_set_player_prefs put them. Other players, and every
    // later read, go through prefsByPlayer.
    if (Rollback.mode == RollbackMode_Online && !Rollback.playerNumberKnown && player == Rollback.localPlayer &&
        Rollback.localPrefs.present) {
        record = &Rollback.localPrefs;
    } else {
        // Uses find instead of indexing, so asking about an unknown player does not add an empty
        // entry.
        auto found = Rollback.prefsByPlayer.find(player);
        if (found != Rollback.prefsByPlayer.end() && found->second.present) record = &found->second;
    }
    // With no record found, `result` is left as the caller set it. Damaged bytes give undefined,
    // which is why the decoder's return value is not needed here.
    if (record != nullptr) {
        RValueFree(&result);
        RollbackValue_Decode(record->data.data(), int32_t(record->size), &result);
    }
    if (!Rollback.usePrefs) ScriptError("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
}

void F_RollbackDefinePlayer(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    const int32_t object = ArgInt32(args, 0);
    // Repeating the definition with the same object is accepted after creation. With playerObject
    // 5, a later call with 5 passes and may still change the layer, while a call with 6 is
    // reported and changes nothing.
    if (Rollback.sessionCreated && object != Rollback.playerObject) {
        ScriptError("rollback_define_player must be called before rollback_create_game and rollback_join_game.");
        return;
    }
    // A second argument that is not a string is ignored, and the layer set earlier stays.
    if (argc >= 2 && RValueKind(&args[1]) == ValueKind_String) Rollback.playerLayer = ArgString(args, 1);
    Rollback.playerObject = object;
}

void F_RollbackDefineInput(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (Rollback.sessionCreated) return ReportIfCreated("rollback_define_input");
    // An argument that is not a struct is dropped without an error, and the current input
    // definition stays.
    if (IsStructArgument(&args[0])) DefineRollbackInput(&args[0]);
}

void F_RollbackDefineMockInput(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (Rollback.sessionCreated) return ReportIfCreated("rollback_define_mock_input");
    // Needs both the player number and a struct; otherwise the call has no effect.
    if (argc >= 2 && IsStructArgument(&args[1])) DefineMockInput(ArgInt32(args, 0), &args[1]);
}

void F_RollbackDefineInputFrameDelay(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Allowed at any time: the value is kept in the session record even without a backend, and a
    // live backend receives it at once.
    Rollback.inputFrameDelay = ArgInt32(args, 0);
    if (Backend* backend = Rollback_Backend()) backend->SetFrameDelay(Rollback.inputFrameDelay);
}

void F_RollbackDefineExtraNetworkLatency(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Rollback.extraLatency = ArgInt32(args, 0);
    if (Backend* backend = Rollback_Backend()) backend->SetExtraLatency(Rollback.extraLatency);
}

void F_RollbackCreateGame(RValue&, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    const int32_t players = ArgInt32(args, 0);
    // Leaving out the second argument selects the sync test: one argument of 2 gives two players
    // with syncTest true, and only an explicit false turns it off.
    const bool syncTest = argc < 2 || ArgBool(args, 1);
    if (argc >= 3) ArgString(args, 2);
    // The objectKind test guards the cast: `self` may be null or a struct, and neither has
    // instance flags to read.
    const bool managed = self != nullptr && self->objectKind == ObjectKind_Instance &&
                         (static_cast<CInstance*>(self)->flags & InstanceFlag_Managed);
    Rollback_CreateGame(players, syncTest, managed);
}

void F_RollbackJoinGame(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Rollback_JoinGame();
    // The script gets false whatever the join does; the outcome is not reported through this
    // value.
    result = RValue{.real = 0, .flags = 0, .kind = ValueKind_Bool};
}

void F_RollbackStartGame(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Backend* backend = Rollback_Backend();
    // Does nothing without a backend or when the game already runs. The running flag is not set
    // here.
    if (backend != nullptr && !Rollback.running) backend->StartGame();
}

void F_RollbackLeaveGame(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { Rollback_LeaveGame(); }

// The player id argument, or the caller's "player_id" member.
bool PlayerArgument(KWObjectBase* self, int argc, RValue* args, const char* builtin, int32_t& player)
{
    if (argc >= 1) {
        player = ArgInt32(args, 0);
        return true;
    }
    RValue* member = self != nullptr ? self->FindMemberByName("player_id") : nullptr;
    // A member that exists but was never set counts as missing.
    if (member == nullptr || RValueKind(member) == ValueKind_Unset) {
        // The player is set to 0 before the error is raised, so a caller that ignores the false
        // return still works with a defined number.
        player = 0;
        ScriptError("Could not find player_id on this instance, you need to pass it in to %s().", builtin);
        return false;
    }
    player = RValueToInt32(member);
    return true;
}

void F_RollbackGetInput(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    if (!Rollback.running) {
        ScriptError("Do not read player input before the game has started. Call to rollback_get_input().");
        return;
    }
    int32_t player = 0;
    // The return value is ignored on purpose of this fallback: after the error about a missing
    // player_id, the input of player 0 is read.
    PlayerArgument(self, argc, args, "rollback_get_input", player);
    RValueFree(&result);
    // The last argument is true only in sync test mode.
    RollbackGetInput(&result, player, Rollback.mode == RollbackMode_SyncTest);
}

void F_RollbackGetInfo(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    if (!Rollback.running) {
        ScriptError("Do not read player info before the game has started. Call to rollback_get_info().");
        return;
    }
    int32_t player = 0;
    // As with input, a missing player_id is reported and the info is then made for player 0.
    PlayerArgument(self, argc, args, "rollback_get_info", player);
    RValueFree(&result);
    Rollback_MakePlayerInfo(&result, player);
}

void F_RollbackUseRandomInput(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Rollback.randomInput = ArgBool(args, 0);
    if (Backend* backend = Rollback_Backend()) backend->SetRandomInput(Rollback.randomInput);
}

// The event display shows nothing in this runner; the flag is only kept.
void F_RollbackDisplayEvents(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    Rollback.displayEvents = argc >= 1 ? ArgBool(args, 0) : true;
}

void F_RollbackSyncOnFrame(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Backend* backend = Rollback_Backend();
    // The backend signals success with 0, which becomes true here; without a backend the answer is
    // false.
    const bool synced = backend != nullptr && backend->SyncOnFrame(0) == 0;
    result = RValue{.real = synced ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool};
}

// Like the other getters below, this ignores the instance and index, since the value belongs to
// the session. It overwrites `result` without freeing it, so the caller must pass a slot that owns
// nothing.
bool GetCurrentFrame(CInstance*, int32_t, RValue* result)
{
    *result = RValue{.i64 = Rollback.currentFrame, .flags = 0, .kind = ValueKind_Int64};
    return true;
}

bool GetConfirmedFrame(CInstance*, int32_t, RValue* result)
{
    // Without a backend no frame can be confirmed, and the variable reads -1.
    Backend* backend = Rollback_Backend();
    *result = RValue{.i64 = backend != nullptr ? backend->GetConfirmedFrame() : -1, .flags = 0, .kind = ValueKind_Int64};
    return true;
}

bool GetEventId(CInstance*, int32_t, RValue* result)
{
    *result = RValue{.i64 = Rollback.eventId, .flags = 0, .kind = ValueKind_Int64};
    return true;
}

// The slot is first made a valid undefined value, so RValueSet does not work on whatever the
// caller's memory held.
bool GetEventParam(CInstance*, int32_t, RValue* result)
{
    *result = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValueSet(result, &Rollback.eventParam);
    return true;
}

bool GetGameRunning(CInstance*, int32_t, RValue* result)
{
    *result = RValue{.real = Rollback.running ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool};
    return true;
}

// The address of the rollback service: no default host is built in, so it stays empty until a
// launch parameter "api_env" (or the one kept at creation) names a host.
bool GetApiServer(CInstance*, int32_t, RValue* result)
{
    // The launch parameter wins over the environment kept in the session; the kept one is used
    // only when the parameter is empty.
    std::string environment = Rollback_LaunchParameter("api_env");
    if (environment.empty()) environment = Rollback.apiEnvironment;
    const std::string host = Rollback_ApiHost(environment);
    // Only a name that was given but yields no host is logged, on each read. An unset environment
    // gives the empty string quietly.
    if (!environment.empty() && host.empty())
        DebugConsolePrintf("rollback_api_server: ignoring api_env \"%s\", which is no host name.\n", environment.c_str());
    // The joined temporary string lives until the end of this full expression, so its c_str()
    // stays valid for the call but not beyond it.
    RValueInitString(result, host.empty() ? "" : ("https://" + host).c_str());
    return true;
}

const VariableEntry RollbackVariables[] = {
    {"rollback_current_frame", GetCurrentFrame, nullptr}, {"rollback_confirmed_frame", GetConfirmedFrame, nullptr},
    {"rollback_event_id", GetEventId, nullptr},           {"rollback_event_param", GetEventParam, nullptr},
    {"rollback_game_running", GetGameRunning, nullptr},   {"rollback_api_server", GetApiServer, nullptr},
};

}  // namespace

// Several handlers, such as F_RollbackDefineInput, read args[0] without looking at argc, so they
// rely on at least one argument being supplied. Handlers with optional arguments test argc
// themselves.
void Rollback_RegisterBuiltins()
{
    Builtin_Register("rollback_use_manual_start", F_RollbackUseManualStart, 0);
    Builtin_Register("rollback_use_late_join", F_RollbackUseLateJoin, 0);
    Builtin_Register("rollback_chat", F_RollbackChat, 2);
    Builtin_Register("rollback_use_player_prefs", F_RollbackUsePlayerPrefs, 1);
    Builtin_Register("rollback_set_player_prefs", F_RollbackSetPlayerPrefs, 1);
    Builtin_Register("rollback_get_player_prefs", F_RollbackGetPlayerPrefs, 1);
    Builtin_Register("rollback_define_player", F_RollbackDefinePlayer, 1);
    Builtin_Register("rollback_define_input", F_RollbackDefineInput, 1);
    Builtin_Register("rollback_define_mock_input", F_RollbackDefineMockInput, 1);
    Builtin_Register("rollback_define_input_frame_delay", F_RollbackDefineInputFrameDelay, 1);
    Builtin_Register("rollback_define_extra_network_latency", F_RollbackDefineExtraNetworkLatency, 1);
    Builtin_Register("rollback_create_game", F_RollbackCreateGame, 1);
    Builtin_Register("rollback_join_game", F_RollbackJoinGame, 1);
    Builtin_Register("rollback_start_game", F_RollbackStartGame, 1);
    Builtin_Register("rollback_leave_game", F_RollbackLeaveGame, 1);
    Builtin_Register("rollback_get_input", F_RollbackGetInput, 1);
    Builtin_Register("rollback_get_info", F_RollbackGetInfo, 1);
    Builtin_Register("rollback_use_random_input", F_RollbackUseRandomInput, 1);
    Builtin_Register("rollback_display_events", F_RollbackDisplayEvents, 1);
    Builtin_Register("rollback_sync_on_frame", F_RollbackSyncOnFrame, 1);
}

// Separate from Rollback_RegisterBuiltins: both must be called before scripts can use the
// functions and the variables.
void RollbackVariables_Register() { RegisterVariables(RollbackVariables); }
