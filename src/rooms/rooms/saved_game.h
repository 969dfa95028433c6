// Saved games: the game state written by game_save and read back by game_load. The tick and the
// room change call GameLoad_Read to carry out a load requested during the previous frame.
// Until saved games are built no load is ever requested, so there is nothing to read, and every
// save or load answers false.
#pragma once

#include <cstdint>

void GameLoad_Read();

bool SaveGameToFile(const char* name);
bool LoadGameFromFile(const char* name);
bool SaveGameToBuffer(int32_t buffer);
bool LoadGameFromBuffer(int32_t buffer);
