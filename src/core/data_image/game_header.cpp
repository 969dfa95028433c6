#include "core/data_image/game_header.h"

#include "core/data_image/data_file_format.h"

GameHeader LoadedGameHeader;
bool NewRuntime;

void GameHeader_Reset()
{
    LoadedGameHeader = GameHeader{};
    NewRuntime = false;
    DataFileFormat15 = false;
}
