/*
 * These tests assemble short listings and compare the result with the exact words, offsets and
 * messages expected. They cover the encoding of single instructions, the lists of names and
 * strings that need patching, the refusals with their line numbers, and the adding of code to a
 * game. A format number of 14 selects the older encoding, which differs in opcodes and in where a
 * function's offset points. The last test carries source positions through the side file and reads
 * them back with the runtime's own lookup.
 */
#include "datafile/bytecode_assembler.h"
#include "datafile/debug_side_file.h"

#include "script/code/debug_side_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace datafile;

namespace {

// Copies the bytes as they lie in memory, so the expected words are in the machine's byte order.
// Up to three bytes left over at the end would be dropped.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

struct EncodingCase {
    const char* text;
    std::vector<uint32_t> words;
};

// The top byte is the opcode and the operand follows in its own word, except where a short one
// fits the low 16 bits: -2 becomes FFFE. A double is written low word first. A dup count is stored
// less one, so 3 is written as 2. Branches count words from the branch itself: a label on the same
// instruction gives 0, one on the next gives 1.
const EncodingCase encodings[] = {
    {"push.i 7", {0xC0020000, 7}},
    {"push.i.e 7", {0x840F0007}},
    {"push.e -2", {0x800FFFFE}},
    {"push.l 5", {0xC0030000, 5, 0}},
    {"push.d 1.5", {0xC0000000, 0x00000000, 0x3FF80000}},
    {"push.b true", {0xC0040000, 1}},
    {"push.s #3", {0xC0060000, 3}},
    {"push.v self.#7", {0xC005FFFF, 0xA0000007}},
    {"push.v global.#7 index ref", {0xC005FFFB, 0x30000007}},
    {"push.v arg 2 1", {0xC005FFF3, 0xA0000102}},
    {"push.l.v local.#100001", {0xC105FFF9, 0xA00186A1}},
    {"pushv.v other", {0x8005FFFE}},
    {"pop.v.i self.#3", {0x4525FFFF, 0xA0000003}},
    {"pop.e.v swap", {0x455F0004}},
    {"set.v.v lt", {0x15550100}},
    {"add.v.v rule1", {0x0C550100}},
    {"shr.i.i logical", {0x14228000}},
    {"conv.v.b tobool", {0x07450100}},
    {"dup.v 3", {0x86050002}},
    {"dup.v swap 1 2", {0x86059001}},
    {"call.i #4 3", {0xD9020000 | 3, 4}},
    {"call.v 2", {0x99050002}},
    {"ret.v", {0x9C050000}},
    {"chkindex", {0xFF0FFFFF}},
    {"testnull", {0xFF0FFFF6}},
    {"popenv exit", {0xBBF00000}},
    {"top:\nb top", {0xB6000000}},
    {"b next\nnext:\npushenv struct next", {0xB6000001, 0xBA800000}},
};

TEST(BytecodeAssembler, EncodesEachFormOfTheListing)
{
    for (const EncodingCase& c : encodings) {
        EXPECT_EQ(Words(AssembleBytecode(c.text).bytes), c.words) << c.text;
    }
}

TEST(BytecodeAssembler, ListsNamesAtTheOffsetsTheLoaderPatches)
{
    // The instructions start at bytes 0, 8, 16, 24 and 32, each being one word and a one-word
    // operand. A variable is listed at its instruction, so at 8 and 32, but the function at its
    // operand, 16 + 4 = 20.
    const AssembledCode code = AssembleBytecode("push.i 1\npush.v self.hp\ncall.i fib 1\npush.s \"hi\"\npop.v.v global.score");
    ASSERT_EQ(code.variables.size(), 2u);
    EXPECT_EQ(code.variables[0].name, "hp");
    EXPECT_EQ(code.variables[0].offset, 8u);
    EXPECT_EQ(code.variables[0].scope, -1);
    EXPECT_EQ(code.variables[1].offset, 32u);
    ASSERT_EQ(code.functions.size(), 1u);
    EXPECT_EQ(code.functions[0].offset, 20u);  // the operand itself in the current format
    // In the older format the offset is that of the call instruction, not of its operand.
    EXPECT_EQ(AssembleBytecode("call.i fib 1", 14).functions[0].offset, 0u);
    ASSERT_EQ(code.strings.size(), 1u);
    EXPECT_EQ(code.strings[0].name, "hi");
}

TEST(BytecodeAssembler, WritesOlderWordsAsTheLoaderExpectsThem)
{
    // Older set opcodes carry their comparison (0x10 + mode); others have their own numbering.
    EXPECT_EQ(Words(AssembleBytecode("set.i.i ge", 14).bytes), std::vector<uint32_t>{0x15220000});
    EXPECT_EQ(Words(AssembleBytecode("add.i.i", 14).bytes), std::vector<uint32_t>{0x08220000});
    // A label may begin with a digit. The branch goes one word ahead, to the end of the code.
    EXPECT_EQ(Words(AssembleBytecode("b 0lab\n0lab:", 14).bytes), std::vector<uint32_t>{0xB7000001});
}

struct RefusalCase {
    const char* text;
    uint8_t format;
    const char* message;
};

// Some of these are limits of the encoding: 40000 does not fit a signed 16-bit operand, and a dup
// count of 0 has no stored form, as the count is stored less one. The cases with format 14 use
// instructions that only the newer format has.
const RefusalCase refusals[] = {
    {"push.i 1\nfrob.i", 15, "line 2: unknown instruction \"frob.i\""},
    {"push.q 1", 15, "line 1: unknown type suffix \".q\""},
    {"push.i.e 40000", 15, "line 1: 40000 lies outside"},
    {"b nowhere", 15, "line 1: undefined label \"nowhere\""},
    {"dup.v 0", 15, "line 1: 0 lies outside"},
    {"push.l.v local.#4", 14, "line 1: older bytecode has no such instruction"},
    {"popz.v", 14, "line 1: older bytecode has no such instruction"},
    {"set.v.v seq", 14, "line 1: older bytecode has only the typed comparisons"},
    {"push.v self.hp bogus", 15, "line 1: unknown variable flag \"bogus\""},
    {"x:\nx:", 15, "line 2: label \"x\" defined twice"},
};

TEST(BytecodeAssembler, RefusesWhatCannotBeEncodedNamingTheLine)
{
    for (const RefusalCase& c : refusals) {
        // Acceptance is recorded as a failure without ending the loop, so the remaining cases
        // still run. An exception of another type is not caught here and fails the test.
        try {
            AssembleBytecode(c.text, c.format);
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(BytecodeAssembler, RefusesABranchBeyond23Bits)
{
    std::string text = "b far\n";
    // The count comes to 1398102 instructions, or 4194306 words. With the branch's own word the
    // distance is 4194307, just past 4194303, the largest a signed 23-bit number holds.
    for (int i = 0; i < (1 << 22) / 3 + 1; ++i) text += "push.d 0\n";  // three words each
    text += "far:\n";
    EXPECT_THROW(AssembleBytecode(text), std::invalid_argument);
}

TEST(BytecodeAssembler, AddsTheBlockEntryOccurrencesAndStrings)
{
    Game game;
    // "hi" is there beforehand, so its push must reuse index 0, while "there" is appended as index
    // 1. The operand words 1 and 3 of the block show both.
    game.strings = {"hi"};
    const uint32_t index = AddAssembledCode(game, "vsl_Script_f", "push.s \"there\"\npush.s \"hi\"\npush.v self.hp\ncall.i show 2\nexit.i",
                                            CodeEntry{.locals = 1, .argumentWord = 2});
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(game.strings, (std::vector<std::string>{"hi", "there"}));
    const std::vector<uint32_t> words = Words(game.code.blocks[0]);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[3], 0u);
    EXPECT_EQ(game.code.entries[0].name, "vsl_Script_f");
    EXPECT_EQ(game.code.entries[0].argumentWord, 2);
    ASSERT_TRUE(game.variables);
    EXPECT_EQ(game.variables->list[0].name, "hp");
    // The two string pushes take 16 bytes, so the variable's instruction starts at 16; the call
    // follows at 24 with its operand at 28.
    EXPECT_EQ(game.variables->list[0].occurrences[0].offset, 16u);
    EXPECT_EQ(game.functions[0].name, "show");
    EXPECT_EQ(game.functions[0].occurrences[0].offset, 28u);
}

TEST(BytecodeAssembler, PosNamesTheSourcePositionOfTheInstructionsAfterIt)
{
    // A second "pos" at the same offset replaces the first.
    const AssembledCode code = AssembleBytecode("pos 0\npush.i 1\npos 5\npos 7\npush.d 2\npos 12\nexit.i");
    ASSERT_EQ(code.positions.size(), 3u);
    EXPECT_EQ(code.positions[0].offset, 0u);
    EXPECT_EQ(code.positions[0].position, 0u);
    EXPECT_EQ(code.positions[1].offset, 8u) << "after the int32 push and its operand";
    EXPECT_EQ(code.positions[1].position, 7u);
    EXPECT_EQ(code.positions[2].offset, 20u) << "after the double push and its 8-byte operand";
    EXPECT_EQ(code.positions[2].position, 12u);
    EXPECT_THROW(AssembleBytecode("pos -1\nexit.i"), std::invalid_argument);
    EXPECT_THROW(AssembleBytecode("pos\nexit.i"), std::invalid_argument);
}

TEST(BytecodeAssembler, TheSideFileCarriesThePositionsAndTheSource)
{
    Game game;
    AddAssembledCode(game, "plain", "exit.i");
    const char* traced = "pos 3\npush.i 1\npos 9\nexit.i";
    const uint32_t index = AddAssembledCode(game, "traced", traced);
    // One entry for each code up to the traced one, matched by index. The entry of "plain" stays
    // empty, which is why the lookups for code 0 find neither a record nor a source.
    std::vector<CodeDebug> debug(index + 1);
    // Assembling the same listing again gives the same offsets as the code added to the game, so
    // the positions fit it.
    debug[index] = {AssembleBytecode(traced).positions, "a\nb = 1;\nc"};
    ASSERT_TRUE(DebugSideFile_Load(WriteDebugSideFile(game, debug)));
    uint32_t pairs = 0;
    EXPECT_EQ(DebugInfo_FindForCode(0, &pairs), nullptr) << "no record for code without positions";
    const uint8_t* record = DebugInfo_FindForCode(int32_t(index), &pairs);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(pairs, 2u);
    std::vector<uint32_t> words(5);
    std::memcpy(words.data(), record, 20);
    // After the leading word come the two pairs, each a byte offset and its source position: 0
    // with 3, then 8 with 9, as the push takes 8 bytes.
    EXPECT_EQ(words, (std::vector<uint32_t>{4, 0, 3, 8, 9}));
    EXPECT_EQ(DebugInfo_SourceForCode(0), nullptr);
    EXPECT_STREQ(DebugInfo_SourceForCode(int32_t(index)), "a\nb = 1;\nc");
    // The lookups take no handle, so the loaded side file is state shared by the whole process and
    // is released before other tests run.
    DebugSideFile_Free();
}

}  // namespace
