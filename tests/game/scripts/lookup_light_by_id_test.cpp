// lookup_light_by_id, which no object of the game calls, called as a script of the game: the
// lights' ids in the panel's order, the list kept in the caller's light_list, and an index past the
// panel reported as the array's index error.
#include "game/game_run.h"
#include "game/probe_values.h"

#include "core/objects/global_object.h"
#include "error_capture.h"
#include "game/link/records.h"
#include "game/scripts/scripts.h"

#include <string>

namespace {

// The script's answer for the index, and what it printed.
std::string LightAt(double index, std::string& printed)
{
    RValue argument = RValue_Real(index);
    RValue* arguments[] = {&argument};
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    printed = ErrorsOf([&] { vsl_Script_lookup_light_by_id(GlobalObject, GlobalObject, &result, 1, arguments); });
    const std::string answer = ValueText(&result);
    RValueFree(&result);
    return answer;
}

TEST_F(GameRun, LookupLightByIdAnswersThePanelOrderAndReportsAnIndexPastIt)
{
    const auto values = RunGame([](int32_t, std::ostream& lines) {
        ErrorsShown shown;
        std::string printed;
        for (const double index : {0.0, 2.0, 7.0}) {
            lines << "light" << index << "=" << LightAt(index, printed) << "\n";
            lines << "printed" << index << "=" << printed.size() << "\n";
        }
        const Value kept = VarValue(GlobalObject, var_light_list, 5);
        lines << "kept=" << ValueText(&kept) << "\n";
        lines << "light8=" << LightAt(8, printed) << "\n";
        lines << "reported8=" << Mentions(printed, "index out of bounds request 8 maximum size is 8") << "\n";
        return false;
    });
    EXPECT_EQ(values.at("light0"), "100013");
    EXPECT_EQ(values.at("light2"), "100019");
    EXPECT_EQ(values.at("light7"), "100020");
    for (const char* key : {"printed0", "printed2", "printed7"}) EXPECT_EQ(values.at(key), "0") << key;
    EXPECT_EQ(values.at("kept"), "100014") << "the caller's light_list holds the whole list";
    EXPECT_EQ(values.at("reported8"), "1");
}

}  // namespace
