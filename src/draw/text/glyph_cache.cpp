/*
 * Keeps a font's glyph images in one square texture page split into equal cells, filled on demand.
 * CreatePage must come first, then Rebuild to lay out the cells, then Insert for each glyph
 * wanted. Insert recycles the cell at the back of the order, and Render draws into the texture's
 * pixels in memory; a dirty rectangle gathers the changes until Upload sends them. The glyph and
 * slot vectors belong to the caller, and cells refer to them by index, so their order must not
 * change between calls.
 */
#include "draw/text/glyph_cache.h"

#include "core/consoles/console.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/textures/texture_table.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kPad = 2;
constexpr int32_t kSmallestPage = 64;
constexpr int32_t kLargestPage = 16384;
constexpr uint32_t kClear = 0x00FFFFFFu;
constexpr FT_Int kDefaultSpread = 8;

int32_t CeilGlyph26(FT_Pos value) { return int32_t((value + 63) >> 6); }

uint8_t Coverage(const FT_Bitmap& bitmap, const uint8_t* row, uint32_t column)
{
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO: return (row[column >> 3] & (0x80 >> (column & 7))) != 0 ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2: return uint8_t(((row[column >> 2] >> (6 - 2 * (column & 3))) & 3) * 85);
    case FT_PIXEL_MODE_GRAY4: return uint8_t(((row[column >> 1] >> (4 - 4 * (column & 1))) & 15) * 17);
    default: return row[column];
    }
}

// A positive pitch is required because Render steps down from the start of the buffer; a bottom-up
// bitmap has a negative one.
bool Readable(const FT_Bitmap& bitmap)
{
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_GRAY2:
    case FT_PIXEL_MODE_GRAY4:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V: return bitmap.buffer != nullptr && bitmap.pitch > 0;
    default: return false;
    }
}

}  // namespace

// Halves the page while it holds over four times as many cell areas as there are glyphs. With a
// setting of 1024, a 20 by 24 cell and 100 glyphs, 1024 holds 2184 and 512 holds 546, both above
// 400, while 256 holds 136, so 256 is returned. The clamp covers only the starting side; halving
// can go below kSmallestPage.
int32_t GlyphCachePageSize(int32_t setting, int64_t a, int64_t b, int64_t glyphs)
{
    int64_t side = std::clamp(setting, kSmallestPage, kLargestPage);
    const int64_t cell = std::max<int64_t>(a * b, 1);
    while (side > 1 && side * side / cell > 4 * glyphs) side /= 2;
    return int32_t(side);
}

FontGlyphCache::~FontGlyphCache()
{
    if (face_ != nullptr) FT_Done_Face(face_);
}

uint32_t* FontGlyphCache::Pixels() const
{
    D3DTexture* native = GR_Texture_GetNative(textureId_);
    return native == nullptr ? nullptr : native->pixels;
}

bool FontGlyphCache::CreatePage(int32_t side)
{
    const std::vector<uint32_t> blank(size_t(side) * size_t(side), kClear);
    textureId_ = GR_Texture_CreateFromData(side, side, reinterpret_cast<const uint8_t*>(blank.data()), uint32_t(blank.size() * 4));
    // The page is of use only if its pixels can be reached from memory. On failure the page size
    // is not set.
    if (Pixels() == nullptr) return false;
    texW_ = texH_ = side;
    return true;
}

