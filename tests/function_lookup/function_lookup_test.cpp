// Function_Find asks the script table and the extension functions before the builtins. The script
// table is filled by hand; the extension functions are stood in for by a double that the linker
// takes instead of the runtime's own, so the order of the lookup can be observed before extensions
// are loaded from a data file.
#include "core/builtin_function_table.h"
#include "core/extension.h"
#include "core/hash.h"
#include "core/script.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Doubles {
    static inline std::vector<const char*> extensionFunctions;
    static inline int32_t lookups;
};

// Puts scripts of these names into the runtime's script table.
class ScriptTable {
public:
    void Fill(std::vector<const char*> names)
    {
        records_.assign(names.size(), CScript());
        pointers_.clear();
        names_.clear();
        for (size_t i = 0; i < names.size(); ++i) {
            records_[i].name = names[i];
            pointers_.push_back(&records_[i]);
            names_.push_back(const_cast<char*>(names[i]));
        }
        scripts = pointers_.data();
        scriptNames = names_.data();
        scriptCount = static_cast<int32_t>(pointers_.size());
    }
    ~ScriptTable()
    {
        scripts = nullptr;
        scriptNames = nullptr;
        scriptCount = 0;
    }

private:
    std::vector<CScript> records_;
    std::vector<CScript*> pointers_;
    std::vector<char*> names_;
};

int32_t IndexIn(const std::vector<const char*>& names, const char* name)
{
    ++Doubles::lookups;
    for (size_t i = 0; i < names.size(); ++i)
        if (String_Equals(names[i], name)) return static_cast<int32_t>(i);
    return -1;
}

void Builtin(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) {}

class FunctionLookupTest : public testing::Test {
protected:
    void SetUp() override
    {
        Function_FreeTable();
        Doubles::extensionFunctions.clear();
        Doubles::lookups = 0;
    }
    void TearDown() override { Function_FreeTable(); }

    ScriptTable scriptTable;
};

int32_t IdOf(const char* name)
{
    int32_t id = 12345;
    const bool found = Function_Find(name, &id);
    EXPECT_EQ(found, id >= 0) << name;
    return id;
}

}  // namespace

int32_t Extension_FindFunctionId(const char* name) { return IndexIn(Doubles::extensionFunctions, name); }

TEST_F(FunctionLookupTest, ScriptsShadowExtensionFunctionsWhichShadowBuiltins)
{
    Builtin_Register("move", Builtin, 2);
    Builtin_Register("jump", Builtin, 0);
    Builtin_Register("draw", Builtin, 0);
    scriptTable.Fill({"intro", "move"});
    Doubles::extensionFunctions = {"jump", "move"};

    EXPECT_EQ(IdOf("move"), 100001);
    EXPECT_EQ(IdOf("jump"), 500000);
    EXPECT_EQ(IdOf("draw"), 2);
    EXPECT_EQ(IdOf("intro"), 100000);
    EXPECT_EQ(IdOf("absent"), -1);
}

TEST_F(FunctionLookupTest, EmptyNameConsultsNeitherScriptsNorExtensions)
{
    scriptTable.Fill({""});
    Doubles::extensionFunctions = {""};
    EXPECT_EQ(IdOf(""), -1);
    EXPECT_EQ(IdOf(nullptr), -1);
    EXPECT_EQ(Doubles::lookups, 0);
}
