// Where the chunk targets read the chunk they vary. Most read it after the last chunk of the
// builder's minimal game. A chunk that names chunks the minimal game lacks (TPAG names TXTR's
// pages, FONT names TPAG's entries, VARI and FUNC name places in CODE and FUNC names scripts) or
// whose data the builder aligns to 8 bytes (OPTN) is read at the end of a richer game instead:
// the builder writes that game with the chunk last, and the target keeps everything before it.
// The seed program writes its seeds of those chunks from the same game, so they fit the place.
#pragma once

#include "datafile/game.h"
#include "tools/datafile/rich_game.h"

#include <algorithm>
#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 5> ChunkHost_RichGameTags = {"OPTN", "TPAG", "FONT", "VARI", "FUNC"};

inline bool ChunkHost_IsRichGame(std::string_view tag)
{
    return std::find(ChunkHost_RichGameTags.begin(), ChunkHost_RichGameTags.end(), tag) != ChunkHost_RichGameTags.end();
}

// The rich game with a font of two glyphs, one kerned, on its first texture-page entry, and
// without its extension, whose library every load would look for in vain.
inline datafile::Game ChunkHost_RichGame()
{
    using namespace datafile;
    Game game = RichGame();
    game.extensions.clear();
    game.fonts = {Font{.name = "fnt", .displayName = "Font", .texturePageEntry = 0,
        .glyphs = {{.character = 65, .x = 0, .y = 0, .w = 1, .h = 2, .shift = 2, .kerning = {}},
            {.character = 86, .x = 1, .y = 0, .w = 1, .h = 2, .shift = 2, .kerning = {{65, -1}}}}}};
    return game;
}
