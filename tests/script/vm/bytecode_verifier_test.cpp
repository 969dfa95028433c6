/*
 * Tests the check that bytecode passes before it runs, and the stack shapes it works with. Most
 * tests assemble a short text, run it through VmTest and look at two things: the errors printed
 * and the result, which stays "untouched" when the code never returned a value. Some blocks must
 * be refused up front; others pass the check and must be stopped by the VM, because a scope, a
 * with target or a catch offset is known only at run time. The last two tests call the check and
 * StackShapes directly, without running code.
 */
#include "script/vm/vm_fixture.h"

#include "core/objects/kw_object_base.h"
#include "core/values/value_copy.h"
#include "datafile/bytecode_assembler.h"
#include "error_capture.h"
#include "script/code/bytecode_words.h"
#include "script/vm/bytecode_verifier.h"
#include "script/vm/dispatch_table.h"
#include "script/vm/stack_shapes.h"
#include "script/vm/vm_run.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// text is assembled and run, and message must appear somewhere in what is printed. name only
// labels a failure.
struct RefusedCase {
    const char* name;
    const char* text;
    const char* message;
};

// Positions in the messages are byte offsets. push.i takes 8 bytes with its operand, and conv, dup
// and bt take 4, so in the second case dup lies at 8 + 4 = 12. In the case of the differing
// stacks, done lies at 8 + 4 + 8 = 20: the jump brings an empty stack there and the fall-through
// one int32.
const RefusedCase refused[] = {
    {"AnInt32ReturnedAsAValue", "push.i 5\nret.v", "the instruction at 8 takes a value where an int32 lies"},
    {"ADoubleCopyOfAString", "push.i 1\nconv.i.s\ndup.d 1\npopz.d\npopz.d\nexit.i", "the instruction at 12 takes a double or int64 where a string lies"},
    {"AStringStoredFromAnInt32", "push.i 1\npop.v.s local.x\nexit.i", "takes a string where an int32 lies"},
    {"APopenvWithoutItsRecord", "push.i 1\nconv.i.v\npopenv exit\nexit.i", "takes a with-block record where a value lies"},
    {"ACallOfMoreThanTheStackHolds", "push.i 1\nconv.i.v\ncall.i test_sum3 3\nret.v", "takes a value from an empty stack"},
    {"PathsBringingDifferentStacks", "push.i 1\nbt done\npush.i 2\ndone:\nexit.i", "the paths meeting at 20 bring different stacks"},
    {"ALoopThatGrowsTheStack", "top:\npush.i 1\nb top", "the paths meeting at 0 bring different stacks"},
    {"ADeleteThroughAScopeFromTheStack", "push.i -7\npop.v.~ local.x stackscope\nexit.i", "deletes through a scope taken from the stack"},
};

TEST_F(VmTest, BytecodeThatMixesItemKindsIsRefusedBeforeItRuns)
{
    ErrorsShown shown;
    for (const RefusedCase& c : refused) {
        const std::string printed = ErrorsOf([&] {
            RValue result = Run(c.text);
            // Run fills the result with this text beforehand, so finding it unchanged shows that
            // the refused code returned nothing.
            EXPECT_EQ(Describe(result), "string untouched") << c.name;
            RValueFree(&result);
        });
        EXPECT_TRUE(Mentions(printed, "Bytecode of test_code refused: ")) << c.name << ": " << printed;
        EXPECT_TRUE(Mentions(printed, c.message)) << c.name << ": " << printed;
    }
}

