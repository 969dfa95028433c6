// Drawing one line of a font: the pen arithmetic, kerning and the glyph quads of texture-page
// fonts and of fonts drawn from their own texture. Quads reach one texel beyond each glyph image,
// and the font's padding more, so the packers leave transparent gaps around every glyph.
#include "draw/text/font.h"

#include "draw/text/glyph_cache.h"
#include "draw/text/sdf_shader.h"
#include "draw/text/sprite_font.h"
#include "gfx/device/colour_conversion.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/matrix.h"
#include "gfx/textures/texture_table.h"

#include <algorithm>
#include <cmath>

namespace {

// In degrees, compared before the angle is converted to radians.
constexpr float kUnrotated = 0.001f;

// The device texture of a font and where its glyph coordinates start on it.
struct FontTexture {
    // `ex` and `ey` are the page entry's source corner and stay 0 for a font with its own texture.
    // `tw` and `th` turn texels into texture coordinates by multiplication.
    D3DTexture* native = nullptr;
    float ex = 0.0f;
    float ey = 0.0f;
    float tw = 0.0f;
    float th = 0.0f;
    bool page = false;
};

bool Resolve(const CFontVL& font, FontTexture& out)
{
    // The page entry's id wins over the font's own, so the built-in font, which has both, is drawn
    // as a page font.
    const int32_t id = font.texturePageEntry != nullptr ? font.texturePageEntry->textureId : font.textureId;
    if (id < 0) return false;
    TextureEntry* entry = GR_Texture_Get(id, false, false, false, true);
    if (entry == nullptr || entry->native == nullptr) return false;
    out.native = entry->native;
    out.tw = entry->texelWidth;
    out.th = entry->texelHeight;
    if (font.texturePageEntry != nullptr) {
        out.page = true;
        out.ex = font.texturePageEntry->sourceX;
        out.ey = font.texturePageEntry->sourceY;
    }
    return true;
}

struct UV {
    float uL, vT, uR, vB;
};

UV GlyphUV(const FontTexture& texture, const FontGlyph& glyph, float pad)
{
    // With ex 100, x 10, w 8 and pad 0.5 the coordinates run from texel 108.5 to 119.5: the 8 of
    // the image, one more on each side and the padding. Without a page they would run from 9 to
    // 19, with no padding.
    if (texture.page) {
        return {(texture.ex + glyph.x - 1 - pad) * texture.tw, (texture.ey + glyph.y - 1 - pad) * texture.th,
            (texture.ex + glyph.x - 1 + glyph.w + 2 + pad) * texture.tw,
            (texture.ey + glyph.y - 1 + glyph.h + 2 + pad) * texture.th};
    }
    return {(glyph.x - 1) * texture.tw, (glyph.y - 1) * texture.th, (glyph.x + glyph.w + 1) * texture.tw,
        (glyph.y + glyph.h + 1) * texture.th};
}

// Corners are x, y pairs in the same order as the colours: top-left, top-right, bottom-right,
// bottom-left. Both arrays must keep that order, or the shades land on the wrong corners.
void EmitGlyph(const FontTexture& texture, const FontGlyph& glyph, float pad, const float corners[8],
    const uint32_t colours[4])
{
    const UV uv = GlyphUV(texture, glyph, pad);
    GR_Texture_EmitQuad(texture.native, corners, uv.uL, uv.vT, uv.uR, uv.vB, colours);
}

// The kerning of `glyph` after `previous`, unscaled; 0 without a pair.
float Kerning(const FontGlyph* previous, const FontGlyph& glyph)
{
    if (previous == nullptr || glyph.kerning.empty()) return 0.0f;
    // The pair is sought by the character of the glyph that was drawn, so after a fallback it is
    // the pair for U+25AF, not for the character in the text.
    const FontKerning* pair = CFontVL::FindKerning(previous->character, glyph);
    return pair == nullptr ? 0.0f : float(pair->amount);
}

// Each character of the line that has a glyph, with its kerning against the glyph just before it
// (none after a character without a glyph).
template <typename Visit>
void ForEachGlyph(const CFontVL& font, const uint32_t* text, Visit visit)
{
    const FontGlyph* previous = nullptr;
    for (const uint32_t* ch = text; *ch != 0; ++ch) {
        const FontGlyph* glyph = font.GetGlyph(*ch);
        if (glyph != nullptr) visit(*glyph, Kerning(previous, *glyph));
        // Also assigned when null, which is what breaks the kerning across a character without a
        // glyph.
        previous = glyph;
    }
}

// Distance-field glyphs are drawn through the game's distance-field shader.
class SdfScope {
public:
    // The mode is read once and kept, so the begin and the end always match.
    explicit SdfScope(const CFontVL& font) : on_(font.SdfEnabled())
    {
        if (on_) Font_BeginSdf();
    }
    ~SdfScope()
    {
        if (on_) Font_EndSdf();
    }
    SdfScope(const SdfScope&) = delete;
    SdfScope& operator=(const SdfScope&) = delete;

private:
    bool on_;
};

// The glyphs a line rendered into a font's cache reach the texture together, before any draw
// reads them.
void UploadNewGlyphs(const CFontVL& font)
{
    if (font.IsFreeType()) font.glyphCache->Upload();
}

// The unrotated quad at the pen: the image's top line lies one pixel above y.
void AxisQuad(float x, float y, const FontGlyph& glyph, float sx, float sy, float pad, float corners[8])
{
    // The one-texel border is scaled in the width but not in the left step. With x 100, offset 2,
    // scale 2, w 8 and pad 0.5, left is 100 + 4 - 1 - 0.5 = 102.5 and right is 103 + 20 + 0.5 =
    // 123.5.
    const float left = x + glyph.offset * sx - 1 - pad;
    const float right = x + glyph.offset * sx - 1 + (glyph.w + 2) * sx + pad;
    const float top = y - 1 - pad;
    const float bottom = y - 1 + (glyph.h + 2) * sy + pad;
    const float quad[8] = {left, top, right, top, right, bottom, left, bottom};
    std::copy(quad, quad + 8, corners);
}

// Draws the glyph's image with one texel more on each side, so x and y must already be moved back
// for that border. The angle is in radians; the transformed caller converts it first.
void DrawPart(const CFontVL& font, const FontGlyph& glyph, float x, float y, float xscale, float yscale, float angle,
    const uint32_t colours[4], float alpha)
{
    if (font.texturePageEntry != nullptr) {
        GR_TPE_DrawGeneral(font.texturePageEntry, glyph.x - 1, glyph.y - 1, glyph.w + 2, glyph.h + 2, x, y, xscale,
            yscale, angle, colours, alpha);
    } else {
        GR_Texture_DrawGeneral(font.textureId, glyph.x - 1, glyph.y - 1, glyph.w + 2, glyph.h + 2, x, y, 1.0f, 1.0f,
            angle, colours, alpha);
    }
}

// The unrotated line at the pen, with extra pen movement after each character and each space.
void DrawLine(const CFontVL& font, float x, float y, const uint32_t* text, uint32_t colour, float alpha,
    float charSpacing, float spaceExtra)
{
    FontTexture texture;
    if (!Resolve(font, texture)) return;
    // Opened only once the texture is resolved, so a line that cannot be drawn never switches
    // shaders. It closes on return, after the upload at the end.
    const SdfScope sdf(font);
    uint32_t colours[4];
    GR_Draw_QuadColours(colour, alpha, colours);
    const FontGlyph* previous = nullptr;
    for (const uint32_t* c = text; *c != 0; ++c) {
        const FontGlyph* glyph = font.GetGlyph(*c);
        if (glyph != nullptr) {
            // Kerning moves the pen before the quad and the advance after it. With scale 2,
            // kerning -1, shift 8 and charSpacing 1 the pen moves -2, then 16, then 1, 15 in all.
            x += Kerning(previous, *glyph) * font.scaleX;
            float corners[8];
            AxisQuad(x, y, *glyph, font.scaleX, font.scaleY, font.quadPadding, corners);
            EmitGlyph(texture, *glyph, font.quadPadding, corners, colours);
            x += float(glyph->shift) * font.scaleX;
        }
        previous = glyph;
        // Added unscaled, and also after a character that has no glyph.
        x += charSpacing;
        if (*c == ' ') x += spaceExtra;
    }
    UploadNewGlyphs(font);
}

}  // namespace

