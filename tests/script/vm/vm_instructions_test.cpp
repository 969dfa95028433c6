#include "datafile/bytecode_assembler.h"
#include "script/vm/dispatch_table.h"
#include "script/vm/vm_instructions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct JoinCase {
    const char* name;
    const char* text;
    size_t at;
    VMForm form;
    int32_t next;  // where the joined run leads, or the instruction after one that runs alone
};

const JoinCase joins[] = {
    {"LocalUpdatedByAConstant", "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nexit.i", 0, VMForm_LocalConstArithmeticToLocal, 4},
    {"ArgumentAgainstAConstant", "push.v arg 0 0\npush.d 2\nset.d.v lt\nbf end\nend:\nexit.i", 0, VMForm_SourceConstCompareBranch, 4},
    {"LocalAgainstAnArgument", "push.v local.i\npush.v arg 0 0\nset.v.v lt\nbt end\nend:\nexit.i", 0, VMForm_SourcesCompareBranch, 4},
    {"ArgumentTimesAConstant", "push.v arg 0 0\npush.d 2\nmul.d.v\nret.v", 0, VMForm_SourceConstArithmetic, 3},
    {"SumIntoALocal", "push.v arg 0 0\npush.v arg 1 0\nadd.v.v\npop.v.v local.s\nexit.i", 2, VMForm_ArithmeticToLocal, 4},
    {"ScaledLocalAddedIntoALocal", "push.v local.s\npush.v local.i\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.s\nexit.i", 0,
     VMForm_AddScaledToLocal, 6},
    {"ScaledLocalTakenFromALocal", "push.v local.s\npush.v local.i\npush.d 0.5\nmul.d.v\nsub.v.v\npop.v.v local.s\nexit.i", 0,
     VMForm_SourcesConstArithmeticToLocal, 6},
    {"ScaledArgumentAddedIntoALocal", "push.v arg 0 0\npush.v local.i\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.s\nexit.i", 0,
     VMForm_SourcesConstArithmeticToLocal, 6},
    {"ElementReadAtALocal", "push.v local.i\nconv.v.i\npush.v local.a index\nret.v", 0, VMForm_PushElementAtSource, 3},
    {"ElementWrittenAtALocal", "push.v arg 0 0\npush.v local.i\nconv.v.i\npop.v.v local.a index\nexit.i", 1, VMForm_PopElementAtSource, 4},
    {"ElementAddedIntoALocal", "push.v local.s\npush.v local.i\nconv.v.i\npush.v local.a index\nadd.v.v\npop.v.v local.s\nexit.i", 0,
     VMForm_ElementArithmeticToLocal, 6},
    {"ScaledValueIntoAnElement", "push.v local.i\npush.d 2\nmul.d.v\npush.v local.i\nconv.v.i\npop.v.v local.a index\nexit.i", 0,
     VMForm_ArithmeticToElement, 6},
    {"ArgumentReturned", "push.v arg 0 0\nret.v", 0, VMForm_ReturnSource, 2},
    {"SumReturned", "push.v arg 0 0\npush.v arg 1 0\nadd.v.v\nret.v", 2, VMForm_ArithmeticReturn, 4},
    {"ArgumentIntoALocal", "push.v arg 0 0\npop.v.v local.n\nexit.i", 0, VMForm_SourceToLocal, 2},
    {"LocalIntoALocal", "push.v local.i\npop.v.v local.j\nexit.i", 0, VMForm_SourceToLocal, 2},
    {"ArgumentKeptThenTested", "push.v arg 0 0\npop.v.v local.n\npush.v local.n\npush.d 2\nset.d.v lt\nbf end\nend:\nexit.i", 0,
     VMForm_SourceToLocalCompareBranch, 6},
    {"AnInt64ConstantIsNotADouble", "push.v local.i\npush.l 1\nadd.l.v\nret.v", 0, VMForm_PushLocal, 1},
    {"ARuleBasedAddIsNotJoined", "push.v local.i\npush.d 1\nadd.d.v rule1\nret.v", 0, VMForm_PushLocal, 1},
    {"TheEndOfTheCodeCutsTheRun", "push.v local.i\npush.d 1", 0, VMForm_PushLocal, 1},
};