// The check works out the item each typed operator leaves without running it; the VM lays the
// result by the operands it meets. A wrong width would move the value below it.
TEST_F(VmTest, EachTypedOperatorLeavesTheItemTheCheckExpects)
{
    // The assembler is given the name and the check the opcode, so both must mean the same
    // operator.
    struct Operator {
        const char* name;
        uint32_t opcode;
    };
    const Operator operators[] = {{"mul", Op_Mul}, {"div", Op_Div}, {"rem", Op_Rem}, {"mod", Op_Mod}, {"add", Op_Add}, {"sub", Op_Sub},
                                  {"and", Op_And}, {"or", Op_Or},   {"xor", Op_Xor}, {"shl", Op_Shl}, {"shr", Op_Shr}};
    // push leaves one item of the given type on the stack. The numeric operands are 2 and true,
    // never zero, so div, rem and mod can't fail merely for a zero divisor.
    struct Operand {
        const char* suffix;
        uint32_t type;
        const char* push;
    };
    const Operand operands[] = {{"d", Type_Double, "push.d 2"}, {"i", Type_Int32, "push.i 2"}, {"l", Type_Int64, "push.l 2"},
                                {"b", Type_Bool, "push.b true"}, {"s", Type_String, "push.i 2\nconv.i.s"}};
    ErrorsShown shown;
    for (const Operator& op : operators) {
        for (const Operand& left : operands) {
            for (const Operand& right : operands) {
                // Zero means the check expects no result from this pair of types, and the run must
                // then print an error.
                const uint8_t item = BytecodeVerifier_TypedResult(op.opcode, left.type, right.type);
                // The result is dropped by the width the check expects, not by what the VM really
                // left, so a disagreement between them shows up in the value underneath.
                const char* drop = item == StackItem_Word ? "popz.i" : item == StackItem_Wide ? "popz.d" : "popz.s";
                // The right operand is pushed last and lies on top, and its suffix comes first in
                // the instruction. The 77 pushed before both is returned at the end: had the
                // operator left another width than the one dropped, ret.v would not find number
                // 77.
                const std::string text = std::string("push.i 77\nconv.i.v\n") + left.push + "\n" + right.push + "\n" + op.name + "." + right.suffix + "."
                    + left.suffix + "\n" + drop + "\nret.v";
                std::string described;
                const std::string printed = ErrorsOf([&] {
                    RValue result = Run(text);
                    described = Describe(result);
                    RValueFree(&result);
                });
                const std::string where = text + "\n" + printed;
                if (item) EXPECT_EQ(described, "number 77") << where;
                else EXPECT_NE(printed, "") << "an operator the check ends a path at must fail\n" << where;
            }
        }
    }
}

TEST_F(VmTest, AWithOverAPushedMinusNineTakesTheValueInBothLoops)
{
    // The -9 stands directly in the bytecode as a literal, so pushenv takes its target from the
    // value pushed below it, here argument 0. The body then sets hp on that struct.
    const std::string text = "push.v arg 0 0\npush.i -9\npushenv done\nbody:\npush.i 5\npop.v.i self.hp\ndone:\npopenv body\nexit.i";
    for (bool reference : {false, true}) {
        VMUseDebugLoop = reference;
        // A new struct for each loop, so that the hp written by the first run can't pass for the
        // second's.
        KWObjectBase* target = NewStruct();
        std::vector<RValue> args = {ObjectValue(target)};
        RValue result = Run(Code(text), args);
        const RValue* hp = target->FindMapMember(Id("hp"));
        ASSERT_NE(hp, nullptr) << reference;
        EXPECT_EQ(Describe(*hp), "number 5") << reference;
        RValueFree(&result);
    }
    // The flag is global and would otherwise carry over into later tests.
    VMUseDebugLoop = false;
}

TEST_F(VmTest, AComputedMinusNineNamesNoValue)
{
    ErrorsShown shown;
    // The -9 comes from argument 1 and becomes an int32 only at run time, so the check can't know
    // it as it knows a literal. The VM has to refuse it when pushenv meets it.
    const std::string text = "push.v arg 0 0\npush.v arg 1 0\nconv.v.i\npushenv done\nbody:\ndone:\npopenv body\nexit.i";
    const std::string printed = ErrorsOf([&] {
        std::vector<RValue> args = {ObjectValue(NewStruct()), RValue_Real(-9)};
        RValue result = Run(Code(text), args);
        RValueFree(&result);
    });
    EXPECT_TRUE(Mentions(printed, "With target -9 names no value the bytecode pushed")) << printed;
}

