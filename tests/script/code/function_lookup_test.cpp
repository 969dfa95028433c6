// Function_Find asks the script table and the extension functions before the builtins. The script
// table and the extension package table are filled by hand, so the order of the lookup can be
// observed without a data file.
#include "core/builtins/builtin_function_table.h"
#include "script/code/function_lookup.h"
#include "script/code/script.h"
#include "script/extensions/extension.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Puts one package into the runtime's extension table, its functions given ids in order.
void FillExtensions(std::vector<const char*> names)
{
    auto file = std::make_unique<CExtensionFile>();
    for (size_t i = 0; i < names.size(); ++i) {
        auto function = std::make_unique<CExtensionFunction>();
        function->name = names[i];
        function->id = static_cast<int32_t>(i);
        file->functions.push_back(std::move(function));
    }
    auto package = std::make_unique<CExtensionPackage>();
    package->files.push_back(std::move(file));
    ExtensionPackages.push_back(std::move(package));
}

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

void Builtin(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) {}

class FunctionLookupTest : public testing::Test {
protected:
    void SetUp() override
    {
        Function_FreeTable();
        Extension_Free();
    }
    void TearDown() override
    {
        Function_FreeTable();
        Extension_Free();
    }

    ScriptTable scriptTable;
};

int32_t LookupIdOf(const char* name)
{
    int32_t id = 12345;
    const bool found = Function_Find(name, &id);
    EXPECT_EQ(found, id >= 0) << name;
    return id;
}

}  // namespace

TEST_F(FunctionLookupTest, ScriptsShadowExtensionFunctionsWhichShadowBuiltins)
{
    Builtin_Register("move", Builtin, 2);
    Builtin_Register("jump", Builtin, 0);
    Builtin_Register("draw", Builtin, 0);
    scriptTable.Fill({"intro", "move"});
    FillExtensions({"jump", "move"});

    EXPECT_EQ(LookupIdOf("move"), 100001);
    EXPECT_EQ(LookupIdOf("jump"), 500000);
    EXPECT_EQ(LookupIdOf("draw"), 2);
    EXPECT_EQ(LookupIdOf("intro"), 100000);
    EXPECT_EQ(LookupIdOf("absent"), -1);
}

TEST_F(FunctionLookupTest, EmptyNameFindsNeitherScriptsNorExtensions)
{
    scriptTable.Fill({""});
    FillExtensions({""});
    EXPECT_EQ(LookupIdOf(""), -1);
    EXPECT_EQ(LookupIdOf(nullptr), -1);
}
