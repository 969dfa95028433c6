// palette.txt: one colour per line, "<symbol> #RRGGBB[AA] <name>". The symbol "." is always the
// transparent colour, so it is never defined.
#pragma once

#include "gamedata/source_text.h"

#include <array>
#include <cstdint>
#include <map>

namespace gamedata {

using Colour = std::array<uint8_t, 4>;

using Palette = std::map<char, Colour>;

Palette ReadPalette(const std::vector<SourceLine>& lines);

}  // namespace gamedata
