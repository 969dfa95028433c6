// VLEN: the code indices that game_end runs.
#include "datafile/chunks.h"

namespace datafile {

const ChunkKind chunkVlen = {
    "VLEN",
    4,
    [](const Game& game) { return !game.gameEndCodes.empty(); },
    [](ImageWriter& writer, const Game& game) { WriteCodeIndexList(writer, game.gameEndCodes); },
    CheckCodeIndexList,
    nullptr,
};

}  // namespace datafile
