// What room_goto, room_restart, room_goto_next, room_goto_previous, game_restart and game_end
// ask of the room change: each only sets the pending room code, which the frame driver carries
// out after the frame. Main thread only.
#pragma once

#include <cstdint>

// Set while the game-end code runs (game_end consults it).
extern bool RunningGameEndCode;

// An unknown room ends the game: the pending code is set before the error is reported, so a
// caught error cannot leave the unknown room pending.
void Command_RoomGoto(int32_t room);
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();
void Command_GameRestart();
// Runs the game-end code once per run of the game, then asks for the game's end.
void Command_RunGameEndCode();
