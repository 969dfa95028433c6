#include "draw/text/font.h"

#include <algorithm>
#include <cmath>

namespace {

const FontGlyph* Find(const std::vector<FontGlyph>& glyphs, uint32_t character)
{
    auto at = std::lower_bound(glyphs.begin(), glyphs.end(), character,
        [](const FontGlyph& glyph, uint32_t c) { return uint32_t(glyph.character) < c; });
    return at != glyphs.end() && at->character == character ? &*at : nullptr;
}

}  // namespace

const FontGlyph* CFontVL::GetGlyph(uint32_t character) const
{
    if (const FontGlyph* glyph = Find(glyphs, character)) return glyph;
    return character == kFallbackCharacter ? nullptr : Find(glyphs, kFallbackCharacter);
}

const FontKerning* CFontVL::FindKerning(uint32_t previous, const FontGlyph& glyph)
{
    auto at = std::lower_bound(glyph.kerning.begin(), glyph.kerning.end(), int64_t(previous),
        [](const FontKerning& pair, int64_t other) { return int64_t(pair.other) < other; });
    return at != glyph.kerning.end() && int64_t(at->other) == int64_t(previous) ? &*at : nullptr;
}

int32_t CFontVL::GlyphAdvance(uint32_t character) const
{
    const FontGlyph* glyph = GetGlyph(character);
    return glyph == nullptr ? 0 : glyph->shift;
}

int32_t CFontVL::LineHeight() const { return int32_t(std::trunc(float(lineHeight) * scaleY)); }

int32_t CFontVL::TextWidth(const uint32_t* text, float spacing) const
{
    if (text == nullptr) return 0;
    float width = 0.0f;
    for (const uint32_t* c = text; *c != 0; ++c) {
        width = float(GlyphAdvance(*c)) * scaleX + width;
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
        if (text[i + 1] != 0) width += spacing;
    }
    return width;
}

void CFontVL::MeasureLineHeight()
{
    lineHeight = 0;
    for (const FontGlyph& glyph : glyphs) lineHeight = std::max<int32_t>(lineHeight, glyph.h);
}
