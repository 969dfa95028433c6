// sequences/*.seq, one stored sequence per file, played once at 60 frames per second:
//   sequence <index> <name>
//   length <frames>
//   origin <x> <y>                             (the point the room plays it at)
//   sprite <sprite> <x> <y> [xscale=<n>] [yscale=<n>]
//                                              (placed as in the room; at frame 0 with these)
//   show <from> <until>                        (the sprite above is shown from frame <from> until
//                                              before <until>; without a show line, throughout)
//   key <parameter> <frame> <value>...         (the sprite above reaches the value at the frame:
//                                              position x y, scale x y, rotation degrees or
//                                              image_index n)
// Each sprite line becomes a graphic track, keyed once per span it is shown, with a "position"
// track beneath it, a "scale" one when scaled, and one per further parameter keyed, in the order
// first named; a sprite line is drawn over the lines before it, as a still's lines are painted. Between two keys a parameter moves in a
// straight line; before its first key it holds the first value and after its last the last.
#pragma once

#include "gamedata/game_sources.h"
#include "gamedata/source_text.h"

namespace gamedata {

// Reads one sequence from lines that are not empty; its sprites must already be read.
void ReadSequenceSource(const std::vector<SourceLine>& lines, GameSources& sources);

}  // namespace gamedata
