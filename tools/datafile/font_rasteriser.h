// Makes a data-file font from a TrueType or OpenType file through FreeType: each character of a
// range rendered at 96 dpi with the metrics the runner's glyph cache gives the same face, packed
// onto one texture page with transparent gaps, white pixels carrying the coverage as alpha. Tests,
// the built-in fonts and the game's generator all make their fonts here.
#pragma once

#include "datafile/game.h"

#include <string>

namespace datafile {

struct FontRequest {
    std::string path{};  // the font file
    std::string name{};  // asset name
    std::string displayName{};
    float size = 12.0f;  // points at 96 dpi
    bool bold = false;
    uint16_t firstChar = 32;
    uint16_t lastChar = 127;
    uint32_t pageWidth = 256;
    uint32_t pageHeight = 0;  // 0: as high as the glyphs need
    // Characters of the range the face lacks take the image of this character; 0 leaves them out.
    uint32_t missingAs = 0;
};

// The font (its texturePageEntry unset), its page and the entry covering the whole page (its page
// index unset): the caller places both in its game.
struct RasterisedFont {
    Font font{};
    TexturePage page{};
    TexturePageEntry entry{};
    std::vector<uint8_t> pixels{};  // the page as RGBA rows, for tools that compose with the glyphs
};

// Throws std::runtime_error naming the file when FreeType cannot read it or the glyphs do not fit
// the page.
RasterisedFont RasteriseFont(const FontRequest& request);

// Appends the page and entry to the game and the font, linked to them, to its font list.
void AddRasterisedFont(Game& game, RasterisedFont rasterised);

}  // namespace datafile
