#include "rooms/rooms/saved_game.h"

void GameLoad_Read() {}

bool SaveGameToFile(const char*) { return false; }
bool LoadGameFromFile(const char*) { return false; }
bool SaveGameToBuffer(int32_t) { return false; }
bool LoadGameFromBuffer(int32_t) { return false; }
