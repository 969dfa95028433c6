// Turns a game description into the bytes of a data file ("data.win"). Called by test fixtures
// and by the game's asset build. Every file WriteDataFile returns has passed ValidateDataFile.
#pragma once

#include "datafile/game.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace datafile {

// Throws std::invalid_argument, with the validator's message where it found the fault, when the
// description cannot be written as a loadable file.
std::vector<uint8_t> WriteDataFile(const Game& game);

// The same file with chunk `tag` written after all the others, where the chunk fuzz targets read
// the chunk they vary. Not validated: the move can break an order rule the caller may accept.
std::vector<uint8_t> WriteDataFileWithChunkLast(const Game& game, std::string_view tag);

}  // namespace datafile
