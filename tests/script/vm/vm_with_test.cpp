// With-blocks of bytecode over the instances of the test game's room: the same visits, in the
// same order and with the same other, as compiled code's with.
#include "script/code/test_game.h"

#include "core/builtins/builtin_function_table.h"
#include "datafile/bytecode_assembler.h"
#include "script/code/code.h"
#include "script/vm/dispatch_table.h"
#include "script/vm/vm_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Visit = std::pair<int32_t, int32_t>;

class VmWithTest : public LinkTest {
protected:
    void TearDown() override
    {
        // Fixture members outlive the body of TearDown, so the code objects are dropped by hand
        // while the dispatch table and the LinkTest state still exist.
        codes.clear();
        DispatchTable_Clear();
        LinkTest::TearDown();
    }

    // Runs the text with a as self and other; "VISIT" stands for the id of test_visit.
    void Run(std::string text, CInstance* self)
    {
        const std::string visit = "#" + std::to_string(Builtin_FindIndex("test_visit"));
        // Searching from the start again after each replacement ends, because the "#" and digits
        // put in never contain VISIT.
        for (size_t at = text.find("VISIT"); at != std::string::npos; at = text.find("VISIT")) text.replace(at, 5, visit);
        bytes.push_back(datafile::AssembleBytecode(text).bytes);
        auto code = std::make_unique<CCode>(0x7FFFFFF0, 0);
        code->code = new VMBuffer();
        // The buffer only points into the bytes member. When that outer vector grows, its inner
        // vectors are moved and keep their storage, so pointers taken by earlier runs stay good.
        code->code->bytes = bytes.back().data();
        code->code->size = static_cast<int32_t>(bytes.back().size());
        code->name = "with_code";
        VM_Exec(code.get(), self, self, nullptr, nullptr, 0, nullptr);
        codes.push_back(std::move(code));
    }

    // Declared before codes, and so destroyed after them, since the code objects point into these
    // bytes.
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<std::unique_ptr<CCode>> codes;
};

// The caller pushes the target first. pushenv enters the body or jumps to done when there is
// nothing to visit, and popenv goes back to body while instances remain. The last call sits
// outside the loop and records which self and other are left afterwards.
constexpr const char* WithLoop = "pushenv done\nbody:\ncall.i VISIT 0\npopz.v\ndone:\npopenv body\ncall.i VISIT 0\npopz.v\nexit.i";

TEST_F(VmWithTest, AllVisitsEveryInstanceLastToFirstThenRestoresSelf)
{
    CInstance* a = Spawn(100001, ObjPlayer);
    Spawn(100002, ObjEnemy);
    Spawn(100003, ObjBoss);
    Run(std::string("push.i -3\n") + WithLoop, a);
    // Each pair is self, then other. Instance 100001 shows up twice: once as the last one visited,
    // and once from the call after the loop.
    EXPECT_EQ(test_game::observed.visits, (std::vector<Visit>{{100003, 100001}, {100002, 100001}, {100001, 100001}, {100001, 100001}}));
}

TEST_F(VmWithTest, AnObjectVisitsItsInstancesAndItsDescendants)
{
    CInstance* a = Spawn(100001, ObjPlayer);
    Spawn(100002, ObjEnemy);
    Spawn(100003, ObjBoss);
    Run("push.i " + std::to_string(ObjEnemy) + "\n" + WithLoop, a);
    // Two visits come from the body, for the ObjEnemy and ObjBoss instances, and one from the call
    // after the loop. The order of the first two is left open.
    ASSERT_EQ(test_game::observed.visits.size(), 3u);
    EXPECT_EQ(test_game::observed.visits.back(), (Visit{100001, 100001})) << "self and other come back";
}

TEST_F(VmWithTest, NooneRunsNoBody)
{
    CInstance* a = Spawn(100001, ObjPlayer);
    Run(std::string("push.i -4\n") + WithLoop, a);
    // The single visit is the call after the loop, made with self and other untouched.
    EXPECT_EQ(test_game::observed.visits, (std::vector<Visit>{{100001, 100001}}));
}

TEST_F(VmWithTest, TheExitFormLeavesDuringTheFirstVisit)
{
    CInstance* a = Spawn(100001, ObjPlayer);
    Spawn(100002, ObjEnemy);
    Spawn(100003, ObjBoss);
    // popenv exit closes the block during the first visit. The branch to after then has to jump
    // over the ordinary popenv, which would otherwise act on a block that is already closed.
    Run("push.i -3\npushenv done\nbody:\ncall.i VISIT 0\npopz.v\npopenv exit\nb after\ndone:\npopenv body\nafter:\ncall.i VISIT 0\npopz.v\nexit.i", a);
    EXPECT_EQ(test_game::observed.visits, (std::vector<Visit>{{100003, 100001}, {100001, 100001}}));
}

}  // namespace
