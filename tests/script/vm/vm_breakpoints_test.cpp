// The breakpoint table: only instruction starts of known blocks are taken, the words are patched
// only while armed, a run in the debug loop stops at an armed word, asks its condition and runs
// the restored instruction, and tables built while armed read the game's words; the debugger's own
// code meets no breakpoint and no step and leaves the game's state as it was.
#include "script/vm/vm_breakpoints.h"

#include "script/code/bytecode_words.h"
#include "core/collections/little_endian.h"
#include "core/data_image/game_header.h"
#include "script/vm/dispatch_table.h"
#include "script/vm/vm_debugger_code.h"
#include "script/vm/vm_fixture.h"
#include "net/debugger/debugger_link.h"
#include "error_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Written by the condition hook that SetUp installs, and reset there so that one test's stops
// don't count in the next.
int conditionsAsked = 0;
std::string lastCondition;

class VmBreakpoints : public VmTest {
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        savedNewRuntime_ = NewRuntime;
        NewRuntime = true;
        conditionsAsked = 0;
        lastCondition.clear();
        // Answers false, upon which the run carries on: the tests below still get their sums after
        // a stop.
        VMBreakpointCondition = [](const std::string& condition) {
            ++conditionsAsked;
            lastCondition = condition;
            return false;
        };
    }
    void TearDown() override
    {
        // The table holds addresses inside the test's code blocks, so it is emptied before
        // VmTest::TearDown destroys the code.
        VM_ClearBreakpoints();
        VMBreakpointCondition = nullptr;
        VMUseDebugLoop = false;
        // Emptied before the disconnect, so that it calls none of the services a test installed.
        // What the disconnect prints is captured and dropped.
        Debugger_Services() = {};
        testing::internal::CaptureStdout();
        Debugger_SetConnected(false);
        testing::internal::GetCapturedStdout();
        NewRuntime = savedNewRuntime_;
        VmTest::TearDown();
    }

    // instructionOffsets is filled when the dispatch table is built, hence the build first; null
    // means it succeeded. Some tests call this only for that effect and ignore the address.
    static uint64_t AddressOf(CCode* code, int32_t instruction)
    {
        EXPECT_EQ(code->code->BuildDispatchTable(), nullptr);
        return reinterpret_cast<uint64_t>(code->code->bytes + code->code->instructionOffsets[instruction]);
    }

    bool savedNewRuntime_ = false;
};

// The instructions start at bytes 0, 8, 16 and 20 and the block ends at 24: the two pushes carry a
// 4-byte operand, add and ret don't.
constexpr const char* kSum = "push.i 2\npush.i 3\nadd.i.i\nret.i";

TEST_F(VmBreakpoints, OnlyInstructionStartsOfKnownBlocksAreTaken)
{
    CCode* code = Code(kSum);
    const uint64_t second = AddressOf(code, 1);
    const uint64_t start = reinterpret_cast<uint64_t>(code->code->bytes);
    struct Case {
        const char* name;
        uint64_t address;
        bool taken;
    };
    // With the second push at byte 8, its operand is at 12. The end address, byte 24, is one past
    // the last instruction and is refused like an address in front of the block.
    const Case cases[] = {
        {"an instruction start", second, true},
        {"inside an operand", second + 4, false},
        {"the block's end", start + uint64_t(code->code->size), false},
        {"before the block", start - 4, false},
        {"no block at all", 0x10, false},
    };
    for (const Case& entry : cases) {
        testing::internal::CaptureStdout();
        bool taken = VM_AddBreakpoint(entry.address, "");
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(taken, entry.taken) << entry.name;
        // The address differs from run to run, so the expected line is built from it, in hex as
        // the message prints it.
        char refused[80];
        std::snprintf(refused, sizeof refused, "Debugger: breakpoint at %llx refused\n",
                      static_cast<unsigned long long>(entry.address));
        EXPECT_EQ(printed, entry.taken ? "" : refused) << entry.name;
    }
    // The four refused addresses left nothing behind in the table.
    EXPECT_EQ(VM_BreakpointCount(), 1);
}

