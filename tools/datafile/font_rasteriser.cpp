/*
 * Turns a range of characters of one face into a white-on-transparent texture page and the
 * matching font record. Each character is rendered into a Bitmap, which carries its glyph metrics
 * and coverage through the later steps: kerning is added, packing sets the positions, and only
 * then are the glyphs copied into the font and the page painted. Errors from FreeType and from
 * packing end in exceptions that name the font file. Adding the result to a game is a separate
 * step, which fills in the indices linking font, entry and page.
 */
#include "datafile/font_rasteriser.h"

#include "datafile/png.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace datafile {

namespace {

constexpr uint32_t gap = 2;  // glyph quads sample a texel and a half beyond each glyph

// Rounds a 26.6 fixed-point value up to whole pixels: 64 gives 1, 65 gives 2. Negative values also
// round towards positive infinity, so -65 gives -1.
int32_t Ceil26(FT_Pos value) { return int32_t((value + 63) >> 6); }

// Owns the FreeType handles, so they are released when a later step throws too. The face goes
// first, because FT_Done_FreeType destroys the faces that are still open and would leave `face`
// dangling.
struct Library {
    FT_Library handle = nullptr;
    FT_Face face = nullptr;
    ~Library()
    {
        if (face != nullptr) FT_Done_Face(face);
        if (handle != nullptr) FT_Done_FreeType(handle);
    }
};

struct Bitmap {
    Glyph glyph;
    int32_t top = 0;  // rows of the box above the bitmap
    uint32_t width = 0;
    uint32_t rows = 0;
    // Holds `rows` rows of exactly `width` bytes, without FreeType's row padding.
    std::vector<uint8_t> coverage;
};

void Fail(const FontRequest& request, const char* what, FT_Error error)
{
    throw std::runtime_error(request.path + ": " + what + " (FreeType error " + std::to_string(error) + ")");
}

// The face has a single glyph slot, which the next load overwrites, so the coverage and metrics
// are copied out here.
Bitmap Render(const FontRequest& request, FT_Face face, uint16_t character, FT_UInt index)
{
    if (FT_Error error = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT)) Fail(request, "cannot load a glyph", error);
    if (FT_Error error = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) Fail(request, "cannot render a glyph", error);
    const FT_GlyphSlot slot = face->glyph;
    Bitmap out;
    out.width = slot->bitmap.width;
    out.rows = slot->bitmap.rows;
    // The box starts at the face's ascender: with an ascender of 896 (14 pixels) and a bearing of
    // 640 (10 pixels), the bitmap lies 4 rows down. A glyph that rises above the ascender gets 0
    // instead of a negative row.
    out.top = std::max(0, Ceil26(face->size->metrics.ascender - slot->metrics.horiBearingY));
    for (uint32_t row = 0; row < out.rows; ++row) {
        // Rows lie `pitch` bytes apart, which may differ from the width.
        const uint8_t* line = slot->bitmap.buffer + ptrdiff_t(row) * slot->bitmap.pitch;
        out.coverage.insert(out.coverage.end(), line, line + out.width);
    }
    out.glyph = {.character = character,
        .w = int16_t(out.width),
        .h = int16_t(out.top + int32_t(out.rows)),
        .shift = int16_t(Ceil26(slot->metrics.horiAdvance)),
        .offset = int16_t(Ceil26(slot->metrics.horiBearingX))};
    return out;
}

// A pair on glyph g applies when g follows `other`: FreeType's kerning of other then g.
void AddKerning(FT_Face face, std::vector<Bitmap>& bitmaps, const std::vector<FT_UInt>& indices)
{
    if (!FT_HAS_KERNING(face)) return;
    for (size_t g = 0; g < bitmaps.size(); ++g) {
        for (size_t o = 0; o < bitmaps.size(); ++o) {
            FT_Vector kerning{};
            if (FT_Get_Kerning(face, indices[o], indices[g], FT_KERNING_DEFAULT, &kerning) != 0 || kerning.x == 0) continue;
            bitmaps[g].glyph.kerning.push_back({int16_t(bitmaps[o].glyph.character), int16_t(Ceil26(kerning.x))});
        }
    }
}

// Shelves from the top left; returns the page height used, the gap below the last shelf included.
uint32_t Pack(const FontRequest& request, std::vector<Bitmap>& bitmaps)
{
    uint32_t x = gap;
    uint32_t y = gap;
    uint32_t shelf = 0;
    for (Bitmap& bitmap : bitmaps) {
        uint32_t w = uint32_t(bitmap.glyph.w);
        uint32_t h = uint32_t(bitmap.glyph.h);
        // Must come before the wrap below, since a new shelf would not help a glyph that is too
        // wide even for an empty one.
        if (w + 2 * gap > request.pageWidth) throw std::runtime_error(request.path + ": a glyph is wider than the page");
        // On a 256-pixel page, glyphs 30 wide start at 2, 34 and so on up to 194; the eighth would
        // need 226 + 30 + 2 = 258, so it opens a new shelf. If the tallest glyph so far was 12
        // high, that shelf starts at y = 2 + 12 + 2 = 16.
        if (x + w + gap > request.pageWidth) {
            x = gap;
            y += shelf + gap;
            shelf = 0;
        }
        bitmap.glyph.x = int16_t(x);
        bitmap.glyph.y = int16_t(y);
        x += w + gap;
        shelf = std::max(shelf, h);
    }
    return y + shelf + gap;
}