TEST_F(VmTest, AScopeFromTheStackNamesNoStackValues)
{
    ErrorsShown shown;
    const std::string printed = ErrorsOf([&] {
        // The scope is an item popped at run time, so a -9 arriving this way must not be read as
        // the literal scope that points at values on the stack.
        RValue result = Run("push.i 3\nconv.i.v\npush.i -9\npush.v self.x stackscope\nret.v");
        RValueFree(&result);
    });
    EXPECT_TRUE(Mentions(printed, "Variable scope -9 taken from the stack names values on the stack")) << printed;
}

// A try block whose catch offset arrives as an argument: the check never saw a path to it.
TEST_F(VmTest, ACatchTheCheckNeverReachedIsRefused)
{
    ErrorsShown shown;
    const std::string prefix = "push.i -1\nconv.i.v\npush.v arg 0 0\ncall.i @@try_hook@@ 2\npopz.v\npush.i 7\nconv.i.v\ncall.i @@throw@@ 1\npopz.v\nexit.i\n";
    // The prefix is assembled alone to learn its length, which is the offset of the code appended
    // after it. As exit.i ends the prefix and nothing jumps past it, only the catch offset leads
    // there.
    const double catchOffset = static_cast<double>(datafile::AssembleBytecode(prefix).bytes.size());
    std::string described;
    const std::string printed = ErrorsOf([&] {
        std::vector<RValue> args = {RValue_Real(catchOffset)};
        RValue result = Run(Code(prefix + "push.i 1\nconv.i.v\nret.v"), args);
        described = Describe(result);
        RValueFree(&result);
    });
    EXPECT_TRUE(Mentions(printed, "whose stack differs from the one it would resume")) << printed;
    // The appended block would have returned 1, so the unchanged text shows that it never ran.
    EXPECT_EQ(described, "string untouched");
}

// Blocks of random words with real opcodes and types: each is checked (under the asan preset this
// shows the check reads nothing outside the block), and an accepted one starts on the empty stack.
TEST(BytecodeVerifierTest, RandomBlocksAreCheckedWithinTheirBytes)
{
    // A fixed seed gives the same blocks on each run, so a failure can be repeated.
    std::mt19937 random(25);
    for (int block = 0; block < 3000; ++block) {
        std::vector<uint32_t> words(1 + random() % 24);
        for (uint32_t& word : words) {
            // About three words in four keep a real opcode in their top byte with random bits
            // below it. The rest are random throughout, so unknown opcodes turn up too.
            const uint32_t opcode = random() % Op_Count;
            word = (uint32_t{Bytecode_ListingByte[opcode]} << 24) | (random() & 0x00FFFFFFu);
            if (random() % 4 == 0) word = random();
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
        DispatchTable table = DispatchTable_Build(bytes, static_cast<int32_t>(words.size() * 4));
        // The check is given only tables that were built without an error.
        if (!table.error.empty()) continue;
        if (BytecodeVerifier_Check(table, bytes, 0).empty()) {
            EXPECT_EQ(table.entryShape[0], StackShapes::Empty);
        }
    }
}

TEST(StackShapesTest, EqualSequencesAreOneShapeAndPrefixesAreAncestors)
{
    StackShapes shapes;
    const int32_t word = shapes.Push(StackShapes::Empty, StackItem_Word);
    const int32_t value = shapes.Push(word, StackItem_Value);
    EXPECT_EQ(shapes.Push(word, StackItem_Value), value);
    // The same item on another base is a different sequence, so it must get another shape.
    EXPECT_NE(shapes.Push(StackShapes::Empty, StackItem_Value), value);
    // 4 bytes for the word and 16 for the value.
    EXPECT_EQ(shapes.Bytes(value), 20u);
    EXPECT_TRUE(shapes.IsPrefix(word, value));
    EXPECT_TRUE(shapes.IsPrefix(value, value));
    EXPECT_FALSE(shapes.IsPrefix(value, word));
    EXPECT_FALSE(shapes.IsPrefix(shapes.Push(StackShapes::Empty, StackItem_Wide), value));
}

}  // namespace
