/*
 * Carries script calls to the text code: the drawing, measuring and state functions unpack their
 * arguments and forward them to the GR_Text functions, while the font functions look a font up and
 * return numbers, arrays or structs made from it. No state is held here. One table ties script
 * names to functions, and Text_RegisterBuiltins walks it. The direct entries at the end reach the
 * same setters as the script functions, so both routes apply the same checks.
 */
#include "draw/text/text_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/objects/struct_value.h"
#include "core/values/value_copy.h"
#include "stdlib/text/utf8_text.h"
#include "gfx/state/builtin_values.h"
#include "draw/text/font_table.h"
#include "draw/text/text_draw.h"
#include "gfx/textures/texture_table.h"

#include <vector>

namespace {

using TextArgs = const RValue*;

// These three convert the argument at index i and check no argument count, so the count in
// TextEntries has to cover the highest index a function reads.
float F(TextArgs a, int32_t i) { return ArgFloat(a, i); }
int32_t I(TextArgs a, int32_t i) { return ArgInt32(a, i); }
const char* S(TextArgs a, int32_t i) { return ArgString(a, i); }

// The setters leave their result slot as it came; the getters write theirs as a real.
void F_DrawSetFont(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Text_SetFont(I(a, 0)); }
void F_DrawGetFont(RValue& r, KWObjectBase*, KWObjectBase*, int, RValue*) { BuiltinResult_Real(r, GR_Text_GetFont()); }
void F_DrawSetHalign(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Text_SetHalign(I(a, 0)); }
void F_DrawGetHalign(RValue& r, KWObjectBase*, KWObjectBase*, int, RValue*) { BuiltinResult_Real(r, GR_Text_GetHalign()); }
void F_DrawSetValign(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Text_SetValign(I(a, 0)); }
void F_DrawGetValign(RValue& r, KWObjectBase*, KWObjectBase*, int, RValue*) { BuiltinResult_Real(r, GR_Text_GetValign()); }

// The two -1 stand for separation and width: a negative separation becomes the font's line height,
// and a negative width splits at line breaks alone.
void F_DrawText(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a) { GR_Text_Draw(F(a, 0), F(a, 1), S(a, 2), -1, -1); }
void F_DrawTextExt(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    GR_Text_Draw(F(a, 0), F(a, 1), S(a, 2), I(a, 3), I(a, 4));
}
void F_DrawTextColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    // Four corner colours, then the alpha, which here comes from the script and not from the draw
    // state.
    GR_Text_DrawColor(F(a, 0), F(a, 1), S(a, 2), -1, -1, I(a, 3), I(a, 4), I(a, 5), I(a, 6), F(a, 7));
}
void F_DrawTextExtColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    // Separation and width sit at 3 and 4, which moves the colours and alpha up by two against the
    // form without them.
    GR_Text_DrawColor(F(a, 0), F(a, 1), S(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7), I(a, 8), F(a, 9));
}
void F_DrawTextTransformed(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    // Arguments 3 to 5 are the x scale, the y scale and the angle in degrees.
    GR_Text_DrawTransformed(F(a, 0), F(a, 1), S(a, 2), -1, -1, F(a, 3), F(a, 4), F(a, 5));
}
void F_DrawTextExtTransformed(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    GR_Text_DrawTransformed(F(a, 0), F(a, 1), S(a, 2), I(a, 3), I(a, 4), F(a, 5), F(a, 6), F(a, 7));
}
void F_DrawTextTransformedColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    GR_Text_DrawTransformedColor(F(a, 0), F(a, 1), S(a, 2), -1, -1, F(a, 3), F(a, 4), F(a, 5), I(a, 6), I(a, 7), I(a, 8),
        I(a, 9), F(a, 10));
}
void F_DrawTextExtTransformedColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    // The longest list of all: the last index read is 12, hence the 13 in the table.
    GR_Text_DrawTransformedColor(F(a, 0), F(a, 1), S(a, 2), I(a, 3), I(a, 4), F(a, 5), F(a, 6), F(a, 7), I(a, 8), I(a, 9),
        I(a, 10), I(a, 11), F(a, 12));
}

// With a width of -1 GR_Text_Width measures the UTF-8 directly and builds no list of lines.
void F_StringWidth(RValue& r, KWObjectBase*, KWObjectBase*, int, RValue* a) { BuiltinResult_Real(r, GR_Text_Width(S(a, 0), -1, -1)); }
void F_StringHeight(RValue& r, KWObjectBase*, KWObjectBase*, int, RValue* a) { BuiltinResult_Real(r, GR_Text_Height(S(a, 0), -1, -1)); }
void F_StringWidthExt(RValue& r, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    BuiltinResult_Real(r, GR_Text_Width(S(a, 0), I(a, 1), I(a, 2)));
}
void F_StringHeightExt(RValue& r, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    BuiltinResult_Real(r, GR_Text_Height(S(a, 0), I(a, 1), I(a, 2)));
}