TEST_F(VmBreakpoints, WordsArePatchedOnlyWhileArmed)
{
    CCode* code = Code(kSum);
    const uint64_t second = AddressOf(code, 1);
    const uint32_t original = LittleEndian_Read<uint32_t>(reinterpret_cast<const void*>(second));
    ASSERT_TRUE(VM_AddBreakpoint(second, ""));
    // Adding a breakpoint only records it; the word in the block changes when the table is armed.
    EXPECT_EQ(LittleEndian_Read<uint32_t>(reinterpret_cast<const void*>(second)), original);
    VM_ArmBreakpoints();
    EXPECT_EQ(LittleEndian_Read<uint32_t>(reinterpret_cast<const void*>(second)), Bytecode_ArmedBreakWord);
    // A table built while armed reads the game's word.
    DispatchTable table = [&] {
        // Puts the game's words back for as long as it lives. Without it the builder would meet
        // the break word where the second push should be. The check after the block shows that
        // leaving the scope arms the breakpoint again.
        BreakpointsDisarmed disarmed;
        return DispatchTable_Build(code->code->bytes, code->code->size);
    }();
    EXPECT_TRUE(table.error.empty()) << table.error;
    EXPECT_EQ(LittleEndian_Read<uint32_t>(reinterpret_cast<const void*>(second)), Bytecode_ArmedBreakWord);
    // Removed while still armed, so the removal itself has to put the original word back.
    VM_RemoveBreakpoint(second);
    EXPECT_EQ(LittleEndian_Read<uint32_t>(reinterpret_cast<const void*>(second)), original);
    EXPECT_EQ(VM_BreakpointCount(), 0);
}

TEST_F(VmBreakpoints, ADebugRunStopsAtAnArmedWordAsksItsConditionAndRunsTheInstruction)
{
    // Must come before the connect, since it is through these services that connecting turns the
    // debug loop on.
    VM_InstallDebuggerServices();
    testing::internal::CaptureStdout();
    Debugger_SetConnected(true);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(VMUseDebugLoop);
    CCode* code = Code(kSum);
    const uint64_t third = AddressOf(code, 2);
    ASSERT_TRUE(VM_AddBreakpoint(third, "cond"));
    VM_ArmBreakpoints();
    std::vector<RValue> args;
    // The breakpoint sits on the add. The sum comes out right only if the add runs once after the
    // stop, from its restored word.
    EXPECT_EQ(Describe(Run(code, args)), "int32 5");
    EXPECT_EQ(conditionsAsked, 1);
    EXPECT_EQ(lastCondition, "cond");
    EXPECT_EQ(LittleEndian_Read<uint32_t>(reinterpret_cast<const void*>(third)), Bytecode_ArmedBreakWord)
        << "armed again after the instruction ran";
    // A second run stops again, so the rearming after the first stop holds for later runs too.
    EXPECT_EQ(Describe(Run(code, args)), "int32 5");
    EXPECT_EQ(conditionsAsked, 2);
    // Leaving turns the fast loop back on and clears the table.
    testing::internal::CaptureStdout();
    Debugger_SetConnected(false);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(VMUseDebugLoop);
    EXPECT_EQ(VM_BreakpointCount(), 0);
    EXPECT_NE(LittleEndian_Read<uint32_t>(reinterpret_cast<const void*>(third)), Bytecode_ArmedBreakWord);
}

