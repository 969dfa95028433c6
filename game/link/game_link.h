// The game's side of the game link: the table of its functions in code-index order, and the fill
// function the executable registers before start-up.
#pragma once

#include "script/code/game_link.h"

#include <cstdint>

// Entries of the game's function table, one per line of code_list.inc.
constexpr int32_t GameFunctionCount = 0
#define ZOROVE_CODE(name) +1
#include "game/code_list.inc"
#undef ZOROVE_CODE
    ;

// Fills the link with the game's tables; registered through GameLink_SetFill.
bool GameLink_Fill(GameLink* link);
