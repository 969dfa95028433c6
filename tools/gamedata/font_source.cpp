/*
 * Turns the split lines of a font list into rasteriser requests, placed by index. ReadFontSource
 * checks the slot and has ReadFont fill it, which takes the fixed words first and then the
 * optional settings in any order. Slots that no line names stay empty, so the order of the lines
 * does not matter.
 */
#include "gamedata/font_source.h"

#include <filesystem>

namespace gamedata {

namespace {

datafile::FontRequest ReadFont(const SourceLine& line)
{
    if (line.words.size() < 5) line.Fail("a font is \"font <index> <name> <font file> <points>\"");
    datafile::FontRequest font{.path = line.words[3], .name = line.words[2], .displayName = line.words[2]};
    if (!std::filesystem::is_regular_file(font.path)) line.Fail("no font file " + font.path);
    font.size = ParseFloat(line, line.words[4]);
    // Written as a negation so that a NaN size would fail too.
    if (!(font.size > 0 && font.size <= 200)) line.Fail("a font of " + line.words[4] + " points");
    for (size_t at = 5; at < line.words.size(); ++at) {
        if (line.words[at] == "bold") {
            font.bold = true;
        } else if (line.words[at] == "chars" && at + 2 < line.words.size()) {
            const int32_t first = line.Int(at + 1), last = line.Int(at + 2);
            // Character 0 is refused, and the upper limit is what the 16-bit fields below can
            // hold.
            if (first < 1 || last < first || last > 0xFFFF) line.Fail("characters " + line.words[at + 1] + " to " + line.words[at + 2]);
            font.firstChar = static_cast<uint16_t>(first);
            font.lastChar = static_cast<uint16_t>(last);
            // Steps over the two range words; the loop's own increment passes "chars".
            at += 2;
        } else {
            line.Fail("unknown font setting \"" + line.words[at] + "\"");
        }
    }
    return font;
}

}  // namespace

void ReadFontSource(const std::vector<SourceLine>& lines, std::vector<std::optional<datafile::FontRequest>>& fonts)
{
    for (const SourceLine& line : lines) {
        if (line.words[0] != "font") line.Fail("unknown font line \"" + line.words[0] + "\"");
        const int32_t index = line.Int(1);
        if (index < 0 || index > 1000) line.Fail("font index " + line.words[1] + " is out of range");
        // Grows before the slot is looked at: a first line with index 7 leaves slots 0 to 6 empty.
        if (fonts.size() <= static_cast<size_t>(index)) fonts.resize(index + 1);
        if (fonts[index]) line.Fail("font index " + line.words[1] + " is taken");
        fonts[index] = ReadFont(line);
    }
}

}  // namespace gamedata
