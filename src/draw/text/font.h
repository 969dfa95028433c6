// A font: its glyph records sorted by character (where each image lies on the font's texture, how
// far the pen moves past it, its kerning pairs) and the texture holding the images. Fonts come
// from the game data's FONT chunk, from sprites and from font files; the table that owns them is
// font_table.h. Main thread only.
#pragma once

#include "gfx/textures/texture_reference.h"
#include "gfx/textures/textured_quads.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FontGlyphCache;

// Drawn directly after the character `other`, a glyph first moves the pen by `amount`.
struct FontKerning {
    int16_t other;
    int16_t amount;
};

// A glyph of a sprite font keeps its frame index in w and the sprite's height in h.
struct FontGlyph {
    uint16_t character = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t w = 0;
    int16_t h = 0;
    int16_t shift = 0;
    int16_t offset = 0;
    std::vector<FontKerning> kerning;  // ascending `other`
};

constexpr uint32_t kFallbackCharacter = 0x25AF;

class CFontVL;

// The width of a line for graded colours: each scaled advance added, truncated as it goes.
float Font_GradedWidth(const CFontVL& font, const uint32_t* text);
// The corner colours (top-left, top-right, bottom-right, bottom-left) of a glyph spanning
// [s0, s1] of a line `width` wide, graded left to right; a line without width takes the left ones.
void Font_GradedColours(const uint32_t colours[4], float s0, float s1, float width, uint32_t out[4]);

class CFontVL {
public:
    CFontVL();
    // Frees the font's own texture, then its face before the file bytes the face reads.
    virtual ~CFontVL();
    CFontVL(const CFontVL&) = delete;
    CFontVL& operator=(const CFontVL&) = delete;

    std::string name;
    TexturePageEntry* texturePageEntry = nullptr;  // in the game data image
    // Ascending character. A font read from a font file renders a glyph into its cache on lookup
    // (x and y are -1 while it is not there), so lookups write here.
    mutable std::vector<FontGlyph> glyphs;
    std::vector<uint8_t> fileData;                // a font file's bytes, which its face reads
    std::unique_ptr<FontGlyphCache> glyphCache;   // only for fonts read from a font file
    mutable std::vector<int32_t> cacheSlots;      // the cell holding each glyph, -1 for none
    float size = 0.0f;
    int32_t ascenderOffset = 0;
    int32_t ascender = 0;
    int32_t charset = 0;
    int32_t antialias = 0;
    uint32_t firstChar = 0;
    int32_t lastChar = 0;
    int32_t spriteIndex = -1;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    int32_t lineHeight = 0;
    int32_t textureId = -1;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float quadPadding = 0.5f;
    bool bold = false;
    bool italic = false;
    bool valid = false;

    // The glyph of a character, else that of U+25AF, else null. Characters above U+FFFF have none.
    // A font not read from a font file answers a character of its runs inline: text measuring
    // looks up every character of every line.
    const FontGlyph* GetGlyph(uint32_t character) const
    {
        const FontGlyph* inRun = GlyphInRun(glyphs.data(), glyphs.size(), character);
        if (inRun != nullptr && !IsFreeType()) return inRun;
        return FindGlyph(character, inRun);
    }
    // The pair of `glyph` for the character drawn before it, or null.
    static const FontKerning* FindKerning(uint32_t previous, const FontGlyph& glyph);
    // Unscaled; 0 for a character without a glyph.
    int32_t GlyphAdvance(uint32_t character) const
    {
        const FontGlyph* glyph = GetGlyph(character);
        return glyph == nullptr ? 0 : glyph->shift;
    }
    int32_t LineHeight() const;
    int32_t GlyphCount() const { return int32_t(glyphs.size()); }
    bool IsFreeType() const { return glyphCache != nullptr; }
    // What font_get_texture hands out: the texture-page entry when the font has one, else its
    // texture id.
    TextureReference TextureRef() const;
    bool SdfEnabled() const;
    // A font read from a font file empties its cache and renders distance fields from then on
    // (or plain coverage again); other fonts are left alone.
    void EnableSdf(bool on);

    // Each advance scaled, the sum truncated before each spacing and at the end; kerning is not
    // counted. `text` is NUL-terminated UTF-32.
    int32_t TextWidth(const uint32_t* text, float spacing) const;
    // The first `count` characters, with a spacing after each one that a character follows.
    float TextWidthSpaced(const uint32_t* text, int32_t count, float spacing) const;
    // What TextWidth gives at spacing 0 for the characters decoded from the UTF-8 at the cursor up
    // to the first CR or LF, which the cursor is left past, or up to the NUL, where it stays; a
    // decoded 0 counts as U+FFFD. string_width measures texts this way, with no decoded copy.
    int32_t LineWidthUtf8(const char** cursor) const;

    // Lines of NUL-terminated UTF-32 at the pen, colours 0xBBGGRR, alpha 0..1 (font_draw.cpp).
    void DrawString(float x, float y, const uint32_t* text, uint32_t colour, float alpha) const;
    void DrawStringColour(float x, float y, const uint32_t* text, const uint32_t colours[4], float alpha) const;
    void DrawStringExt(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float charSpacing,
        float spaceExtra) const;
    // The scales replace the font's own; angle in degrees, counter-clockwise.
    void DrawStringTransformed(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
        uint32_t colour, float alpha) const;
    void DrawStringTransformedColour(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
        const uint32_t colours[4], float alpha) const;

    // The greatest glyph height.
    void MeasureLineHeight();

private:
    // Most fonts hold runs of consecutive characters, so a lookup first tries the glyph as far from
    // the first as the character is. That glyph is the search's answer when it holds the character
    // and the one before it does not (the search finds the first of a repeated character); null
    // sends the lookup to the search.
    static const FontGlyph* GlyphInRun(const FontGlyph* table, size_t count, uint32_t character)
    {
        if (count == 0) return nullptr;
        const size_t guess = character - uint32_t(table[0].character);
        if (guess < count && table[guess].character == character &&
            (guess == 0 || table[guess - 1].character != character))
            return &table[guess];
        return nullptr;
    }
    // GetGlyph after the guess in the runs (null when it missed): the search, the fallback and a
    // font file's glyph cache.
    const FontGlyph* FindGlyph(uint32_t character, const FontGlyph* inRun) const;
};
