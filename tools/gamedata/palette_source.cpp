/*
 * Parses the palette's lines into a map from symbol to RGBA colour, refusing malformed colours and
 * symbols that are already in use.
 */
#include "gamedata/palette_source.h"

namespace gamedata {

namespace {

Colour ParseColour(const SourceLine& line, const std::string& text)
{
    const bool sized = text.size() == 7 || text.size() == 9;
    if (!sized || text[0] != '#' || text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
        line.Fail("\"" + text + "\" is not a colour #RRGGBB or #RRGGBBAA");
    }
    Colour colour{0, 0, 0, 255};
    // "#102030" has seven characters, so channels 0 to 2 are read and alpha keeps its 255.
    // "#10203080" has nine and sets alpha to 128.
    for (size_t channel = 0; channel * 2 + 1 < text.size(); ++channel) {
        colour[channel] = static_cast<uint8_t>(std::stoi(text.substr(1 + channel * 2, 2), nullptr, 16));
    }
    return colour;
}

}  // namespace

Palette ReadPalette(const std::vector<SourceLine>& lines)
{
    // Entering "." first makes the check for taken symbols refuse a line that defines it.
    Palette palette{{'.', Colour{0, 0, 0, 0}}};
    for (const SourceLine& line : lines) {
        line.ExpectWords(3);
        if (line.words[0].size() != 1) line.Fail("a palette symbol is one character, not \"" + line.words[0] + "\"");
        const char symbol = line.words[0][0];
        if (symbol == '#') line.Fail("\"#\" starts a comment and cannot be a colour");
        if (palette.count(symbol) != 0) line.Fail("the symbol " + line.words[0] + " is taken");
        palette[symbol] = ParseColour(line, line.words[1]);
    }
    return palette;
}

}  // namespace gamedata