float Font_GradedWidth(const CFontVL& font, const uint32_t* text)
{
    float width = 0.0f;
    // Truncated after every character: two advances of 7 at scale 1.5 give 10, then 20.5, kept as
    // 20, where the plain sum is 21.
    for (const uint32_t* c = text; *c != 0; ++c) width = std::trunc(width + float(font.GlyphAdvance(*c)) * font.scaleX);
    return width;
}

void Font_GradedColours(const uint32_t colours[4], float s0, float s1, float width, uint32_t out[4])
{
    const float f0 = width == 0.0f ? 0.0f : s0 / width;
    const float f1 = width == 0.0f ? 0.0f : s1 / width;
    out[0] = Colour_Merge(colours[0], colours[1], f0);
    out[1] = Colour_Merge(colours[0], colours[1], f1);
    // The bottom edge runs from colours[3] on the left to colours[2] on the right, hence the
    // swapped indices.
    out[2] = Colour_Merge(colours[3], colours[2], f1);
    out[3] = Colour_Merge(colours[3], colours[2], f0);
}

void CFontVL::DrawString(float x, float y, const uint32_t* text, uint32_t colour, float alpha) const
{
    // Sprite fonts keep a frame index in w, so their glyphs must not reach the quad code below,
    // which takes w as a width.
    if (spriteIndex >= 0) {
        return SpriteFont_DrawLine(*this, x, y - float(ascenderOffset) * scaleY, text, scaleX, scaleY, 0.0f, colour, alpha, 0.0f);
    }
    DrawLine(*this, x, y - float(ascenderOffset) * scaleY, text, colour, alpha, 0.0f, 0.0f);
}

