/*
 * Builds the fallback font on the first request and then returns the same pointer until it is
 * freed. The embedded PNG becomes a texture, one static page entry is set to cover it, and the
 * glyph records are copied into a new font. A failed texture leaves the owner empty, so the next
 * request tries again.
 */
#include "draw/text/builtin_font.h"

#include "core/data_image/game_header.h"
#include "gfx/textures/builtin_font_data.h"
#include "gfx/textures/texture_table.h"

#include <memory>

namespace {

constexpr int32_t kNewRuntimeCharset = 1;
constexpr int32_t kNewRuntimeAntialias = 2;
constexpr int32_t kDebugAntialias = 3;

std::unique_ptr<CFontVL> DefaultFont;
// The one entry covering the built-in font's whole texture.
TexturePageEntry DefaultEntry{};

std::unique_ptr<CFontVL> Make(const BuiltinFontData& data)
{
    const int32_t texture = GR_Texture_CreateFromData(data.width, data.height, data.png, uint32_t(data.pngSize));
    if (texture < 0) return nullptr;
    const int16_t w = int16_t(data.width), h = int16_t(data.height);
    // The source corner is 0, 0, so glyph coordinates on this font are plain texture coordinates.
    DefaultEntry = {0, 0, w, h, 0, 0, w, h, w, h, int16_t(texture)};
    auto font = std::make_unique<CFontVL>();
    font->name = data.name;
    font->size = data.size;
    font->bold = data.bold;
    font->firstChar = data.firstChar;
    font->lastChar = data.lastChar;
    font->texturePageEntry = &DefaultEntry;
    // Kept beside the entry's copy of the id because the destructor frees the texture through this
    // one.
    font->textureId = texture;
    font->textureWidth = data.width;
    font->textureHeight = data.height;
    for (size_t i = 0; i < data.glyphCount; ++i) {
        const BuiltinGlyph& g = data.glyphs[i];
        // Copied in the data's order without sorting, so the data must already ascend by character
        // for the binary search.
        font->glyphs.push_back({g.character, g.x, g.y, g.w, g.h, g.shift, g.offset, {}});
    }
    font->MeasureLineHeight();
    font->valid = true;
    return font;
}

}  // namespace

const CFontVL* Font_DefaultFont()
{
    if (DefaultFont != nullptr) return DefaultFont.get();
    DefaultFont = Make(NewRuntime ? BuiltinFont_NewRuntime : BuiltinFont_Debug);
    if (DefaultFont == nullptr) return nullptr;
    DefaultFont->charset = NewRuntime ? kNewRuntimeCharset : 0;
    DefaultFont->antialias = NewRuntime ? kNewRuntimeAntialias : kDebugAntialias;
    return DefaultFont.get();
}

void Font_FreeDefaultFont() { DefaultFont.reset(); }
