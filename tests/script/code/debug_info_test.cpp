// The debug side file's lookups: the entry of a bytecode offset, the source line of an entry
// (counted in code points, renumbered by "#line"), and the text of that line.
#include "script/code/debug_info.h"

#include "script/code/code.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A debug-info table over {offset, position} pairs, with `extra` bytes of a partial entry after.
struct Table {
    // Flattens the pairs into consecutive words, offset then position, so each entry takes 8
    // bytes. The buffer borrows the storage of words, so a copied Table would still point at the
    // original's memory.
    explicit Table(std::vector<std::pair<uint32_t, uint32_t>> entries, int32_t extra = 0)
    {
        for (auto [offset, position] : entries) {
            words.push_back(offset);
            words.push_back(position);
        }
        // One spare word behind the entries, so that a size with 4 extra bytes still covers memory
        // the vector owns. It has to be pushed before the pointer is taken, because push_back may
        // move the storage.
        words.push_back(0xFFFFFFFF);
        buffer.bytes = reinterpret_cast<uint8_t*>(words.data());
        buffer.size = int32_t(entries.size() * 8) + extra;
    }
    std::vector<uint32_t> words;
    VMBuffer buffer;
};

TEST(DebugInfo, FindEntryTakesTheLastEntryNotAboveTheOffset)
{
    // 28 bytes: three whole entries and half of a fourth, which must not count as an entry. Offset
    // 1000 therefore still gives position 30.
    Table table({{4, 10}, {12, 20}, {24, 30}}, 4);
    struct Case {
        int32_t offset;
        int64_t position;  // -1: no entry
    };
    const Case cases[] = {{0, -1}, {3, -1}, {4, 10}, {11, 10}, {12, 20}, {23, 20}, {24, 30}, {1000, 30}};
    for (const Case& entry : cases) {
        const uint8_t* found = DebugInfo_FindEntry(&table.buffer, entry.offset);
        if (entry.position < 0) {
            EXPECT_EQ(found, nullptr) << entry.offset;
        } else {
            ASSERT_NE(found, nullptr) << entry.offset;
        }
        // A failed EXPECT_EQ does not end the test, so the pointer is checked again before it is
        // read.
        if (found != nullptr) {
            EXPECT_EQ(DebugInfo_Position(found), uint32_t(entry.position)) << entry.offset;
        }
    }
    EXPECT_EQ(DebugInfo_FindEntry(nullptr, 0), nullptr);
    Table empty({}, 4);
    EXPECT_EQ(DebugInfo_FindEntry(&empty.buffer, 0), nullptr);
}

TEST(DebugInfo, LinesCountCodePointsAndFollowLineDirectives)
{
    static const char source[] = "a = 1;\n\xC3\xA9\xC3\xA9 = 2;\n#line main 100\nb = 3;\nc = 4;";
    // Code points: "a = 1;" 0-5, newline 6, "éé = 2;" 7-13, newline 14, "#line main 100" 15-28,
    // newline 29, "b = 3;" 30-35, newline 36, "c = 4;" 37-42.
    struct Case {
        uint32_t position;
        int32_t line;
        const char* file;
        const char* text;
    };
    // The directive's own line already reports 100 and the next ones count on from it. Position 31
    // lies in "b = 3;", while byte 31 is the newline that ends the directive, so counting bytes
    // would give the wrong line. Position 500 is past the end and falls to the last line.
    const Case cases[] = {
        {0, 1, "", "a = 1;"},
        {8, 2, "", "\xC3\xA9\xC3\xA9 = 2;"},
        {13, 2, "", "\xC3\xA9\xC3\xA9 = 2;"},
        {20, 100, "main", "#line main 100"},
        {31, 101, "main", "b = 3;"},
        {40, 102, "main", "c = 4;"},
        {500, 102, "", "c = 4;"},
    };
    for (const Case& entry : cases) {
        uint32_t words[2] = {0, entry.position};
        const auto* at = reinterpret_cast<const uint8_t*>(words);
        std::string file;
        EXPECT_EQ(DebugInfo_GetLine(at, source, &file), entry.line) << entry.position;
        if (entry.position < 500) {
            EXPECT_EQ(file, entry.file) << entry.position;
        }
        EXPECT_EQ(DebugInfo_SourceLineText(at, source), entry.text) << entry.position;
    }
    EXPECT_EQ(DebugInfo_GetLine(nullptr, source), -1);
    EXPECT_EQ(DebugInfo_SourceLineText(nullptr, source), "<unknown source line>");
}

TEST(DebugInfo, ALongLineIsCutAt255BytesOnACodePointBoundary)
{
    std::string text = "x" + std::string(200, 'a');
    // The line is 201 + 40 * 2 = 281 bytes long. A cut at 255 leaves 54 bytes for the two-byte
    // characters, which is exactly 27 whole ones.
    for (int i = 0; i < 40; ++i) text += "\xC3\xA9";
    static std::string source;
    source = text;
    uint32_t words[2] = {0, 3};
    std::string line = DebugInfo_SourceLineText(reinterpret_cast<const uint8_t*>(words), source.c_str());
    EXPECT_EQ(line.size(), 255u);
    EXPECT_EQ(line.substr(0, 201), text.substr(0, 201));
}

}  // namespace
