// GLOB: the code indices of the global-initialisation code, run once before the first room.
#include "datafile/chunks.h"

namespace datafile {

const ChunkKind chunkGlob = {
    "GLOB",
    4,
    [](const Game& game) { return !game.globalInitCodes.empty(); },
    [](ImageWriter& writer, const Game& game) { WriteCodeIndexList(writer, game.globalInitCodes); },
    CheckCodeIndexList,
    nullptr,
};

}  // namespace datafile
