// stills/*.still, one painted picture per file for the opening's stills, drawn at build time line
// by line, each over what the lines before it drew:
//   still <sprite index> <name>
//   size <width> <height>
//   origin <x> <y>
//   fill <symbol>                                the whole picture
//   gradient <left> <top> <width> <height> <top symbol> <bottom symbol>
//                                                rows blended evenly from the one colour to the other
//   rect <left> <top> <width> <height> <symbol>
//   ellipse <centre x> <centre y> <radius x> <radius y> <symbol>
//   polygon <symbol> <x> <y> <x> <y> <x> <y> ... the pixels whose centres lie inside the corners
//   sprite <name> <x> <y> [frame=<n>]            a frame of one of the game's sprites, its origin
//                                                at (x, y)
// Colours with alpha are laid over what lies below; whatever reaches past the edges is cut. Each
// still becomes a sprite of one frame under its own index and name.
#pragma once

#include "gamedata/game_sources.h"
#include "gamedata/source_text.h"

namespace gamedata {

// Reads one still from lines that are not empty; the sprites it borrows must already be read.
void ReadStillSource(const std::vector<SourceLine>& lines, GameSources& sources);

}  // namespace gamedata
