// Every dialogue page the game defines fits the box: wrapped by the game's own string_wrap at the
// width the box wraps at (its width less its right margin, read from the laboratory's dialogue
// box) in font 0, it takes at most four lines. A page of four of the game's lines run
// together takes five and is refused by the same measure.
#include "game/game_run.h"
#include "game/lab_probes.h"
#include "game/probe_values.h"

#include "core/objects/global_object.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "draw/text/text_builtins.h"
#include "game/dialogue_texts.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/scripts/scripts.h"
#include "game/statements.h"
#include "script/variables/variable_targets.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace {

constexpr char TooLong[] =
    "You need to unlock this door.  Use the 'E' button to activate the switches below and make all the lights "
    "green to unlock the door.  Oh no, they've taken the power out!  Emergency backup should kick on soon.  "
    "Let's get out of this lab, it's no longer safe here.  Good luck!  Looks like power has been restored!";

// The lines of a page as the box's draw event wraps it.
int WrappedLines(const char* page)
{
    RValue arguments[] = {{}, RValue_Real(ObjectNumber(ObjectIndex_DialogSystem, var_dialog_box_width) - ObjectNumber(ObjectIndex_DialogSystem, var_margin_x_right))};
    RValueInitString(&arguments[0], page);
    RValue* pointers[] = {&arguments[0], &arguments[1]};
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    vsl_Script_string_wrap(GlobalObject, GlobalObject, &result, 2, pointers);
    const char* text = RValueStringText(&result);
    const int lines = 1 + int(std::count(text, text + (text ? std::strlen(text) : 0), '\n'));
    RValueFree(&arguments[0]);
    RValueFree(&result);
    return lines;
}

}  // namespace

TEST_F(GameRun, EveryDialoguePageFitsTheBox)
{
    const auto values = RunGameInTheLab([](int32_t, std::ostream& lines) {
        DrawSetFontDirect(0);
        for (size_t i = 0; i < std::size(dialogue::Pages); ++i) lines << "page" << i << "=" << WrappedLines(dialogue::Pages[i]) << "\n";
        lines << "too long=" << WrappedLines(TooLong) << "\n";
        return false;
    });
    ASSERT_FALSE(std::empty(dialogue::Pages));
    for (size_t i = 0; i < std::size(dialogue::Pages); ++i)
        EXPECT_LE(std::stoi(values.at("page" + std::to_string(i))), dialogue::MaxLines) << dialogue::Pages[i];
    EXPECT_EQ(std::stoi(values.at("too long")), dialogue::MaxLines + 1);
}
