// The font builtins: scripts add fonts from font files and from the frames of sprites, replace and
// delete them, and read a font's properties. A getter on a missing font answers its default and
// reports nothing.
#include "core/builtins/builtin_arguments.h"
#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "draw/text/font_table.h"
#include "draw/text/freetype_font.h"
#include "draw/text/sprite_font.h"
#include "shell/asset_builtins/resource_builtins.h"
#include "sprites/table/sprite_table.h"

namespace {

// Reads the first argument, whichever builtin calls it. The result can be null, and each caller
// has to test it.
const CFontVL* ArgFont(const RValue* args) { return Font_Get(ArgInt32(args, 0)); }

void F_FontExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(Font_IndexValid(ArgInt32(args, 0)) ? 1 : 0);
}

void F_FontGetName(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetString(&result, Font_GetName(ArgInt32(args, 0)));
}

void F_FontGetFontName(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CFontVL* font = ArgFont(args);
    // Takes the name stored in the font itself, while font_get_name asks the font table by index.
    // A missing font gives an empty string here.
    RValueSetString(&result, font != nullptr ? font->name.c_str() : "");
}

// One body serves all the numeric properties: the reader and the default are template arguments,
// so each table row gets a plain function of the common signature. For a missing font,
// F_FontGet<Size, 0> answers 0 and F_FontGet<First, -1> answers -1, where 0 could be taken for a
// character code.
template <double (*Get)(const CFontVL&), int missing>
void F_FontGet(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CFontVL* font = ArgFont(args);
    result = RValue_Real(font != nullptr ? Get(*font) : missing);
}

// These readers return double so that fields of different types fit the one function type the
// template accepts.
double Size(const CFontVL& font) { return font.size; }
double Bold(const CFontVL& font) { return font.bold ? 1 : 0; }
double Italic(const CFontVL& font) { return font.italic ? 1 : 0; }
double First(const CFontVL& font) { return font.firstChar; }
double Last(const CFontVL& font) { return font.lastChar; }

// Writes the shared flag that font_add_get_enable_aa reads back. The result value is left as the
// caller prepared it.
void F_FontAddEnableAa(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { FontAddAntialias = ArgBool(args, 0); }

void F_FontAddGetEnableAa(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(FontAddAntialias ? 1 : 0);
}

void F_FontAdd(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Reading the arguments into locals fixes the order in which they are converted; written
    // inside the call, that order would be unspecified in C++.
    const char* name = ArgString(args, 0);
    const float size = ArgFloat(args, 1);
    const bool bold = ArgBool(args, 2);
    const bool italic = ArgBool(args, 3);
    const int32_t first = ArgInt32(args, 4);
    const int32_t last = ArgInt32(args, 5);
    result = RValue_Real(Font_AddFromFile(name, size, bold, italic, first, last));
}

// A sprite that is not a bitmap sprite builds no font (-1), as one without frames.
template <bool withMap>
void F_FontAddSprite(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(-1);
    // Positions 0, 2 and 3 mean the same in both forms. Position 1 is left for the branch below,
    // because its type depends on withMap.
    const int32_t sprite = ArgInt32(args, 0);
    const int32_t proportional = ArgInt32(args, 2);
    const int32_t separation = ArgInt32(args, 3);
    if (!Sprite_IndexValid(sprite)) return ScriptError("Trying to create font from non-existing sprite.");
    // Only the chosen side is evaluated, so the second argument is read as a string in the _ext
    // form and as an unsigned number otherwise, and is not converted to the wrong type.
    const int32_t font = withMap ? Font_AddSpriteExt(sprite, ArgString(args, 1), proportional, separation)
                                 : Font_AddSprite(sprite, uint32_t(ArgInt32(args, 1)), proportional, separation);
    result = RValue_Real(font);
}

// A missing font is reported and the replacement goes on: a deleted font's slot takes the new font.
template <bool withMap>
void F_FontReplaceSprite(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(0);
    const int32_t font = ArgInt32(args, 0);
    const int32_t sprite = ArgInt32(args, 1);
    const int32_t proportional = ArgInt32(args, 3);
    const int32_t separation = ArgInt32(args, 4);
    // Does not return, unlike the sprite check after it, so one call can report both problems. The
    // answer then depends on the replacement, and 1 is possible even after this message.
    if (!Font_IndexValid(font)) ScriptError("Trying to replace non-existing font.");
    if (!Sprite_IndexValid(sprite)) return ScriptError("Trying to replace font from non-existing sprite.");
    // Position 2 is the one whose type depends on withMap; it sits one place later than in
    // font_add_sprite because the font index comes first.
    const bool replaced = withMap ? Font_ReplaceSpriteExt(font, sprite, ArgString(args, 2), proportional, separation)
                                  : Font_ReplaceSprite(font, sprite, uint32_t(ArgInt32(args, 2)), proportional, separation);
    result = RValue_Real(replaced ? 1 : 0);
}

void F_FontDelete(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(0);
    // Font_Delete's own answer decides, so no separate index test is made. The 0 set above stays
    // in place on failure.
    if (!Font_Delete(ArgInt32(args, 0))) return ScriptError("Trying to delete non-existing font.");
    result = RValue_Real(1);
}

// The handlers here do not look at argc, so the number in each row must cover the highest argument
// they read: font_replace_sprite reads positions 0 to 4 and is listed with 5.
constexpr ResourceBuiltin FontRows[] = {
    {"font_exists", F_FontExists, 1, false},
    {"font_get_name", F_FontGetName, 1, false},
    {"font_get_fontname", F_FontGetFontName, 1, false},
    {"font_get_size", F_FontGet<Size, 0>, 1, false},
    {"font_get_bold", F_FontGet<Bold, 0>, 1, false},
    {"font_get_italic", F_FontGet<Italic, 0>, 1, false},
    {"font_get_first", F_FontGet<First, -1>, 1, false},
    {"font_get_last", F_FontGet<Last, -1>, 1, false},
    {"font_add_enable_aa", F_FontAddEnableAa, 1, false},
    {"font_add_get_enable_aa", F_FontAddGetEnableAa, 0, false},
    {"font_add", F_FontAdd, 6, false},
    {"font_add_sprite", F_FontAddSprite<false>, 4, false},
    {"font_add_sprite_ext", F_FontAddSprite<true>, 4, false},
    {"font_replace_sprite", F_FontReplaceSprite<false>, 5, false},
    {"font_replace_sprite_ext", F_FontReplaceSprite<true>, 5, false},
    {"font_delete", F_FontDelete, 1, false},
};

}  // namespace

const ResourceRows FontBuiltins = FontRows;
