// Bytecode written by the builder's assembler, in the current format and in the older one the
// loader translates, loads with its variable, function and string ids patched and runs the same.
#include "shell/datafile/loader_test_support.h"

#include "core/objects/kw_object_base.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "datafile/bytecode_assembler.h"
#include "script/code/script.h"
#include "script/code/script_run.h"

namespace {

void Twice(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args) { result = RValue_Real(args[0].real * 2); }

// self.total = 20 + 1; return "n=" + string(test_twice(self.total))
constexpr const char* Program =
    "push.i 20\npush.i 1\nadd.i.i\nconv.i.v\npop.v.v self.total\n"
    "push.s \"n=\"\npush.v self.total\ncall.i test_twice 1\nconv.v.s\nadd.s.s\nconv.s.v\nret.v";

class BytecodeRoundTrip : public LoaderTest, public testing::WithParamInterface<uint8_t> {};

TEST_P(BytecodeRoundTrip, LoadsPatchedAndRuns)
{
    Builtin_Register("test_twice", Twice, 1);
    Game game = MinimalGame();
    game.header.formatVersion = GetParam();
    const uint32_t code = datafile::AddAssembledCode(game, "vsl_Script_calc", Program);
    game.scripts = {Script{"vsl_Script_calc", code}};
    // An older VARI chunk is read only from 32 bytes on: three records.
    game.variables->list.push_back({.name = "spare1"});
    game.variables->list.push_back({.name = "spare2"});
    const LoadResult load = Load(game);
    ASSERT_TRUE(load.Succeeded()) << load.output;
    ASSERT_TRUE(Script_Prepare());
    KWObjectBase* self = KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false);
    RValue result = RValue_Real(0);
    EXPECT_EQ(Script_Run(0, self, self, 0, &result, nullptr), 1);
    KWObjectBase::FreeObject(self, false);
    ASSERT_EQ(RValueKind(&result), ValueKind_String);
    EXPECT_STREQ(RValueStringText(&result), "n=42");
    RValueFree(&result);
    Script_Free();
}

INSTANTIATE_TEST_SUITE_P(Formats, BytecodeRoundTrip, testing::Values(uint8_t{17}, uint8_t{14}),
                         [](const auto& info) { return info.param == 14 ? "Older" : "Current"; });

}  // namespace
