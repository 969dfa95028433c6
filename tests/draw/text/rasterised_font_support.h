// A font the builder's rasteriser makes from DejaVu Sans, on a texture of its own with an entry
// covering it, for tests that draw real text on OpenGL. Keep the object alive while the font is.
#pragma once

#include "draw/text/font.h"
#include "gfx/textures/texture_table.h"

#include "datafile/font_rasteriser.h"

class RasterisedTestFont {
public:
    // A new font, ready for Font_Append.
    CFontVL* Make(float size = 12)
    {
        made_ = datafile::RasteriseFont({.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", .size = size,
            .firstChar = 32, .lastChar = 126});
        const std::vector<uint8_t>& png = made_.page.data;
        const int32_t texture = GR_Texture_CreateFromData(made_.page.width, made_.page.height, png.data(), uint32_t(png.size()));
        const int16_t w = int16_t(made_.page.width), h = int16_t(made_.page.height);
        entry_ = {0, 0, w, h, 0, 0, w, h, w, h, int16_t(texture)};
        auto* font = new CFontVL();
        font->texturePageEntry = &entry_;
        for (const datafile::Glyph& g : made_.font.glyphs) font->glyphs.push_back({g.character, g.x, g.y, g.w, g.h, g.shift, g.offset, {}});
        font->MeasureLineHeight();
        font->valid = true;
        return font;
    }

    const datafile::Glyph& GlyphOf(char c) const { return made_.font.glyphs[size_t(c - 32)]; }

private:
    datafile::RasterisedFont made_;
    TexturePageEntry entry_{};
};
