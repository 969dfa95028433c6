#include "draw/text/sprite_font.h"

#include "draw/text/font_table.h"
#include "draw/text/text_layout.h"
#include "gfx/state/matrix.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"
#include "stdlib/text/utf8_text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr int16_t kNoWidth = -999;
constexpr float kSpriteFontUnrotated = 0.001f;

struct Turn {
    explicit Turn(float angle)
        : turned(std::fabs(angle) >= kSpriteFontUnrotated), s(turned ? std::sin(angle * kDegreesToRadians) : 0.0f),
          c(turned ? std::cos(angle * kDegreesToRadians) : 1.0f)
    {
    }
    bool turned;
    float s, c;
};

struct Pen {
    float x, y;
};

// The pen moved by the sprite's origin; a turned line turns the origin with it (both terms
// scaled along the line).
Pen Start(const CSprite& sprite, float x, float y, float xscale, float yscale, const Turn& turn)
{
    const float ox = float(sprite.originX), oy = float(sprite.originY);
    if (!turn.turned) return {x + ox * xscale, y + oy * yscale};
    return {x + ox * turn.c * xscale + oy * turn.s * xscale, y - ox * turn.s * xscale + oy * turn.c * xscale};
}

struct FrameSpan {
    float left, right;
};

FrameSpan SpanOf(const CSprite& sprite, int32_t frame, int32_t proportional)
{
    if (proportional == 1 && frame < sprite.frameCount && frame < sprite.entryCount && sprite.entries[frame] != nullptr) {
        const TexturePageEntry& entry = *sprite.entries[frame];
        return {float(entry.targetX), float(entry.targetX + entry.sourceWidth)};
    }
    return {0.0f, float(sprite.width)};
}

// Glyph records keep their frame in 16 bits, so a font holds the characters of at most this many
// frames.
constexpr int32_t MaxGlyphFrames = 32767;

// The sprite's frames, if it is a bitmap sprite: a skeletal sprite counts 2147483647 frames, and a
// vector sprite's entries are gradient and bitmap pages rather than frames.
int32_t FrameCount(const CSprite* sprite)
{
    if (sprite == nullptr || sprite->kind != SpriteKind_Bitmap) return 0;
    return std::clamp(sprite->frameCount, 0, MaxGlyphFrames);
}

// A glyph record's 16-bit field: a width, shift or offset past its range (a separation of 2^31,
// a sprite of 40,000 rows) is held to the range's ends, never converted out of it.
int16_t GlyphField(float value)
{
    constexpr float lowest = -32768.0f, highest = 32767.0f;
    return int16_t(std::clamp(std::trunc(value), lowest, highest));
}

