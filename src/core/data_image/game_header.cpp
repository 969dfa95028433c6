#include "core/data_image/game_header.h"

#include "core/data_image/data_file_format.h"

// Never destroyed: the runner's threads (audio, job workers, network, HTTP) may still read it
// while the process exits, whichever way it exits.
GameHeader& LoadedGameHeader = *new GameHeader();
bool NewRuntime;

void GameHeader_Reset()
{
    LoadedGameHeader = GameHeader{};
    NewRuntime = false;
    DataFileFormat15 = false;
}
