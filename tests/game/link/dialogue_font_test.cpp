// Font 0 as the runner loads it from the real data file: a dialogue line measures FreeType's
// advances at 14 px, and a kerning pair is found in its own order only ("To" is kerned by -1 px at
// this size, "oT" is not), since text is drawn with the pair of a glyph for the one before it.
#include "game/game_run.h"

#include "core/builtins/builtin_function_table.h"
#include "core/objects/global_object.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "draw/text/font_table.h"
#include "draw/text/text_builtins.h"
#include "script/code/compiled_calls.h"

#include <string>

namespace {

double StringWidth(const char* text)
{
    RValue argument{};
    RValueInitString(&argument, text);
    RValue* arguments[] = {&argument};
    RValue width{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(GlobalObject, GlobalObject, &width, 1, Builtin_FindIndex("string_width"), arguments);
    RValueFree(&argument);
    return width.real;
}

}  // namespace

TEST_F(GameRun, FontZeroKeepsFreeTypesAdvancesAndKerning)
{
    const auto values = RunGame([](int32_t, std::ostream& lines) {
        DrawSetFontDirect(0);
        lines << "width=" << StringWidth("Power has been restored!") << "\n";
        const CFontVL& font = *Font_Get(0);
        for (const char* pair : {"To", "oT"}) {
            const FontKerning* kerning = CFontVL::FindKerning(uint32_t(pair[0]), *font.GetGlyph(uint32_t(pair[1])));
            lines << pair << "=" << (kerning ? kerning->amount : 0) << "\n";
        }
        return false;
    });
    EXPECT_EQ(values.at("width"), "182");
    EXPECT_EQ(values.at("To"), "-1");
    EXPECT_EQ(values.at("oT"), "0");
}