std::vector<uint8_t> Paint(const std::vector<Bitmap>& bitmaps, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4, 0);
    // Transparent texels are white too, so filtering at a glyph's edge blends only the alpha and
    // brings in no dark fringe.
    for (size_t i = 0; i < rgba.size(); i += 4) std::fill_n(rgba.begin() + ptrdiff_t(i), 3, 0xFF);
    for (const Bitmap& bitmap : bitmaps) {
        for (uint32_t row = 0; row < bitmap.rows; ++row) {
            for (uint32_t column = 0; column < bitmap.width; ++column) {
                // The glyph's position is that of its box, so `top` is added to reach the bitmap's
                // first row.
                size_t at = (size_t(bitmap.glyph.y) + size_t(bitmap.top) + row) * width + size_t(bitmap.glyph.x) + column;
                rgba[at * 4 + 3] = bitmap.coverage[size_t(row) * bitmap.width + column];
            }
        }
    }
    return rgba;
}

}  // namespace

RasterisedFont RasteriseFont(const FontRequest& request)
{
    Library library;
    if (FT_Error error = FT_Init_FreeType(&library.handle)) Fail(request, "cannot start FreeType", error);
    if (FT_Error error = FT_New_Face(library.handle, request.path.c_str(), 0, &library.face)) Fail(request, "cannot open the face", error);
    FT_Face face = library.face;
    // The size is in 26.6 points, so 12 becomes 768, which at 96 dpi is 16 pixels per em. A width
    // of 0 means the same as the height.
    if (FT_Error error = FT_Set_Char_Size(face, 0, FT_F26Dot6(std::trunc(request.size * 64)), 96, 96)) Fail(request, "cannot set the size", error);
    if (FT_Error error = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) Fail(request, "has no Unicode character map", error);

    std::vector<Bitmap> bitmaps;
    std::vector<FT_UInt> indices;
    // The counter is wider than the 16-bit bounds, so a last character of 65535 still ends the
    // loop.
    for (uint32_t character = request.firstChar; character <= request.lastChar; ++character) {
        FT_UInt index = FT_Get_Char_Index(face, character);
        // FreeType returns index 0 for a character the face lacks. The substitute's image is
        // stored under the original character; if the substitute is missing as well, the character
        // is left out.
        if (index == 0 && request.missingAs != 0) index = FT_Get_Char_Index(face, request.missingAs);
        if (index == 0) continue;
        bitmaps.push_back(Render(request, face, uint16_t(character), index));
        indices.push_back(index);
    }
    AddKerning(face, bitmaps, indices);
    uint32_t height = Pack(request, bitmaps);
    if (request.pageHeight != 0) {
        if (height > request.pageHeight) throw std::runtime_error(request.path + ": the glyphs do not fit the page height");
        height = request.pageHeight;
    }
    if (height > UINT16_MAX || request.pageWidth > UINT16_MAX) throw std::runtime_error(request.path + ": the page is too large");

    RasterisedFont out;
    out.font = Font{.name = request.name, .displayName = request.displayName, .size = request.size, .bold = request.bold,
        .firstChar = request.firstChar, .antialias = 1, .lastChar = request.lastChar};
    // Comes after AddKerning and Pack, because the copied glyphs would otherwise lack their pairs
    // and positions.
    for (Bitmap& bitmap : bitmaps) out.font.glyphs.push_back(bitmap.glyph);
    out.pixels = Paint(bitmaps, request.pageWidth, height);
    out.page = TexturePageFromPixels(uint16_t(request.pageWidth), uint16_t(height), out.pixels);
    int16_t w = int16_t(request.pageWidth);
    int16_t h = int16_t(height);
    out.entry = {.sourceWidth = w, .sourceHeight = h, .targetWidth = w, .targetHeight = h, .boundingWidth = w, .boundingHeight = h};
    return out;
}

// Each index is the list's size just before the append, so it names the element about to be added;
// taking it after the push would point one too far.
void AddRasterisedFont(Game& game, RasterisedFont rasterised)
{
    rasterised.entry.page = int16_t(game.texturePages.size());
    game.texturePages.push_back(std::move(rasterised.page));
    rasterised.font.texturePageEntry = uint32_t(game.texturePageEntries.size());
    game.texturePageEntries.push_back(rasterised.entry);
    game.fonts.push_back(std::move(rasterised.font));
}

}  // namespace datafile