void CFontVL::DrawStringExt(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float charSpacing,
    float spaceExtra) const
{
    if (spriteIndex >= 0) {
        return SpriteFont_DrawLine(*this, x, y - float(ascenderOffset) * scaleY, text, scaleX, scaleY, 0.0f, colour, alpha, charSpacing);
    }
    // With line height 20, ascender 16, ascender offset 2 and scale 1.5 the line moves down by 3,
    // where DrawString would move it up by 3.
    DrawLine(*this, x, y + float(lineHeight - ascender - ascenderOffset) * scaleY, text, colour, alpha, charSpacing,
        spaceExtra);
}

void CFontVL::DrawStringTransformed(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
    uint32_t colour, float alpha) const
{
    if (spriteIndex >= 0) return SpriteFont_DrawLine(*this, x, y, text, xscale, yscale, angle, colour, alpha, 0.0f);
    FontTexture texture;
    if (!Resolve(*this, texture)) return;
    const SdfScope sdf(*this);
    uint32_t colours[4];
    GR_Draw_QuadColours(colour, alpha, colours);
    const float pad = quadPadding;
    const bool turned = std::fabs(angle) >= kUnrotated;
    const float theta = angle * kDegreesToRadians;
    // Exact 0 and 1 keep an unturned line level, with no rounding from sin and cos.
    const float s = turned ? std::sin(theta) : 0.0f;
    const float c = turned ? std::cos(theta) : 1.0f;
    // The ascender offset is taken at right angles to the line: at 90 degrees the text runs up the
    // screen and the offset moves it left only.
    x -= s * yscale * float(ascenderOffset);
    y -= c * yscale * float(ascenderOffset);
    ForEachGlyph(*this, text, [&](const FontGlyph& glyph, float k) {
        // Pen steps follow the baseline; y is reduced because it grows downward while the angle
        // turns counter-clockwise.
        x += k * c * xscale;
        y -= k * s * xscale;
        float corners[8];
        if (!turned) {
            // Here the border is scaled on both sides, unlike in AxisQuad: x 100, offset 2, scale
            // 2, w 8 and pad 0.5 span 101.5 to 122.5.
            const float left = x + (glyph.offset - 1) * xscale - pad;
            const float right = x + (glyph.offset - 1) * xscale + (glyph.w + 2) * xscale + pad;
            const float top = y - yscale - pad;
            const float bottom = y - yscale + (glyph.h + 2) * yscale + pad;
            const float quad[8] = {left, top, right, top, right, bottom, left, bottom};
            std::copy(quad, quad + 8, corners);
        } else {
            const float x0 = x + glyph.offset * c * xscale - 1;
            const float y0 = y - glyph.offset * s * xscale + 1;
            // The quad is built from two edges, `across` along (c, -s) and `down` along (s, c). At
            // 90 degrees with w 8, h 10 and scales of 1, the top-right corner lies 10 above the
            // top-left one and the bottom-left corner 12 to its right.
            const float across = (glyph.w + 2) * xscale;
            const float down = (glyph.h + 2) * yscale;
            const float trX = x0 + across * c;
            const float trY = y0 - across * s;
            // The padding is not turned with the glyph: the two top corners move by -pad on both
            // screen axes, the two bottom ones by +pad.
            const float quad[8] = {x0 - pad, y0 - pad, trX - pad, trY - pad, trX + down * s + pad, trY + down * c + pad,
                x0 + down * s + pad, y0 + down * c + pad};
            std::copy(quad, quad + 8, corners);
        }
        EmitGlyph(texture, glyph, pad, corners, colours);
        x += float(glyph.shift) * c * xscale;
        y -= float(glyph.shift) * s * xscale;
    });
    UploadNewGlyphs(*this);
}

