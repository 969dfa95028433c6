// The debug side file of a game ("<game>.kwdebug"): a container whose DBGI chunk maps each code
// entry to its line record (u32 word count, then pairs of bytecode offset and source position)
// and whose SCPT chunk gives each code entry's source text.
#pragma once

#include "datafile/bytecode_assembler.h"
#include "datafile/game.h"

#include <cstdint>
#include <string>
#include <vector>

namespace datafile {

// What the side file says of one code entry: its "pos" directives and its source text.
struct CodeDebug {
    std::vector<CodePosition> positions{};
    std::string source{};
};

// `debug` by code index; entries past its end, or with no positions or no source, have none.
std::vector<uint8_t> WriteDebugSideFile(const Game& game, const std::vector<CodeDebug>& debug);

}  // namespace datafile
