#include "rooms/rooms/saved_game.h"

void GameLoad_Read() {}
