// The bytecode listing: instructions named by their top byte with their bytes, suffixes and
// operands, and a block whose last operand runs past its end listed without reading past it.
#include "script/vm/vm_listing.h"

#include "core/consoles/console.h"
#include "core/data_image/game_data.h"
#include "script/code/code.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string List(const std::vector<uint32_t>& words, int32_t size = -1)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    VMBuffer buffer;
    buffer.bytes = bytes.data();
    buffer.size = size < 0 ? int32_t(bytes.size()) : size;
    TErrStreamConsole console;
    VM_DisassembleBuffer("test", &buffer, &console);
    return console.Text();
}

TEST(VmListing, InstructionsListAsTheirTopByteSays)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        const char* line;  // the expected last line
    };
    const Case cases[] = {
        {"push.i of 0xFFFF", {0x8402FFFF}, "[00000000] 8402ffff : ffff0284                 push.i.i  -1\n"},
        {"a branch back one instruction", {0, 0, 0, 0, 0xB67FFFFF},
         "[00000010] b67fffff : ffff7fb6                 b         0x0000000c\n"},
        {"a true boolean", {0xC0040000, 1}, "[00000000] c0040000 : 000004c001000000         push.b    true\n"},
        {"a boolean of 2", {0xC0040000, 2}, "[00000000] c0040000 : 000004c002000000         push.b    false\n"},
        {"an int32 operand", {0xC0020000, 7}, "[00000000] c0020000 : 000002c007000000         push.i    7\n"},
        {"two types", {0x08220000}, "[00000000] 08220000 : 00002208                 mul.i.i   \n"},
        {"an unknown byte", {0x03000000}, "[00000000] 03000000 : 00000003                 unknown.d.d\n"},
        
    };
    for (const Case& entry : cases) {
        std::string listed = List(entry.words);
        size_t lastLine = listed.rfind('\n', listed.size() - 2);
        std::string last = lastLine == std::string::npos ? listed : listed.substr(lastLine + 1);
        EXPECT_EQ(last, entry.line) << entry.name;
    }
}

// A string operand lists its entry of the string table in double quotes; an empty entry, a
// missing one and an index past the table list as two double quotes.
TEST(VmListing, StringOperandsListTheirEntryInQuotes)
{
    // The table {count, entry offsets} at 0, then the entries {length, text}: "hi" and "".
    std::vector<uint32_t> image = {3, 16, 24, 0, 2, 'h' | 'i' << 8, 0, 0};
    GameData.image = reinterpret_cast<uint8_t*>(image.data());
    GameData.stringCount = 3;
    const struct {
        uint32_t index;
        const char* line;
    } cases[] = {
        {0, "[00000000] c0060000 : 000006c000000000         push.s    \"hi\"\n"},
        {1, "[00000000] c0060000 : 000006c001000000         push.s    \"\"\n"},
        {2, "[00000000] c0060000 : 000006c002000000         push.s    \"\"\n"},
        {9, "[00000000] c0060000 : 000006c009000000         push.s    \"\"\n"},
    };
    for (const auto& entry : cases) EXPECT_EQ(List({0xC0060000, entry.index}), entry.line) << entry.index;
    GameData = GameDataState{};
}

TEST(VmListing, AnOperandPastTheEndEndsTheListingWithoutReadingIt)
{
    // A double operand (8 bytes) with only 4 left in the block.
    std::string listed = List({0xC0000000, 0x11111111, 0x22222222}, 8);
    EXPECT_EQ(listed, "[00000000] c0000000 : 000000c011111111         push.d    \n");
}

TEST(VmListing, OperandSizesFollowTheFirstType)
{
    const uint32_t sizes[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t type = 0; type < 16; ++type) EXPECT_EQ(InstructionOperandSize(type), sizes[type]) << type;
}

}  // namespace
