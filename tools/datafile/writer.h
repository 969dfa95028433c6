// Turns a game description into the bytes of a data file ("data.win"). Called by test fixtures
// and by the game's asset build. Every file it returns has passed ValidateDataFile.
#pragma once

#include "datafile/game.h"

#include <cstdint>
#include <vector>

namespace datafile {

// Throws std::invalid_argument, with the validator's message where it found the fault, when the
// description cannot be written as a loadable file.
std::vector<uint8_t> WriteDataFile(const Game& game);

}  // namespace datafile
