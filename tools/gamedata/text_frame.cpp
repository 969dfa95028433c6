/*
 * Turns a line of text into rows of palette symbols. TextFrameRows fetches the rasterised font,
 * has Layout place the glyphs along a pen, checks that they fit, and stamps them centred onto a
 * background of '.'. The outline comes last, because it is found from the finished text pixels.
 */
#include "gamedata/text_frame.h"

#include "datafile/font_rasteriser.h"

#include <algorithm>
#include <map>

namespace gamedata {

namespace {

constexpr uint8_t CoveredAlpha = 128;
constexpr uint32_t PageWidth = 512;

// Each font file and size is rasterised once per run of the generator.
const datafile::RasterisedFont& Rasterised(const std::string& file, float points)
{
    // A map keeps its entries in place as others are added, so references handed out earlier stay
    // valid. `made` is true only on the first request for a file and size.
    static std::map<std::pair<std::string, float>, datafile::RasterisedFont> fonts;
    auto [at, made] = fonts.try_emplace({file, points});
    if (made) at->second = datafile::RasteriseFont({.path = file, .name = "text", .size = points, .pageWidth = PageWidth});
    return at->second;
}

const datafile::Glyph* FindGlyph(const datafile::Font& font, char character)
{
    for (const datafile::Glyph& glyph : font.glyphs) {
        if (glyph.character == static_cast<uint8_t>(character)) return &glyph;
    }
    return nullptr;
}

// The pairs sit on the right-hand glyph and are looked up by the character before it.
int32_t Kerning(const datafile::Glyph& glyph, char previous)
{
    for (const datafile::KerningPair& pair : glyph.kerning) {
        if (pair.other == static_cast<uint8_t>(previous)) return pair.amount;
    }
    return 0;
}

struct Placed {
    const datafile::Glyph* glyph;
    int32_t x;
};

std::vector<Placed> Layout(const SourceLine& line, const datafile::Font& font, const std::string& text, int32_t& width)
{
    std::vector<Placed> placed;
    int32_t pen = 0;
    char previous = 0;
    for (char character : text) {
        const datafile::Glyph* glyph = FindGlyph(font, character);
        if (glyph == nullptr) line.Fail(std::string("the font has no character '") + character + "'");
        if (previous != 0) pen += Kerning(*glyph, previous);
        // The offset shifts this glyph alone, while kerning and shift move the pen for all that
        // follow. Two glyphs of shift 7 with kerning -1 put the second at 6 plus its offset and
        // give a width of 13.
        placed.push_back({glyph, pen + glyph->offset});
        pen += glyph->shift;
        previous = character;
    }
    width = pen;
    return placed;
}

void OutlineRows(std::vector<std::string>& rows, char colour, char outline)
{
    // Neighbours are read from this copy, so the outline stays one pixel thick even if both
    // symbols are the same.
    const std::vector<std::string> text = rows;
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            if (text[y][x] == colour) continue;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // At row or column 0, a step of -1 wraps to a huge value, so the size tests
                    // below cover all four edges.
                    const size_t ny = y + dy, nx = x + dx;
                    if (ny < rows.size() && nx < rows[y].size() && text[ny][nx] == colour) rows[y][x] = outline;
                }
            }
        }
    }
}

}  // namespace

std::vector<std::string> TextFrameRows(const SourceLine& line, const TextFrame& frame, int32_t width, int32_t height)
{
    const datafile::RasterisedFont& font = Rasterised(frame.fontFile, frame.points);
    int32_t textWidth = 0, textHeight = 0;
    const std::vector<Placed> placed = Layout(line, font.font, frame.text, textWidth);
    for (const Placed& p : placed) textHeight = std::max<int32_t>(textHeight, p.glyph->h);
    // The 2 leaves a pixel on each side for the outline, and is asked for even without one.
    if (textWidth + 2 > width || textHeight + 2 > height) {
        line.Fail("the text takes " + std::to_string(textWidth) + " x " + std::to_string(textHeight) + " pixels, more than the frame");
    }
    std::vector<std::string> rows(height, std::string(width, '.'));
    const int32_t left = (width - textWidth) / 2, top = (height - textHeight) / 2;
    for (const Placed& p : placed) {
        for (int32_t y = 0; y < p.glyph->h; ++y) {
            for (int32_t x = 0; x < p.glyph->w; ++x) {
                // The font page is PageWidth pixels wide with four bytes per pixel, alpha last. A
                // glyph at (10, 2) starts at pixel 1034, whose alpha is byte 4139.
                const size_t pixel = static_cast<size_t>(p.glyph->y + y) * PageWidth + static_cast<size_t>(p.glyph->x + x);
                const uint8_t alpha = font.pixels[pixel * 4 + 3];
                // The width counts pen advances, not ink, so a glyph's offset can carry it past
                // the frame; the test below cuts it there.
                const int32_t at = left + p.x + x;
                if (alpha >= CoveredAlpha && at >= 0 && at < width) rows[top + y][at] = frame.colour;
            }
        }
    }
    if (frame.outline != '.') OutlineRows(rows, frame.colour, frame.outline);
    return rows;
}

}  // namespace gamedata