void CFontVL::DrawStringColour(float x, float y, const uint32_t* text, const uint32_t colours[4], float alpha) const
{
    // The whole width is needed before the first glyph, as each corner's shade is a fraction of
    // it.
    const float width = Font_GradedWidth(*this, text);
    if (spriteIndex >= 0) return SpriteFont_DrawLineColour(*this, x, y, text, scaleX, scaleY, 0.0f, colours, alpha, width);
    const SdfScope sdf(*this);
    y -= float(ascenderOffset) * scaleY;
    float sum = 0.0f;
    ForEachGlyph(*this, text, [&](const FontGlyph& glyph, float kerning) {
        // Kerning moves the pen but not `sum`, in keeping with the width, which leaves kerning out
        // too.
        x += kerning * scaleX;
        const float advance = float(glyph.shift) * scaleX;
        uint32_t corners[4];
        Font_GradedColours(colours, sum, sum + advance, width, corners);
        DrawPart(*this, glyph, x + glyph.offset - 1, y - 1, scaleX, scaleY, 0.0f, corners, alpha);
        x += advance;
        sum += advance;
    });
    UploadNewGlyphs(*this);
}

void CFontVL::DrawStringTransformedColour(float x, float y, const uint32_t* text, float xscale, float yscale,
    float angle, const uint32_t colours[4], float alpha) const
{
    const float width = Font_GradedWidth(*this, text);
    if (spriteIndex >= 0) return SpriteFont_DrawLineColour(*this, x, y, text, xscale, yscale, angle, colours, alpha, width);
    const SdfScope sdf(*this);
    const float theta = angle * kDegreesToRadians;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    y -= c * yscale * float(ascenderOffset);
    x -= s * yscale * float(ascenderOffset);
    float sum = 0.0f;
    ForEachGlyph(*this, text, [&](const FontGlyph& glyph, float k) {
        x += k * c * xscale;
        y -= k * s * xscale;
        // The shades use the font's own scale because the width was measured with it. Using xscale
        // here would stretch the gradient against that width; the pen below does use xscale.
        const float advance = float(glyph.shift) * scaleX;
        uint32_t corners[4];
        Font_GradedColours(colours, sum, sum + advance, width, corners);
        // Steps back over the border, along the baseline and across it: at angle 0 this is x +
        // (offset - 1) * xscale and y - xscale.
        DrawPart(*this, glyph, x + (glyph.offset - 1) * c * xscale - s * xscale,
            y - c * xscale - (glyph.offset - 1) * s * xscale, xscale, yscale, theta, corners, alpha);
        x += float(glyph.shift) * c * xscale;
        y -= float(glyph.shift) * s * xscale;
        sum += advance;
    });
    // Comes after the loop because the lookups for the width and for the quads may both have
    // rendered glyphs into the cache.
    UploadNewGlyphs(*this);
}
