// Room changes, the room order, ending and restarting the game, saved games, sleeping and the
// scheduler's timer period.
#include "shell/game_builtins/room_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/stub_builtins.h"
#include "core/consoles/console.h"
#include "platform/system/clock.h"
#include "rooms/rooms/room.h"
#include "rooms/rooms/saved_game.h"
#include "shell/frame/frame_driver.h"
#include "shell/frame/room_change.h"
#include "shell/frame/room_commands.h"
#include "shell/game_builtins/game_builtin_support.h"

int32_t GameEndExitCode = 0;
SleepFunction GameSleep = SleepMicroseconds;

namespace {

void F_RoomGoto(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { Command_RoomGoto(ArgInt32(args, 0)); }
void F_RoomGotoNext(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { Command_RoomGotoNext(); }
void F_RoomGotoPrevious(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { Command_RoomGotoPrevious(); }
void F_RoomRestart(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { Command_RoomGoto(CurrentRoomIndex); }

void F_RoomNext(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t room = ArgInt32(args, 0);
    result = RValue_Real(Room_IndexValid(room) && room != Room_Last() ? Room_Next(room) : -1);
}

void F_RoomPrevious(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t room = ArgInt32(args, 0);
    result = RValue_Real(Room_IndexValid(room) && room != Room_First() ? Room_Previous(room) : -1);
}

// The line is written on every call; the game-end code runs once.
void F_GameEnd(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc > 0) GameEndExitCode = ArgInt32(args, 0);
    if (RunningGameEndCode) return;
    DebugConsolePrintf("###game_end###%d\n", GameEndExitCode);
    Command_RunGameEndCode();
}

void F_GameRestart(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { Command_GameRestart(); }

// The saved-game builtins return nothing: the entry points tell every failure on the error
// console themselves. What a save cannot hold (structs and methods, ds containers, surfaces,
// buffers, sounds and sprites made at run time) is listed in rooms/rooms/saved_game.h.
void F_GameSave(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { SaveGameToFile(ArgString(args, 0)); }

void F_GameLoad(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { LoadGameFromFile(ArgString(args, 0)); }

void F_GameSaveBuffer(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { SaveGameToBuffer(ArgInt32(args, 0)); }

void F_GameLoadBuffer(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { LoadGameFromBuffer(ArgInt32(args, 0)); }

// In 64 bits, so no millisecond count overflows; a negative one sleeps not at all.
void F_Sleep(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int64_t milliseconds = ArgInt32(args, 0);
    GameSleep(milliseconds > 0 ? milliseconds * 1000 : 0, false);
}

void F_SchedulerResolutionSet(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SetSchedulerResolution(ArgInt32(args, 0));
}

void F_SchedulerResolutionGet(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(GetSchedulerResolution());
}

}  // namespace

void RoomBuiltins_Register()
{
    Builtin_Register("room_goto", F_RoomGoto, 1);
    Builtin_Register("room_goto_next", F_RoomGotoNext, 0);
    Builtin_Register("room_goto_previous", F_RoomGotoPrevious, 0);
    Builtin_Register("room_restart", F_RoomRestart, 0);
    Builtin_Register("room_next", F_RoomNext, 1);
    Builtin_Register("room_previous", F_RoomPrevious, 1);
    Builtin_Register("game_end", F_GameEnd, -1);
    Builtin_Register("game_restart", F_GameRestart, 0);
    Builtin_Register("game_save", F_GameSave, 1);
    Builtin_Register("game_load", F_GameLoad, 1);
    Builtin_Register("game_save_buffer", F_GameSaveBuffer, 1);
    Builtin_Register("game_load_buffer", F_GameLoadBuffer, 1);
    Builtin_Register("sleep", F_Sleep, 1);
    Builtin_Register("scheduler_resolution_set", F_SchedulerResolutionSet, 1);
    Builtin_Register("scheduler_resolution_get", F_SchedulerResolutionGet, 0);
    Builtin_Register("transition_define", F_StubMinusOne, 2);
    Builtin_Register("transition_exists", F_StubMinusOne, 1);
}
