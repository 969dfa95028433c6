// fonts.txt: one font per line, made from a TrueType file through the builder's rasteriser:
//   font <index> <name> <font file> <points at 96 dpi> [bold] [chars <first> <last>]
#pragma once

#include "datafile/font_rasteriser.h"
#include "gamedata/source_text.h"

#include <optional>
#include <vector>

namespace gamedata {

// Reads every font of the file into its slot of `fonts`.
void ReadFontSource(const std::vector<SourceLine>& lines, std::vector<std::optional<datafile::FontRequest>>& fonts);

}  // namespace gamedata
