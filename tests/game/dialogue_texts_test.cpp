// Every dialogue page the game defines fits the box: wrapped by the game's own string_wrap at the
// width the box wraps at (its width less its right margin, read from the laboratory's dialogue
// box) in font 0, it takes at most four lines, none wider than that width. A page of four of the
// game's lines run together takes five and is refused by the same measure.
#include "game/game_run.h"
#include "game/lab_probes.h"
#include "game/probe_values.h"

#include "core/builtins/builtin_function_table.h"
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
#include "script/code/compiled_calls.h"
#include "script/variables/variable_targets.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>

namespace {

constexpr char TooLong[] =
    "You need to unlock this door.  Use the 'E' button to activate the switches below and make all the lights "
    "green to unlock the door.  Oh no, they've taken the power out!  Emergency backup should kick on soon.  "
    "Let's get out of this lab, it's no longer safe here.  Good luck!  Looks like power has been restored!";

double WrapWidth()
{
    return ObjectNumber(ObjectIndex_DialogSystem, var_dialog_box_width) - ObjectNumber(ObjectIndex_DialogSystem, var_margin_x_right);
}

double TextWidth(const std::string& line)
{
    RValue argument{};
    RValueInitString(&argument, line.c_str());
    RValue* pointers[] = {&argument};
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(GlobalObject, GlobalObject, &result, 1, Builtin_FindIndex("string_width"), pointers);
    const double width = RValueToReal(&result);
    RValueFree(&argument);
    RValueFree(&result);
    return width;
}

// The lines of a page as the box's draw event wraps it, and the width of the widest, as
// "<lines> <width>".
std::string WrappedPage(const char* page)
{
    RValue arguments[] = {{}, RValue_Real(WrapWidth())};
    RValueInitString(&arguments[0], page);
    RValue* pointers[] = {&arguments[0], &arguments[1]};
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    vsl_Script_string_wrap(GlobalObject, GlobalObject, &result, 2, pointers);
    const char* text = RValueStringText(&result);
    std::istringstream wrapped(text ? text : "");
    int lines = 0;
    double widest = 0;
    for (std::string line; std::getline(wrapped, line); ++lines) widest = std::max(widest, TextWidth(line));
    RValueFree(&arguments[0]);
    RValueFree(&result);
    return std::to_string(lines) + " " + std::to_string(widest);
}

int LinesOf(const std::string& wrapped) { return std::stoi(wrapped); }
double WidthOf(const std::string& wrapped) { return std::stod(wrapped.substr(wrapped.find(' ') + 1)); }

}  // namespace

TEST_F(GameRun, EveryDialoguePageFitsTheBox)
{
    const auto values = RunGameInTheLab([](int32_t, std::ostream& lines) {
        DrawSetFontDirect(0);
        lines << "wrap width=" << WrapWidth() << "\n";
        for (size_t i = 0; i < std::size(dialogue::Pages); ++i) lines << "page" << i << "=" << WrappedPage(dialogue::Pages[i]) << "\n";
        lines << "too long=" << WrappedPage(TooLong) << "\n";
        return false;
    });
    ASSERT_FALSE(std::empty(dialogue::Pages));
    const double width = std::stod(values.at("wrap width"));
    for (size_t i = 0; i < std::size(dialogue::Pages); ++i) {
        const std::string& page = values.at("page" + std::to_string(i));
        EXPECT_LE(LinesOf(page), dialogue::MaxLines) << dialogue::Pages[i];
        EXPECT_LE(WidthOf(page), width) << dialogue::Pages[i];
    }
    EXPECT_EQ(LinesOf(values.at("too long")), dialogue::MaxLines + 1);
}

// The computer's page tells how the tape is read and written and every code of the table.
TEST(DialoguePages, TheComputersPageTellsHowTheTapeIsReadAndWrittenAndItsCodes)
{
    const std::string page = dialogue::ProgramOrla;
    for (const char* told : {"two cells", "flips the cell", "11 forward", "10 left", "01 right", "00 HALT"})
        EXPECT_NE(page.find(told), std::string::npos) << told;
}
