// Saved games: the game state written by game_save and read back by game_load. The tick and the
// room change call GameLoad_Read to carry out a load requested during the previous frame.
// Until saved games are built no load is ever requested, so there is nothing to read.
#pragma once

void GameLoad_Read();
