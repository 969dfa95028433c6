/*
 * Turns script requests to change room, restart or end into a single pending room code. The next
 * and previous commands first check for the end of the room order, then go through
 * Command_RoomGoto, which refuses once an end is pending and checks the room number before storing
 * it.
 */
#include "shell/frame/room_commands.h"

#include "core/consoles/console.h"
#include "core/consoles/debug_messages.h"
#include "core/data_image/game_data.h"
#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
#include "core/runtime/runner_state.h"
#include "net/debugger/debugger_link.h"
#include "rooms/rooms/room.h"
#include "script/code/event_code.h"
#include "shell/frame/room_change.h"
#include "shell/startup/run_state.h"

#include <vector>

bool RunningGameEndCode = false;

namespace {

constexpr int32_t DebugMessage_Status = 2;

// A pending restart does not count as ending, so a later Command_RoomGoto still replaces it with
// its room.
bool GameEnding() { return PendingRoomCode == RoomCode_Abort || PendingRoomCode == RoomCode_End; }

}  // namespace

void Command_RoomGoto(int32_t room)
{
    if (GameEnding()) {
        DebugConsolePrintf("Unable to change room when exiting the game\n");
        return;
    }
    TransitionKind = 0;
    if (!Room_IndexValid(room)) {
        PendingRoomCode = RoomCode_Abort;
        ScriptError("Unexisting room number: %d", room);
        return;
    }
    PendingRoomCode = room;
}

void Command_RoomGotoNext()
{
    if (CurrentRoomIndex == Room_Last()) {
        PendingRoomCode = RoomCode_Abort;
        ScriptError("Moving to next room after the last room.");
        return;
    }
    Command_RoomGoto(Room_Next(CurrentRoomIndex));
}

void Command_RoomGotoPrevious()
{
    if (CurrentRoomIndex == Room_First()) {
        PendingRoomCode = RoomCode_Abort;
        ScriptError("Moving to previous room before the first room.");
        return;
    }
    Command_RoomGoto(Room_Previous(CurrentRoomIndex));
}

void Command_GameRestart()
{
    PendingRoomCode = RoomCode_Restart;
    if (NewRuntime && !LoadedGameHeader.debuggingDisabled) DebugQueueMessage(DebugMessage_Status, "Game restarted");
}

// The game-end code indices run as event code, with no instance as self.
void Command_RunGameEndCode()
{
    // With a debugger restart requested, neither the game-end code runs nor the pending code
    // changes.
    if (DebuggerRestartRequested) return;
    RunningGameEndCode = true;
    std::vector<int32_t> codes;
    // The swap empties GameData.gameEndCodes before the first code runs, so a second call finds no
    // code and just sets RoomCode_End.
    codes.swap(GameData.gameEndCodes);
    for (int32_t code : codes) EventCode_Execute(nullptr, nullptr, code);
    RunningGameEndCode = false;
    PendingRoomCode = RoomCode_End;
}
