/*
 * Looks characters up in a font's sorted glyph table and measures text from the advances found. A
 * lookup tries the guess in the runs, then the binary search, then the fallback character, and for
 * a font file it ends in the glyph cache. Measuring such a font can therefore render glyphs, just
 * as drawing does.
 */
#include "draw/text/font.h"

#include "draw/text/glyph_cache.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/textures/texture_table.h"
#include "platform/text/utf8_decode.h"

#include <algorithm>
#include <cmath>

namespace {

const FontGlyph* Find(const std::vector<FontGlyph>& glyphs, uint32_t character)
{
    // The stored character is widened to 32 bits, so 0x10041 cannot match the glyph of 0x0041.
    auto at = std::lower_bound(glyphs.begin(), glyphs.end(), character,
        [](const FontGlyph& glyph, uint32_t c) { return uint32_t(glyph.character) < c; });
    return at != glyphs.end() && at->character == character ? &*at : nullptr;
}

}  // namespace

CFontVL::CFontVL() = default;

CFontVL::~CFontVL()
{
    // Fonts from the game data keep -1 here and so leave their shared page's texture alone.
    if (textureId >= 0) GR_Texture_Free(textureId);
    glyphCache.reset();
}

const FontGlyph* CFontVL::FindGlyph(uint32_t character, const FontGlyph* inRun) const
{
    const FontGlyph* glyph = inRun != nullptr ? inRun : Find(glyphs, character);
    if (glyph == nullptr && character != kFallbackCharacter) glyph = Find(glyphs, kFallbackCharacter);
    if (glyph == nullptr || !IsFreeType()) return glyph;
    // cacheSlots runs parallel to glyphs, so the glyph's position in the table also finds its
    // cell.
    const int32_t index = int32_t(glyph - glyphs.data());
    if (glyph->x == -1 && glyph->y == -1) glyphCache->Insert(glyphs, cacheSlots, index, DebugOverlayFrame, antialias != 0);
    // A glyph without a cell has -1 here, which must not be used as a cell number.
    if (cacheSlots[size_t(index)] >= 0) glyphCache->Touch(cacheSlots[size_t(index)], DebugOverlayFrame);
    return glyph;
}

TextureReference CFontVL::TextureRef() const
{
    if (texturePageEntry == nullptr) return {textureId, nullptr};
    return {texturePageEntry->textureId, reinterpret_cast<const uint8_t*>(texturePageEntry)};
}

bool CFontVL::SdfEnabled() const { return IsFreeType() && glyphCache->Sdf(); }

void CFontVL::EnableSdf(bool on)
{
    if (!IsFreeType() || glyphCache->Sdf() == on) return;
    glyphCache->SetSdf(on);
    // Rebuilt after the mode is set, since images rendered in the other mode cannot be reused.
    glyphCache->Rebuild(glyphs, cacheSlots);
}

const FontKerning* CFontVL::FindKerning(uint32_t previous, const FontGlyph& glyph)
{
    // Pair characters are signed and `previous` is unsigned; comparing both in 64 bits keeps a
    // negative one below every character instead of wrapping it to a huge value.
    auto at = std::lower_bound(glyph.kerning.begin(), glyph.kerning.end(), int64_t(previous),
        [](const FontKerning& pair, int64_t other) { return int64_t(pair.other) < other; });
    return at != glyph.kerning.end() && int64_t(at->other) == int64_t(previous) ? &*at : nullptr;
}

int32_t CFontVL::LineHeight() const { return int32_t(std::trunc(float(lineHeight) * scaleY)); }

int32_t CFontVL::TextWidth(const uint32_t* text, float spacing) const
{
    if (text == nullptr) return 0;
    float width = 0.0f;
    for (const uint32_t* c = text; *c != 0; ++c) {
        width = float(GlyphAdvance(*c)) * scaleX + width;
        // Two advances of 7 at scale 1.5 with spacing 1 give 10.5, then 10 + 1 = 11, then 21.5,
        // returned as 21.
        if (c[1] != 0) width = std::trunc(width) + spacing;
    }
    return int32_t(std::trunc(width));
}

float CFontVL::TextWidthSpaced(const uint32_t* text, int32_t count, float spacing) const
{
    if (text == nullptr || count < 1) return 0.0f;
    float width = 0.0f;
    for (int32_t i = 0; i < count && text[i] != 0; ++i) {
        width += float(GlyphAdvance(text[i])) * scaleX;
        // This looks one past the counted characters: the first 2 of "abc" include the spacing
        // after b, the first 2 of "ab" do not.
        if (text[i + 1] != 0) width += spacing;
    }
    return width;
}

int32_t CFontVL::LineWidthUtf8(const char** cursor) const
{
    // A lookup never moves the glyph table (a font file's cache only rewrites its glyphs' places),
    // so the loop keeps it at hand.
    const FontGlyph* table = glyphs.data();
    const size_t count = glyphs.size();
    const bool cached = IsFreeType();
    const bool unscaled = scaleX == 1.0f;
    const float scale = scaleX;
    float width = 0.0f;
    const char* at = *cursor;
    while (*at != 0) {
        // ASCII is taken here, so that the cursor stays out of memory but for other characters.
        uint32_t c = static_cast<unsigned char>(*at);
        if (c < 0x80) {
            ++at;
        } else {
            const char* next = at;
            c = UTF8_DecodeSequence(&next);
            at = next;
        }
        // Only one character is consumed, so after the CR of a CR LF pair the next call stops at
        // the LF with width 0 unless the caller steps over it.
        if (c <= '\r' && (c == '\r' || c == '\n')) break;
        if (c == 0) c = kUTF8ReplacementCharacter;
        const FontGlyph* glyph = GlyphInRun(table, count, c);
        // A font file's glyph goes through FindGlyph even when the guess hit, because it may have
        // to be rendered or its cell touched.
        if (glyph == nullptr || cached) glyph = FindGlyph(c, glyph);
        const float advance = glyph == nullptr ? 0.0f : float(glyph->shift);
        // Unscaled, every sum of whole advances is a whole number, so there is nothing to truncate.
        width = unscaled ? width + advance : std::trunc(advance * scale + width);
    }
    *cursor = at;
    return int32_t(std::trunc(width));
}

void CFontVL::MeasureLineHeight()
{
    // Starting from 0 gives a font without glyphs the height 0.
    lineHeight = 0;
    for (const FontGlyph& glyph : glyphs) lineHeight = std::max<int32_t>(lineHeight, glyph.h);
}