// The font of a sprite's frames, one character each, for at most the first MaxGlyphFrames
// frames; not valid for a sprite without entries or one that is not a bitmap sprite.
std::unique_ptr<CFontVL> Build(int32_t spriteIndex, const char* characters, int32_t proportional, int32_t separation)
{
    auto font = std::make_unique<CFontVL>();
    const CSprite* sprite = Sprite_GetByIndex(spriteIndex);
    if (FrameCount(sprite) == 0 || sprite->entries == nullptr || sprite->entryCount < 1 || sprite->entries[0] == nullptr) return font;
    font->spriteIndex = spriteIndex;
    if (sprite->name != nullptr) font->name = sprite->name;
    std::vector<uint32_t> text;
    Text_DecodeUtf8(characters == nullptr ? "" : characters, text);
    text.pop_back();
    const bool hasSpace = std::find(text.begin(), text.end(), uint32_t(' ')) != text.end();
    text.resize(std::min(text.size(), size_t(FrameCount(sprite))));
    if (!hasSpace) text.push_back(' ');
    int16_t widest = kNoWidth;
    for (size_t j = 0; j < text.size(); ++j) {
        if (text[j] > 0xFFFF) continue;  // glyph records hold 16-bit characters
        const FrameSpan span = SpanOf(*sprite, int32_t(j), proportional);
        FontGlyph glyph{.character = uint16_t(text[j]), .w = int16_t(j), .h = GlyphField(float(sprite->height)),
            .shift = GlyphField(span.right - span.left + float(separation)), .offset = GlyphField(-span.left), .kerning = {}};
        if (text[j] != ' ') widest = std::max(widest, glyph.shift);
        font->glyphs.push_back(glyph);
    }
    if (!hasSpace) font->glyphs.back().shift = widest;
    std::stable_sort(font->glyphs.begin(), font->glyphs.end(),
        [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
    font->firstChar = font->glyphs.front().character;
    font->lastChar = int32_t(font->firstChar) + font->GlyphCount();
    font->MeasureLineHeight();
    font->valid = true;
    return font;
}

// first, first + 1, ... one per frame, as UTF-8.
std::string Run(int32_t spriteIndex, uint32_t first)
{
    const CSprite* sprite = Sprite_GetByIndex(spriteIndex);
    std::string text;
    for (int32_t i = 0; i < FrameCount(sprite); ++i) {
        char bytes[8] = {};
        char* cursor = bytes;
        UTF8_Encode(&cursor, first + uint32_t(i));
        text.append(bytes, size_t(cursor - bytes));
    }
    return text;
}

bool Replace(int32_t index, std::unique_ptr<CFontVL> font)
{
    if (index < 0 || index >= Font_Count() || !font->valid) return false;
    const std::string name = Font_GetName(index);
    Font_SetSlot(index, font.release(), name.c_str());
    return true;
}

}  // namespace

int32_t Font_AddSprite(int32_t sprite, uint32_t first, int32_t proportional, int32_t separation)
{
    return Font_Append(Build(sprite, Run(sprite, first).c_str(), proportional, separation).release());
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* map, int32_t proportional, int32_t separation)
{
    return Font_Append(Build(sprite, map, proportional, separation).release());
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, uint32_t first, int32_t proportional, int32_t separation)
{
    return Replace(index, Build(sprite, Run(sprite, first).c_str(), proportional, separation));
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, int32_t proportional, int32_t separation)
{
    return Replace(index, Build(sprite, map, proportional, separation));
}

void SpriteFont_DrawLine(const CFontVL& font, float x, float y, const uint32_t* text, float xscale, float yscale,
    float angle, uint32_t colour, float alpha, float charSpacing)
{
    CSprite* sprite = Sprite_GetByIndex(font.spriteIndex);
    if (sprite == nullptr) return;
    const Turn turn(angle);
    const Pen start = Start(*sprite, x, y, xscale, yscale, turn);
    x = start.x;
    y = start.y;
    for (const uint32_t* ch = text; *ch != 0; ++ch) {
        const FontGlyph* glyph = font.GetGlyph(*ch);
        if (glyph == nullptr) continue;
        if (*ch != ' ') {
            sprite->Draw(glyph->w, x + glyph->offset * turn.c * xscale, y - glyph->offset * turn.s * xscale, xscale, yscale,
                angle, colour, alpha);
        }
        x += glyph->shift * turn.c * xscale + charSpacing;
        y -= glyph->shift * turn.s * xscale;
    }
}

void SpriteFont_DrawLineColour(const CFontVL& font, float x, float y, const uint32_t* text, float xscale, float yscale,
    float angle, const uint32_t colours[4], float alpha, float width)
{
    CSprite* sprite = Sprite_GetByIndex(font.spriteIndex);
    if (sprite == nullptr) return;
    const Turn turn(angle);
    if (turn.turned) {
        const Pen start = Start(*sprite, x, y, xscale, yscale, turn);
        x = start.x;
        y = start.y;
    }
    float sum = 0.0f;
    for (const uint32_t* ch = text; *ch != 0; ++ch) {
        const FontGlyph* glyph = font.GetGlyph(*ch);
        if (glyph == nullptr) continue;
        const float advance = glyph->shift * font.scaleX;
        if (*ch != ' ') {
            uint32_t corners[4];
            Font_GradedColours(colours, sum, sum + advance, width, corners);
            sprite->DrawGeneral(glyph->w, 0, 0, float(sprite->width), float(sprite->height),
                x + glyph->offset * turn.c * xscale, y - glyph->offset * turn.s * xscale, xscale, yscale, turn.turned ? angle : 0.0f,
                corners, alpha);
        }
        if (*ch != ' ' || !turn.turned) sum += advance;
        x += glyph->shift * turn.c * xscale;
        y -= glyph->shift * turn.s * xscale;
    }
}
