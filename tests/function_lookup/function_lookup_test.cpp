// Function_Find asks the script table and the extension functions before the builtins. Both are
// stood in for here by doubles that the linker takes instead of the runtime's own, so the order
// of the lookup can be observed before scripts and extensions are loaded from a data file.
#include "core/builtin_function_table.h"
#include "core/extension.h"
#include "core/hash.h"
#include "core/script.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Doubles {
    static inline std::vector<const char*> scripts;
    static inline std::vector<const char*> extensionFunctions;
    static inline int32_t lookups;
};

int32_t IndexIn(const std::vector<const char*>& names, const char* name)
{
    ++Doubles::lookups;
    for (size_t i = 0; i < names.size(); ++i)
        if (String_Equals(names[i], name)) return static_cast<int32_t>(i);
    return -1;
}

void Builtin(RValue&, CInstance*, CInstance*, int, RValue*) {}

class FunctionLookupTest : public testing::Test {
protected:
    void SetUp() override
    {
        Function_FreeTable();
        Doubles::scripts.clear();
        Doubles::extensionFunctions.clear();
        Doubles::lookups = 0;
    }
    void TearDown() override { Function_FreeTable(); }
};

int32_t IdOf(const char* name)
{
    int32_t id = 12345;
    const bool found = Function_Find(name, &id);
    EXPECT_EQ(found, id >= 0) << name;
    return id;
}

}  // namespace

int32_t Script_FindIndexByFullName(const char* name) { return IndexIn(Doubles::scripts, name); }
int32_t Extension_FindFunctionId(const char* name) { return IndexIn(Doubles::extensionFunctions, name); }

TEST_F(FunctionLookupTest, ScriptsShadowExtensionFunctionsWhichShadowBuiltins)
{
    Builtin_Register("move", Builtin, 2);
    Builtin_Register("jump", Builtin, 0);
    Builtin_Register("draw", Builtin, 0);
    Doubles::scripts = {"intro", "move"};
    Doubles::extensionFunctions = {"jump", "move"};

    EXPECT_EQ(IdOf("move"), 100001);
    EXPECT_EQ(IdOf("jump"), 500000);
    EXPECT_EQ(IdOf("draw"), 2);
    EXPECT_EQ(IdOf("intro"), 100000);
    EXPECT_EQ(IdOf("absent"), -1);
}

TEST_F(FunctionLookupTest, EmptyNameConsultsNeitherScriptsNorExtensions)
{
    Doubles::scripts = {""};
    Doubles::extensionFunctions = {""};
    EXPECT_EQ(IdOf(""), -1);
    EXPECT_EQ(IdOf(nullptr), -1);
    EXPECT_EQ(Doubles::lookups, 0);
}