// However the debugger's code ends, it met no armed breakpoint in the code it ran and no step, its
// instructions left the game's count towards the next check-in alone, and the game's breakpoints,
// step, budgets, error state and running run are as they were; its errors are never shown.
TEST_F(VmBreakpoints, TheDebuggersCodeMeetsNoBreakpointAndLeavesTheGamesStateAsItWas)
{
    VM_InstallDebuggerServices();
    testing::internal::CaptureStdout();
    Debugger_SetConnected(true);
    testing::internal::GetCapturedStdout();
    CCode* sum = Code(kSum);
    const uint64_t third = AddressOf(sum, 2);
    ASSERT_TRUE(VM_AddBreakpoint(third, "cond"));
    // Calls itself without end, so only a limit on the debugger's code can stop it.
    Script("scr_self", "call.i scr_self 0\nret.v", 0, 4);
    struct Case {
        const char* name;
        const char* text;
        bool clean;
    };
    const Case cases[] = {
        {"a sum", kSum, true},
        {"a division by zero", "push.i 1\npush.i 0\ndiv.i.i\nret.i", false},
        {"a loop", "top:\nb top\nret.v", false},
        {"a script that calls itself", "call.i scr_self 0\nret.v", false},
    };
    for (const Case& entry : cases) {
        CCode* code = Code(entry.text);
        // Armed anew for each case, so that the debugger's code starts with a break word really in
        // place inside sum.
        VM_ArmBreakpoints();
        // Marks to recognise afterwards: a count of 123 and a pending step of mode 1. Inside the
        // debugger's code the step must read -1, no step, and afterwards both marks must be back.
        VMDebugInstructionCount = 123;
        Debugger_Step().mode = 1;
        // Lives outside the callback, so the sum can be checked once the debugger's code has
        // ended.
        RValue sumResult{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        bool ran = false;
        ErrorsShown shown;
        const std::string printed = ErrorsOf([&] {
            ran = VM_RunDebuggerCode([&] {
                EXPECT_EQ(Debugger_Step().mode, -1) << entry.name;
                RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
                // sum runs first because it holds the breakpoint: had it still been armed, the
                // condition would have been asked. The case's own code follows and decides whether
                // the whole run counts as clean.
                const bool clean = VM_Exec(sum, nullptr, nullptr, &sumResult, nullptr, 0, nullptr) &&
                                   VM_Exec(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
                RValueFree(&result);
                return clean;
            });
        });
        EXPECT_EQ(ran, entry.clean) << entry.name;
        EXPECT_EQ(Describe(sumResult), "int32 5") << entry.name;
        EXPECT_EQ(printed, "") << entry.name;
        // Zero also covers sum, which ran right over the breakpoint's address.
        EXPECT_EQ(conditionsAsked, 0) << entry.name << ": no breakpoint met";
        EXPECT_EQ(LittleEndian_Read<uint32_t>(reinterpret_cast<const void*>(third)), Bytecode_ArmedBreakWord) << entry.name;
        EXPECT_EQ(VMDebugInstructionCount, 123) << entry.name;
        EXPECT_EQ(Debugger_Step().mode, 1) << entry.name;
        // -1 means no limit, so the budgets the debugger's code ran under are gone again, even
        // where one of them ended the run.
        EXPECT_EQ(VMInstructionsLeft, -1) << entry.name;
        EXPECT_EQ(VMCallDepthLimit, -1) << entry.name;
        EXPECT_TRUE(VMUseDebugLoop) << entry.name;
        EXPECT_FALSE(ScriptErrors.suppressed) << entry.name;
        EXPECT_FALSE(ScriptErrors.pending) << entry.name;
        EXPECT_EQ(CurrentVMRun, nullptr) << entry.name;
    }
    Debugger_Step() = {};
    VMDebugInstructionCount = 0;
}

// The debugger's code keeps a tighter budget it runs under (an outer watch's, for a getter it reads).
TEST_F(VmBreakpoints, TheDebuggersCodeKeepsATighterBudgetItRunsUnder)
{
    // Counts from 0 to 100. The first push is 1 instruction, the six from top to bt run 100 times,
    // and ret is the last one: 1 + 600 + 1 = 602.
    CCode* count = Code("push.i 0\ntop:\npush.i 1\nadd.i.i\ndup.i 1\npush.i 100\nset.i.i lt\nbt top\nret.i");
    const auto runCount = [&] {
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        const bool clean = VM_Exec(count, nullptr, nullptr, &result, nullptr, 0, nullptr);
        RValueFree(&result);
        return clean;
    };
    EXPECT_TRUE(VM_RunDebuggerCode(runCount)) << "602 instructions alone";
    // One instruction short: the budget runs out before ret. A larger budget of the debugger's own
    // must not replace this smaller one.
    VMInstructionsLeft = 601;
    EXPECT_FALSE(VM_RunDebuggerCode(runCount)) << "inside a budget of 601";
    // The outer budget is put back as it was, not reduced by what the inner run used, and this
    // holds after a failed run too.
    EXPECT_EQ(VMInstructionsLeft, 601);
    VMInstructionsLeft = 602;
    EXPECT_TRUE(VM_RunDebuggerCode(runCount)) << "inside a budget of 602";
    VMInstructionsLeft = -1;
}

TEST_F(VmBreakpoints, AStepStopsWhereTheRuleSaysOnAnotherSourceLine)
{
    static const char source[] = "x = 2 + 3;\nreturn x;\n";
    // Static because the line table points into this vector, and the code that holds the table is
    // destroyed only in TearDown, after the test body has ended.
    static std::vector<uint32_t> entries;
    struct Case {
        const char* name;
        int32_t mode;
        int32_t depth;
        bool stops;
    };
    const Case cases[] = {
        {"into", 0, 0, true},
        {"over, from a deeper call", 1, 5, true},
        {"over, from a shallower call", 1, 0, false},
        {"out, in the same source", 2, 5, false},
    };
    for (const Case& entry : cases) {
        CCode* code = Code(kSum);
        AddressOf(code, 0);
        code->source = source;
        // The first two instructions are on line 1, the rest on line 2.
        entries = {0, 0, uint32_t(code->code->instructionOffsets[2]), 12};
        code->lineTable = new VMBuffer();
        code->lineTable->bytes = reinterpret_cast<uint8_t*>(entries.data());
        code->lineTable->size = 16;
        VMUseDebugLoop = true;
        Debugger_Step() = {entry.mode, 1, source, entry.depth};
        std::vector<RValue> args;
        EXPECT_EQ(Describe(Run(code, args)), "int32 5") << entry.name;
        // A stop ends the step and sets its mode to -1, while a step that met no stop keeps the
        // mode it was given.
        EXPECT_EQ(Debugger_Step().mode, entry.stops ? -1 : entry.mode) << entry.name;
        Debugger_Step() = {};
    }
}

TEST_F(VmBreakpoints, AnErrorInCodeWithDebugInformationNamesItsLineAndText)
{
    static const char source[] = "var a = 1;\nvar b = 0;\nreturn a div b;\n";
    static std::vector<uint32_t> entries;
    CCode* code = Code("push.i 1\npush.i 0\ndiv.i.i\nret.i");
    code->name = "scr_fail";
    AddressOf(code, 0);
    code->source = source;
    entries = {0, 0, uint32_t(code->code->instructionOffsets[1]), 11, uint32_t(code->code->instructionOffsets[2]), 22};
    code->lineTable = new VMBuffer();
    code->lineTable->bytes = reinterpret_cast<uint8_t*>(entries.data());
    code->lineTable->size = 24;
    ErrorsShown shown;
    const std::string printed = ErrorsOf([&] {
        std::vector<RValue> args;
        RValue result = Run(code, args);
        RValueFree(&result);
    });
    EXPECT_TRUE(Mentions(printed, "DoDiv :: Divide by zero")) << printed;
    // The line number comes from the table and the text is cut from the source at that line. The
    // name is the one set on the code above.
    EXPECT_TRUE(Mentions(printed, " at scr_fail (line 3) - return a div b;\n")) << printed;
}

TEST_F(VmBreakpoints, AnErrorInCodeWithoutDebugInformationHasNoLine)
{
    ErrorsShown shown;
    const std::string printed = ErrorsOf([&] {
        // Code made from text has neither source nor line table, so the error must appear without
        // a line instead of with a made-up one.
        RValue result = Run("push.i 1\npush.i 0\ndiv.i.i\nret.i");
        RValueFree(&result);
    });
    EXPECT_TRUE(Mentions(printed, "DoDiv :: Divide by zero")) << printed;
    EXPECT_FALSE(Mentions(printed, "(line ")) << printed;
}

}  // namespace
