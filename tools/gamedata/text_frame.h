// Sprite frames that show a line of text: the characters rasterised through the builder's font
// rasteriser, laid out with their advances and kerning, centred in the frame, and turned into
// palette symbols (a pixel is the text colour where the glyph covers at least half of it), with
// an outline of another symbol around them.
#pragma once

#include "gamedata/source_text.h"

#include <string>
#include <vector>

namespace gamedata {

struct TextFrame {
    std::string text;
    std::string fontFile{};
    float points = 12;
    char colour = 'W';
    char outline = '.';
};

// The frame's symbol rows; fails on the line when the text does not fit the frame.
std::vector<std::string> TextFrameRows(const SourceLine& line, const TextFrame& frame, int32_t width, int32_t height);

}  // namespace gamedata
