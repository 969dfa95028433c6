// The glyph cache of a font read from a font file: one texture of equal cells, each holding the
// image of one glyph rendered by FreeType on first use. When every cell is taken the cell filled
// longest ago is reused. New cells are written into the texture's CPU copy and uploaded together,
// once per drawn line or before a flush, so a line of new glyphs costs one upload. Main thread only.
#pragma once

#include "draw/text/font.h"

#include <cstdint>
#include <deque>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;

// The page side for a face: the setting (clamped to 64..16384) halved while it would hold more
// than four times `glyphs` cells of (a x b) pixels.
int32_t GlyphCachePageSize(int32_t setting, int64_t a, int64_t b, int64_t glyphs);

class FontGlyphCache {
public:
    // Takes the face, which it releases before the font's file bytes go.
    explicit FontGlyphCache(FT_Face face) : face_(face) {}
    ~FontGlyphCache();
    FontGlyphCache(const FontGlyphCache&) = delete;
    FontGlyphCache& operator=(const FontGlyphCache&) = delete;

    FT_Face Face() const { return face_; }
    int32_t TextureId() const { return textureId_; }
    bool Sdf() const { return sdf_; }
    int32_t CellCount() const { return int32_t(cells_.size()); }
    int32_t CellWidth() const { return cellW_; }
    int32_t CellHeight() const { return cellH_; }

    // Makes a blank page of `side` pixels; false, with nothing made, when there is no texture.
    bool CreatePage(int32_t side);
    // Empties every cell (each glyph's x and y become -1) and lays the cells out again; false,
    // with a console line, when one cell does not fit the page.
    bool Rebuild(std::vector<FontGlyph>& glyphs, std::vector<int32_t>& slots);
    void SetSdf(bool on) { sdf_ = on; }

    // Renders glyph `index` into the cell filled longest ago and points the glyph at it; the
    // glyph's cell (its slot) is stamped with the frame.
    void Insert(std::vector<FontGlyph>& glyphs, std::vector<int32_t>& slots, int32_t index, int32_t frame, bool antialias);
    void Touch(int32_t slot, int32_t frame) { cells_[size_t(slot)].lastUsed = frame; }
    // Sends what Insert wrote since the last upload to the texture.
    void Upload();

private:
    struct Cell {
        int32_t glyph = -1;
        int32_t x = 0;
        int32_t y = 0;
        int32_t lastUsed = INT32_MIN;
    };

    uint32_t* Pixels() const;
    // Clears a rectangle of the image to transparent white, clipped to the image.
    void Clear(int32_t x, int32_t y, int32_t w, int32_t h);
    void Render(FontGlyph& glyph, const Cell& cell, bool antialias);
    void MarkDirty(int32_t x, int32_t y, int32_t w, int32_t h);

    FT_Face face_;
    int32_t textureId_ = -1;
    int32_t texW_ = 0;
    int32_t texH_ = 0;
    int32_t cellW_ = 0;
    int32_t cellH_ = 0;
    bool sdf_ = false;
    std::vector<Cell> cells_;
    std::deque<int32_t> order_;  // front: filled most recently
    int32_t dirtyLeft_ = INT32_MAX, dirtyTop_ = INT32_MAX, dirtyRight_ = INT32_MIN, dirtyBottom_ = INT32_MIN;
};