bool FontGlyphCache::Rebuild(std::vector<FontGlyph>& glyphs, std::vector<int32_t>& slots)
{
    // Queued quads may read cells about to be emptied.
    Upload();
    // The upload comes before the flush so that glyphs rendered since the last one are in the
    // texture when the queued quads draw.
    VertexBuilder_Flush();
    // Evicts each cached glyph in the caller's vectors as well; otherwise they would point at
    // cells of the old layout.
    for (const Cell& cell : cells_) {
        if (cell.glyph < 0) continue;
        glyphs[size_t(cell.glyph)].x = glyphs[size_t(cell.glyph)].y = -1;
        slots[size_t(cell.glyph)] = -1;
    }
    cells_.clear();
    order_.clear();
    FT_Int spread = 0;
    // A distance field reaches past the ink by the spread on each side, hence twice the spread in
    // the cell size. Without one the spread stays 0.
    if (sdf_ && FT_Property_Get(face_->glyph->library, "bsdf", "spread", &spread) != 0) spread = kDefaultSpread;
    cellW_ = CeilGlyph26(face_->size->metrics.max_advance) + 2 * spread;
    // An eighth is added to the line height before rounding up: 20 pixels (1280 units) become 1440
    // units, so 23 pixels.
    cellH_ = 2 * spread + CeilGlyph26(face_->size->metrics.height * 9 / 8);
    // A damaged file's metrics can make a cell of no size or less, which would lay out cells
    // without end.
    if (cellW_ < 1 || cellH_ < 1 || cellW_ > texW_ - 2 * kPad || cellH_ > texH_ - 2 * kPad) {
        DebugConsolePrintf("FreeType :: glyph cell %dx%d does not fit a %d page\n", cellW_, cellH_, texW_);
        return false;
    }
    // The size check above ensures that the first cell fits. On a 64 page with 20 by 20 cells, x
    // takes 2 and 24, then 46 exceeds 44 and wraps; y takes 2 and 24, giving four cells.
    for (int32_t x = kPad, y = kPad; y + cellH_ <= texH_ - kPad;) {
        cells_.push_back({.x = x, .y = y});
        order_.push_back(int32_t(cells_.size()) - 1);
        x += cellW_ + kPad;
        if (x > texW_ - cellW_) {
            x = kPad;
            y += kPad + cellH_;
        }
    }
    return true;
}

void FontGlyphCache::Insert(std::vector<FontGlyph>& glyphs, std::vector<int32_t>& slots, int32_t index, int32_t frame, bool antialias)
{
    if (cells_.empty()) return;
    // The back of the order is the next cell to reuse. Moving it to the front makes it the last in
    // line again.
    const int32_t slot = order_.back();
    order_.pop_back();
    order_.push_front(slot);
    Cell& cell = cells_[size_t(slot)];
    if (cell.glyph >= 0) {
        if (cell.lastUsed == frame) {
            // Quads of this frame still read the old image.
            Upload();
            VertexBuilder_Flush();
        }
        // The evicted glyph must lose both its position and its slot, or it would be drawn with
        // the new glyph's image.
        glyphs[size_t(cell.glyph)].x = glyphs[size_t(cell.glyph)].y = -1;
        slots[size_t(cell.glyph)] = -1;
    }
    FontGlyph& glyph = glyphs[size_t(index)];
    cell.glyph = index;
    slots[size_t(index)] = slot;
    glyph.x = int16_t(cell.x);
    glyph.y = int16_t(cell.y);
    // Covers the cell and the padding on its left and top; the padding on the other two sides
    // belongs to the neighbouring cells. Clearing first removes the old image where the new one is
    // smaller.
    Clear(cell.x - kPad, cell.y - kPad, cellW_ + kPad, cellH_ + kPad);
    Render(glyph, cell, antialias);
    // Done even when Render gives up early, because the cleared pixels have to reach the texture
    // too.
    MarkDirty(cell.x - kPad, cell.y - kPad, cellW_ + kPad, cellH_ + kPad);
}