// Only fonts rendered from font files at run time have a signed-distance-field form.
void F_FontEnableSdf(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    CFontVL* font = Font_Get(I(a, 0));
    if (font == nullptr) {
        ScriptError("font_enable_sdf() - font not found");
        return;
    }
    if (!font->IsFreeType()) {
        ScriptError("font_enable_sdf() - SDF rendering can only be enabled for freetype fonts");
        return;
    }
    font->EnableSdf(ArgBool(a, 1));
}

void F_FontGetSdfEnabled(RValue& r, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    const CFontVL* font = Font_Get(I(a, 0));
    if (font == nullptr) {
        ScriptError("font_get_sdf_enabled() - font not found");
        return;
    }
    BuiltinResult_Real(r, font->SdfEnabled() ? 1.0 : 0.0);
}

// Where the font's glyph coordinates start: its texture-page entry's source corner, or the origin.
void EntryOrigin(const CFontVL& font, double& x, double& y)
{
    // The offsets are added to glyph positions by the callers: a glyph at x 5 in an entry whose
    // source corner is at 100 is reported at 105, its place on the whole texture.
    x = font.texturePageEntry != nullptr ? font.texturePageEntry->sourceX : 0;
    y = font.texturePageEntry != nullptr ? font.texturePageEntry->sourceY : 0;
}

// Adds `value` under `name` and gives up the caller's reference.
void AddOwned(RValue* object, const char* name, RValue& value)
{
    Struct_AddValue(object, name, &value);
    RValueFree(&value);
}

// Returns a struct that the caller owns and has to free, as AddOwned does once it has added it.
RValue GlyphInfo(const CFontVL& font, const FontGlyph& glyph)
{
    RValue out;
    Struct_Create(&out);
    // A sprite font's glyph record keeps its frame number in w, so "char" is the frame here and
    // not the character, and none of the other members are added.
    if (font.spriteIndex >= 0) {
        Struct_AddInt64(&out, "char", glyph.w);
        return out;
    }
    double ex = 0, ey = 0;
    EntryOrigin(font, ex, ey);
    Struct_AddInt64(&out, "char", glyph.character);
    Struct_AddReal(&out, "x", glyph.x + ex);
    Struct_AddReal(&out, "y", glyph.y + ey);
    Struct_AddInt64(&out, "w", glyph.w);
    Struct_AddInt64(&out, "h", glyph.h);
    Struct_AddInt64(&out, "shift", glyph.shift);
    Struct_AddInt64(&out, "offset", glyph.offset);
    // The pairs are flattened into one array, other character first and amount second: (65, -1)
    // and (86, -2) give [65, -1, 86, -2]. A glyph without kerning gets no "kerning" member at all,
    // so scripts have to test for it.
    if (!glyph.kerning.empty()) {
        std::vector<double> pairs;
        for (const FontKerning& pair : glyph.kerning) pairs.insert(pairs.end(), {double(pair.other), double(pair.amount)});
        RValue kerning{};
        BuiltinResult_RealArray(kerning, pairs.data(), int32_t(pairs.size()));
        AddOwned(&out, "kerning", kerning);
    }
    return out;
}

void F_FontGetInfo(RValue& r, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    const CFontVL* font = Font_Get(I(a, 0));
    // An unknown font is no error here; the result simply stays as it came.
    if (font == nullptr) return;
    // Whatever the slot held is released before Struct_Create writes over it, or its reference
    // would be lost.
    RValueRelease(&r);
    Struct_Create(&r);
    Struct_AddInt64(&r, "ascenderOffset", font->ascenderOffset);
    Struct_AddInt64(&r, "ascender", font->ascender);
    Struct_AddReal(&r, "size", font->size);
    Struct_AddInt64(&r, "spriteIndex", font->spriteIndex);
    Struct_AddInt64(&r, "texture", font->TextureRef().textureId);
    Struct_AddText(&r, "name", font->name.c_str());
    Struct_AddBool(&r, "bold", font->bold);
    Struct_AddBool(&r, "italic", font->italic);
    RValue glyphs;
    Struct_Create(&glyphs);
    for (const FontGlyph& glyph : font->glyphs) {
        // The character has 16 bits and so takes at most three bytes of UTF-8; the zeroed buffer
        // supplies the terminator that the member name needs. Character 233 gives a name of two
        // bytes.
        char name[8] = {};
        char* cursor = name;
        UTF8_Encode(&cursor, glyph.character);
        RValue info = GlyphInfo(*font, glyph);
        AddOwned(&glyphs, name, info);
    }
    // Added only after the loop has filled it, because AddOwned gives up the local reference.
    AddOwned(&r, "glyphs", glyphs);
}

