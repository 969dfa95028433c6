// sequences/*.seq, one stored sequence per file, played once at 60 frames per second:
//   sequence <index> <name>
//   length <frames>
//   origin <x> <y>                             (the point the room plays it at)
//   sprite <sprite> <x> <y> [xscale=<n>] [yscale=<n>]
//                                              (shown for the whole sequence, placed as in the room)
// Each sprite line becomes a graphic track with a "position" track and, when scaled, a "scale"
// track beneath it; the tracks keep the order of the lines.
#pragma once

#include "gamedata/game_sources.h"
#include "gamedata/source_text.h"

namespace gamedata {

// Reads one sequence from lines that are not empty; its sprites must already be read.
void ReadSequenceSource(const std::vector<SourceLine>& lines, GameSources& sources);

}  // namespace gamedata