TEST(VmInstructionsTest, JoinedRunsStartOnlyWhereTheWholeRunMatches)
{
    for (const JoinCase& c : joins) {
        const std::vector<uint8_t> bytes = datafile::AssembleBytecode(c.text).bytes;
        const DispatchTable table = DispatchTable_Build(bytes.data(), static_cast<int32_t>(bytes.size()));
        ASSERT_TRUE(table.error.empty()) << c.name << ": " << table.error;
        EXPECT_EQ(table.instructions[c.at].form, c.form) << c.name;
        EXPECT_EQ(table.instructions[c.at].next, c.next) << c.name;
        EXPECT_EQ(table.instructions.back().form, VMForm_End) << c.name;
    }
}

// A branch may lead into the middle of a joined run: every instruction after its first keeps the
// form that runs it alone, and the first keeps that form for when the items are not numbers.
TEST(VmInstructionsTest, TheInstructionsOfAJoinedRunKeepTheirOwnForms)
{
    const std::vector<uint8_t> bytes = datafile::AssembleBytecode("push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nexit.i").bytes;
    const DispatchTable table = DispatchTable_Build(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(table.error.empty()) << table.error;
    EXPECT_EQ(table.instructions[0].single, VMForm_PushLocal);
    EXPECT_EQ(table.instructions[1].form, VMForm_PushWide);
    EXPECT_EQ(table.instructions[2].form, VMForm_Arithmetic);
    EXPECT_EQ(table.instructions[3].form, VMForm_PopLocal);
}

// The branch keeps its own form for a walk that enters there; the run before it takes it as well,
// and a compare-and-branch run never takes a second branch.
TEST(VmInstructionsTest, ARunLeadingIntoABranchTakesIt)
{
    const std::vector<uint8_t> bytes =
        datafile::AssembleBytecode("top:\npush.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\npush.v local.i\npush.d 2\nset.d.v lt\nbf top\nb top\nexit.i").bytes;
    const DispatchTable table = DispatchTable_Build(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(table.error.empty()) << table.error;
    const VMInstruction& run = table.instructions[0];
    EXPECT_EQ(run.form, VMForm_LocalConstArithmeticToLocal);
    EXPECT_TRUE(run.jumps);
    EXPECT_EQ(run.target, 0);
    EXPECT_EQ(run.next, 5);
    EXPECT_EQ(table.instructions[4].form, VMForm_Branch);
    const VMInstruction& compare = table.instructions[5];
    EXPECT_EQ(compare.form, VMForm_SourceConstCompareBranch);
    EXPECT_FALSE(compare.jumps);
    EXPECT_EQ(compare.next, 9);
}

// A loop's step of the local its test reads runs the test as well, and knows where the test
// leads; the branch back keeps its own form for a walk that enters there.
TEST(VmInstructionsTest, ALoopsStepOfTheTestedLocalRunsTheTest)
{
    const std::vector<uint8_t> bytes =
        datafile::AssembleBytecode("top:\npush.v local.i\npush.d 10\nset.d.v lt\nbf end\npush.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\nend:\nexit.i").bytes;
    const DispatchTable table = DispatchTable_Build(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(table.error.empty()) << table.error;
    EXPECT_EQ(table.instructions[4].form, VMForm_LoopStep);
    EXPECT_EQ(table.instructions[4].target, 0);
    EXPECT_EQ(table.instructions[4].next, 9);
    EXPECT_EQ(table.instructions[4].testTarget, 9);
    EXPECT_EQ(table.instructions[4].testNext, 4);
    EXPECT_EQ(table.instructions[8].form, VMForm_Branch);
}

// A step that adds or subtracts is the loop's step, which keeps the number it adds; any other
// operator leaves a run that takes the branch back and meets the test's own form.
TEST(VmInstructionsTest, ALoopsStepAddsItsConstant)
{
    const struct {
        const char* op;
        VMForm form;
        double constant;
    } cases[] = {
        {"add.d.v", VMForm_LoopStep, 2}, {"sub.d.v", VMForm_LoopStep, -2}, {"mul.d.v", VMForm_LocalConstArithmeticToLocal, 2},
        {"div.d.v", VMForm_LocalConstArithmeticToLocal, 2},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("top:\npush.v local.i\npush.d 10\nset.d.v lt\nbf end\npush.v local.i\npush.d 2\n") + c.op +
                                 "\npop.v.v local.i\nb top\nend:\nexit.i";
        const std::vector<uint8_t> bytes = datafile::AssembleBytecode(text.c_str()).bytes;
        const DispatchTable table = DispatchTable_Build(bytes.data(), static_cast<int32_t>(bytes.size()));
        ASSERT_TRUE(table.error.empty()) << table.error;
        EXPECT_EQ(table.instructions[4].form, c.form) << c.op;
        EXPECT_EQ(table.instructions[4].constant, c.constant) << c.op;
        EXPECT_TRUE(table.instructions[4].jumps) << c.op;
    }
}

// The bytes of the text with each variable name given an id of its own, in the order met, as the
// loader patches them.
std::vector<uint8_t> WithDistinctIds(const char* text)
{
    datafile::AssembledCode code = datafile::AssembleBytecode(text);
    std::vector<std::string> names;
    for (const datafile::AssembledName& variable : code.variables) {
        const auto known = std::find(names.begin(), names.end(), variable.name);
        const uint32_t id = static_cast<uint32_t>(known - names.begin());
        if (known == names.end()) names.push_back(variable.name);
        uint32_t word;
        std::memcpy(&word, code.bytes.data() + variable.offset + 4, 4);
        word = (word & 0xF8000000u) | id;
        std::memcpy(code.bytes.data() + variable.offset + 4, &word, 4);
    }
    return code.bytes;
}

// A step that writes another local than it reads ends by taking the branch back, but leaves the
// test to the test's own form.
TEST(VmInstructionsTest, AStepIntoAnotherLocalLeavesTheTestToItsForm)
{
    const std::vector<uint8_t> bytes =
        WithDistinctIds("top:\npush.v local.j\npush.d 10\nset.d.v lt\nbf end\npush.v local.i\npush.d 1\nadd.d.v\npop.v.v local.j\nb top\nend:\nexit.i");
    const DispatchTable table = DispatchTable_Build(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(table.error.empty()) << table.error;
    EXPECT_EQ(table.instructions[4].form, VMForm_LocalConstArithmeticToLocal);
    EXPECT_TRUE(table.instructions[4].jumps);
    EXPECT_EQ(table.instructions[4].target, 0);
}

// A copy into a local and the test after it run as one only where the test reads that local.
TEST(VmInstructionsTest, ACopyJoinsOnlyTheTestOfTheLocalItWrote)
{
    const struct {
        const char* tested;
        VMForm form;
        int32_t next;
    } cases[] = {{"local.n", VMForm_SourceToLocalCompareBranch, 6}, {"local.m", VMForm_SourceToLocal, 2}};
    for (const auto& c : cases) {
        const std::string text = std::string("push.v arg 0 0\npop.v.v local.n\npush.v ") + c.tested + "\npush.d 2\nset.d.v lt\nbf end\nend:\nexit.i";
        const std::vector<uint8_t> bytes = WithDistinctIds(text.c_str());
        const DispatchTable table = DispatchTable_Build(bytes.data(), static_cast<int32_t>(bytes.size()));
        ASSERT_TRUE(table.error.empty()) << table.error;
        EXPECT_EQ(table.instructions[0].form, c.form) << c.tested;
        EXPECT_EQ(table.instructions[0].next, c.next) << c.tested;
    }
}

// A run with two sources that writes back into its first, a local, knows it; one that writes
// elsewhere, or whose first source is an argument, does not.
TEST(VmInstructionsTest, ARunKnowsWhenItWritesItsFirstSource)
{
    const struct {
        const char* text;
        bool writesFirst;
    } cases[] = {
        {"push.v local.s\npush.v local.i\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.s\nexit.i", true},
        {"push.v local.t\npush.v local.i\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.s\nexit.i", false},
        {"push.v local.s\npush.v local.i\nconv.v.i\npush.v local.a index\nadd.v.v\npop.v.v local.s\nexit.i", true},
        {"push.v arg 0 0\npush.v local.i\nconv.v.i\npush.v local.a index\nadd.v.v\npop.v.v local.s\nexit.i", false},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = WithDistinctIds(c.text);
        const DispatchTable table = DispatchTable_Build(bytes.data(), static_cast<int32_t>(bytes.size()));
        ASSERT_TRUE(table.error.empty()) << table.error;
        EXPECT_EQ(table.instructions[0].writesFirst, c.writesFirst) << c.text;
    }
}

// An element written from its own index knows that its two sources are one.
TEST(VmInstructionsTest, AnElementWrittenFromItsIndexReadsTheIndexOnce)
{
    const struct {
        const char* text;
        bool secondIsFirst;
    } cases[] = {
        {"push.v local.i\npush.d 2\nmul.d.v\npush.v local.i\nconv.v.i\npop.v.v local.a index\nexit.i", true},
        {"push.v local.i\npush.d 2\nmul.d.v\npush.v local.j\nconv.v.i\npop.v.v local.a index\nexit.i", false},
        {"push.v arg 0 0\npush.d 2\nmul.d.v\npush.v local.i\nconv.v.i\npop.v.v local.a index\nexit.i", false},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = WithDistinctIds(c.text);
        const DispatchTable table = DispatchTable_Build(bytes.data(), static_cast<int32_t>(bytes.size()));
        ASSERT_TRUE(table.error.empty()) << table.error;
        EXPECT_EQ(table.instructions[0].form, VMForm_ArithmeticToElement) << c.text;
        EXPECT_EQ(table.instructions[0].secondIsFirst, c.secondIsFirst) << c.text;
    }
}

// The last run of a loop's body hands the stepped local on to the step when it read that local as
// its second source; a run that read it only as its first, or read another, leaves the step to
// find it.
TEST(VmInstructionsTest, ARunBeforeTheStepHandsOnTheSteppedLocal)
{
    const struct {
        const char* body;
        VMForm form;
        bool stepsNext;
    } cases[] = {
        {"push.v local.s\npush.v local.i\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.s", VMForm_AddScaledToLocal, true},
        {"push.v local.s\npush.v local.i\npush.d 0.5\nmul.d.v\nsub.v.v\npop.v.v local.s", VMForm_SourcesConstArithmeticToLocal, true},
        {"push.v local.s\npush.v local.i\nconv.v.i\npush.v local.a index\nadd.v.v\npop.v.v local.s", VMForm_ElementArithmeticToLocal, true},
        {"push.v local.i\npush.d 2\nmul.d.v\npush.v local.i\nconv.v.i\npop.v.v local.a index", VMForm_ArithmeticToElement, true},
        {"push.v local.i\npush.d 2\nmul.d.v\npush.v local.j\nconv.v.i\npop.v.v local.a index", VMForm_ArithmeticToElement, false},
        {"push.v local.i\npush.v local.j\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.i", VMForm_AddScaledToLocal, false},
        {"push.v local.s\npush.v arg 0 0\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.s", VMForm_AddScaledToLocal, false},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("top:\npush.v local.i\npush.d 10\nset.d.v lt\nbf end\n") + c.body +
                                 "\npush.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\nend:\nexit.i";
        const std::vector<uint8_t> bytes = WithDistinctIds(text.c_str());
        const DispatchTable table = DispatchTable_Build(bytes.data(), static_cast<int32_t>(bytes.size()));
        ASSERT_TRUE(table.error.empty()) << table.error;
        EXPECT_EQ(table.instructions[4].form, c.form) << c.body;
        EXPECT_EQ(table.instructions[4].stepsNext, c.stepsNext) << c.body;
        EXPECT_EQ(table.instructions[10].form, VMForm_LoopStep) << c.body;
    }
}

TEST(VmInstructionsTest, BranchesLeadToTheInstructionNumberOfTheirTarget)
{
    const std::vector<uint8_t> bytes = datafile::AssembleBytecode("top:\npush.d 1\npopz.d\nb top\nexit.i").bytes;
    const DispatchTable table = DispatchTable_Build(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(table.error.empty()) << table.error;
    EXPECT_EQ(table.instructions[2].form, VMForm_Branch);
    EXPECT_EQ(table.instructions[2].target, 0);
}

}  // namespace