void F_FontGetTexture(RValue& r, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    const CFontVL* font = Font_Get(I(a, 0));
    if (font == nullptr) {
        ScriptError("trying to get texture from non-existing font");
        return;
    }
    // The old value is let go first, since the assignment overwrites the slot without releasing
    // it.
    RValueRelease(&r);
    r = TextureReference_ToValue(font->TextureRef());
}

void F_FontGetUvs(RValue& r, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    const CFontVL* font = Font_Get(I(a, 0));
    if (font == nullptr) {
        ScriptError("trying to get texture from non-existing font");
        return;
    }
    // The whole texture is the answer when the font has no texture-page entry or the texture has
    // no native object to take a size from.
    double uvs[4] = {0, 0, 1, 1};
    const TexturePageEntry* entry = font->texturePageEntry;
    const TextureEntry* texture = entry == nullptr ? nullptr : GR_Texture_GetEntry(entry->textureId);
    if (texture != nullptr && texture->native != nullptr) {
        // These are the size of one texel in texture coordinates, so pixels are multiplied and not
        // divided: with a texelWidth of 1/1024, an entry at 256 that is 512 wide spans 0.25 to
        // 0.75.
        const double tw = texture->texelWidth, th = texture->texelHeight;
        uvs[0] = entry->sourceX * tw;
        uvs[1] = entry->sourceY * th;
        uvs[2] = (entry->sourceX + entry->targetWidth) * tw;
        uvs[3] = (entry->sourceY + entry->targetHeight) * th;
    }
    BuiltinResult_RealArray(r, uvs, 4);
}

void F_FontCacheGlyph(RValue& r, KWObjectBase*, KWObjectBase*, int, RValue* a)
{
    const CFontVL* font = Font_Get(I(a, 0));
    if (font == nullptr) {
        ScriptError("trying to get texture from non-existing font");
        return;
    }
    const FontGlyph* glyph = font->GetGlyph(uint32_t(I(a, 1)));
    // The result is released only once both font and glyph are found, so a character the font
    // lacks leaves it untouched.
    if (glyph == nullptr) return;
    double ex = 0, ey = 0;
    EntryOrigin(*font, ex, ey);
    RValueRelease(&r);
    Struct_Create(&r);
    Struct_AddReal(&r, "x", glyph->x + ex);
    Struct_AddReal(&r, "y", glyph->y + ey);
}

// One script name, its function, and the argument count handed to Builtin_Register. The count must
// be at least one more than the highest index the function reads.
struct TextEntry {
    const char* name;
    BuiltinFn function;
    int arguments;
};

// The "colour" and "color" spellings share one function, so a change to an argument list has to be
// made in both rows.
constexpr TextEntry TextEntries[] = {
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_get_font", F_DrawGetFont, 0},
    {"draw_set_halign", F_DrawSetHalign, 1},
    {"draw_get_halign", F_DrawGetHalign, 0},
    {"draw_set_valign", F_DrawSetValign, 1},
    {"draw_get_valign", F_DrawGetValign, 0},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"font_get_info", F_FontGetInfo, 1},
    {"font_get_texture", F_FontGetTexture, 1},
    {"font_get_uvs", F_FontGetUvs, 2},
    {"font_cache_glyph", F_FontCacheGlyph, 2},
    {"font_enable_sdf", F_FontEnableSdf, 2},
    {"font_get_sdf_enabled", F_FontGetSdfEnabled, 1},
};

}  // namespace

void Text_RegisterBuiltins()
{
    // The names are string literals and the table is constant, so the pointers passed on stay
    // valid for the whole run.
    for (const TextEntry& entry : TextEntries) Builtin_Register(entry.name, entry.function, entry.arguments);
}

// Goes through the same check as draw_set_font: an index that names no font is stored as -1.
void DrawSetFontDirect(int32_t index) { GR_Text_SetFont(index); }

// Values other than 1 and 2 become 0, here and for the vertical alignment below.
void DrawSetHalignDirect(int32_t value) { GR_Text_SetHalign(value); }

void DrawSetValignDirect(int32_t value) { GR_Text_SetValign(value); }