void FontGlyphCache::Render(FontGlyph& glyph, const Cell& cell, bool antialias)
{
    const FT_UInt index = FT_Get_Char_Index(face_, glyph.character);
    if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) != 0) return;
    FT_GlyphSlot slot = face_->glyph;
    if (FT_Render_Glyph(slot, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return;
    // Kept from the first rendering, since the distance field pass replaces the bitmap and moves
    // its origin outwards. If left goes from 1 to -7, shiftX is 8, and the glyph's position moves
    // in by that much to the ink. Without that pass both shifts are 0.
    const int32_t left0 = slot->bitmap_left;
    const int32_t top0 = slot->bitmap_top;
    if (sdf_) FT_Render_Glyph(slot, FT_RENDER_MODE_SDF);
    const FT_Bitmap& bitmap = slot->bitmap;
    const int32_t shiftX = left0 - slot->bitmap_left;
    const int32_t shiftY = slot->bitmap_top - top0;
    // Empty rows between the ascender line and the ink, which put all glyphs on a common baseline.
    // With ascender 20 and bearing 14 the ink starts 6 rows down. Ink rising above the ascender is
    // held at 0.
    const int32_t top = std::max(0, CeilGlyph26(face_->size->metrics.ascender - slot->metrics.horiBearingY));
    glyph.shift = int16_t(CeilGlyph26(slot->metrics.horiAdvance));
    glyph.offset = int16_t(CeilGlyph26(slot->metrics.horiBearingX));
    glyph.x = int16_t(glyph.x + shiftX);
    glyph.y = int16_t(glyph.y + shiftY);
    glyph.w = int16_t(std::max(0, std::min(int32_t(bitmap.width), cellW_ - shiftX)));
    glyph.h = int16_t(std::max(0, std::min(top + int32_t(bitmap.rows), cellH_ - shiftY)));
    uint32_t* pixels = Pixels();
    // The metrics are already stored by now, so a glyph without an image, such as a space, still
    // advances the text.
    if (pixels == nullptr || !Readable(bitmap)) return;
    // Goes negative when the ink would start below the cell, and the loop then draws nothing.
    const int32_t rows = std::min(int32_t(bitmap.rows), cellH_ - top);
    const int32_t columns = std::min(int32_t(bitmap.width), cellW_);
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t y = cell.y + top + row;
        if (y < 0 || y >= texH_) continue;
        const uint8_t* source = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
        for (int32_t column = 0; column < columns; ++column) {
            const int32_t x = cell.x + column;
            if (x < 0 || x >= texW_) continue;
            // Coverage goes into the alpha byte over constant white, so 128 is stored as
            // 0x80FFFFFF.
            pixels[size_t(y) * size_t(texW_) + size_t(x)] = kClear | uint32_t(Coverage(bitmap, source, uint32_t(column))) << 24;
        }
    }
}

void FontGlyphCache::Clear(int32_t x, int32_t y, int32_t w, int32_t h)
{
    uint32_t* pixels = Pixels();
    if (pixels == nullptr) return;
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    const int32_t right = std::min(x + w, texW_), bottom = std::min(y + h, texH_);
    for (int32_t row = top; row < bottom; ++row) {
        std::fill(pixels + size_t(row) * size_t(texW_) + size_t(left), pixels + size_t(row) * size_t(texW_) + size_t(right), kClear);
    }
}

// Grows one bounding rectangle clipped to the page, so two changed cells far apart also send what
// lies between them.
void FontGlyphCache::MarkDirty(int32_t x, int32_t y, int32_t w, int32_t h)
{
    dirtyLeft_ = std::min(dirtyLeft_, std::max(x, 0));
    dirtyTop_ = std::min(dirtyTop_, std::max(y, 0));
    dirtyRight_ = std::max(dirtyRight_, std::min(x + w, texW_));
    dirtyBottom_ = std::max(dirtyBottom_, std::min(y + h, texH_));
}

void FontGlyphCache::Upload()
{
    if (dirtyRight_ <= dirtyLeft_ || dirtyBottom_ <= dirtyTop_) return;
    D3DTexture_UpdateRegion(GR_Texture_GetNative(textureId_), dirtyLeft_, dirtyTop_, dirtyRight_ - dirtyLeft_, dirtyBottom_ - dirtyTop_);
    // The inverted extremes stand for an empty rectangle: the test above skips it, and the next
    // MarkDirty replaces them with its own edges.
    dirtyLeft_ = dirtyTop_ = INT32_MAX;
    dirtyRight_ = dirtyBottom_ = INT32_MIN;
}
