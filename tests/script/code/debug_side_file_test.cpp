// The debug side file's reader: a good file gives each code index its line record and source
// text; a damaged one is refused whole with one console line, and the game has no debug
// information.
#include "script/code/debug_side_file.h"

#include "core/collections/little_endian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A side file with one code index: DBGI {map [0], records [offset]} and its record of `words`,
// SCPT {offsets [at]} pointing at a word that names the text.
struct SideFileBuilder {
    std::vector<uint32_t> recordWords = {2, 0, 5};  // count 2: one pair (offset 0, position 5)
    std::string text = "a = 1;\nb = 2;";

    // Writes the sizes and offsets as zeros first and patches them once the positions are known.
    // The damage callback runs last, on the finished bytes, so nothing written here repairs what
    // it changed.
    std::vector<uint8_t> Build(const std::function<void(std::vector<uint8_t>&, size_t dbgi, size_t scpt)>& damage = {}) const
    {
        std::vector<uint8_t> out;
        // Appends one little-endian word and returns its offset. An offset stays valid when the
        // vector grows, which a pointer into it would not.
        auto word = [&](uint32_t value) {
            size_t at = out.size();
            out.resize(at + 4);
            LittleEndian_Write<uint32_t>(out.data() + at, value);
            return at;
        };
        out.insert(out.end(), {'F', 'O', 'R', 'M'});
        word(0);
        // DBGI: n=1, map [0], m=1, offsets [record], then the record inside the chunk.
        out.insert(out.end(), {'D', 'B', 'G', 'I'});
        size_t dbgiSize = word(0);
        // The chunk's contents start here, after its tag and size word. With one code index the
        // count is at +0, the map at +4, the record count at +8 and the record's offset at +12;
        // the damage cases rely on this layout.
        size_t dbgi = out.size();
        word(1);
        word(0);
        word(1);
        size_t recordOffset = word(0);
        // Offsets count from the start of the file, not of the chunk. Here dbgi is 16, the offset
        // word sits at 28 and the record begins at 32.
        LittleEndian_Write<uint32_t>(out.data() + recordOffset, uint32_t(out.size()));
        for (uint32_t value : recordWords) word(value);
        LittleEndian_Write<uint32_t>(out.data() + dbgiSize, uint32_t(out.size() - dbgi));
        // SCPT: n=1, offsets [pointer word], the pointer word, the text.
        out.insert(out.end(), {'S', 'C', 'P', 'T'});
        size_t scptSize = word(0);
        size_t scpt = out.size();
        word(1);
        size_t pointerOffset = word(0);
        size_t pointer = word(0);
        // The text is reached in two steps: the offset table names the pointer word, and that word
        // names the text. With the default record these are at 56, 60 and 64.
        LittleEndian_Write<uint32_t>(out.data() + pointerOffset, uint32_t(pointer));
        LittleEndian_Write<uint32_t>(out.data() + pointer, uint32_t(out.size()));
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
        while (out.size() % 4 != 0) out.push_back(0);
        // The size includes the terminator and the padding. The default text has 13 characters, so
        // it ends at 78 with its zero, is padded to 80, and the chunk's size is 80 - 52 = 28.
        LittleEndian_Write<uint32_t>(out.data() + scptSize, uint32_t(out.size() - scpt));
        // The FORM size leaves out its own tag and size word: 72 for the default file of 80 bytes.
        LittleEndian_Write<uint32_t>(out.data() + 4, uint32_t(out.size() - 8));
        if (damage) damage(out, dbgi, scpt);
        return out;
    }
};

class DebugSideFile : public ::testing::Test {
protected:
    // The loaded file is shared state that the lookups reach without a handle, so it is freed
    // after each test to keep it out of the next one.
    void TearDown() override { DebugSideFile_Free(); }
};

TEST_F(DebugSideFile, AGoodFileGivesRecordsAndSources)
{
    ASSERT_TRUE(DebugSideFile_Load(SideFileBuilder().Build()));
    uint32_t pairs = 0;
    const uint8_t* record = DebugInfo_FindForCode(0, &pairs);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(pairs, 1u);
    // The record starts with its word count, so the first pair's offset is at byte 4 and its
    // position at byte 8.
    EXPECT_EQ(LittleEndian_Read<uint32_t>(record + 8), 5u);
    EXPECT_STREQ(DebugInfo_SourceForCode(0), "a = 1;\nb = 2;");
    EXPECT_EQ(DebugInfo_FindForCode(1, &pairs), nullptr);
    EXPECT_EQ(DebugInfo_FindForCode(-1, &pairs), nullptr);
    EXPECT_EQ(DebugInfo_SourceForCode(1), nullptr);
}

TEST_F(DebugSideFile, AnOddWordCountDropsItsLastWord)
{
    SideFileBuilder builder;
    // A count of 3 gives 3 / 2 = 1 pair. The 99 would be an offset without a position, and the
    // file is still accepted.
    builder.recordWords = {3, 0, 5, 99};
    ASSERT_TRUE(DebugSideFile_Load(builder.Build()));
    uint32_t pairs = 0;
    ASSERT_NE(DebugInfo_FindForCode(0, &pairs), nullptr);
    EXPECT_EQ(pairs, 1u);
}

TEST_F(DebugSideFile, ADamagedFileIsRefusedWholeWithOneLine)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&, size_t, size_t)> damage;
        // Null where the exact wording is not compared; the output must then hold exactly one
        // newline.
        const char* line;
    };
    const Case cases[] = {
        {"wrong size word", [](std::vector<uint8_t>& b, size_t, size_t) { LittleEndian_Write<uint32_t>(b.data() + 4, 7); },
         "Debug side file ignored: size word 7 is not the file's\n"},
        {"map index out of range", [](std::vector<uint8_t>& b, size_t dbgi, size_t) { LittleEndian_Write<uint32_t>(b.data() + dbgi + 4, 1); },
         "Debug side file ignored: DBGI map index 1 out of range\n"},
        {"map count past the chunk", [](std::vector<uint8_t>& b, size_t dbgi, size_t) { LittleEndian_Write<uint32_t>(b.data() + dbgi, 0xFFFFFFFF); },
         "Debug side file ignored: DBGI map count past the chunk\n"},
        {"record offset past the end", [](std::vector<uint8_t>& b, size_t dbgi, size_t) { LittleEndian_Write<uint32_t>(b.data() + dbgi + 12, 100000); },
         "Debug side file ignored: DBGI record offset 100000 past the end\n"},
        {"record count past the end", [](std::vector<uint8_t>& b, size_t dbgi, size_t) {
             uint32_t record = LittleEndian_Read<uint32_t>(b.data() + dbgi + 12);
             // 0x40000000 words of 4 bytes are 2^32 bytes, a length that wraps to 0 in 32-bit
             // arithmetic.
             LittleEndian_Write<uint32_t>(b.data() + record, 0x40000000);
         }, nullptr},
        {"SCPT offset past the end", [](std::vector<uint8_t>& b, size_t, size_t scpt) { LittleEndian_Write<uint32_t>(b.data() + scpt + 4, 100000); },
         "Debug side file ignored: SCPT offset 100000 past the end\n"},
        {"SCPT text unterminated", [](std::vector<uint8_t>& b, size_t, size_t scpt) {
             uint32_t pointer = LittleEndian_Read<uint32_t>(b.data() + scpt + 4);
             // Points the text at the file's last byte, which then becomes a nonzero character, so
             // no terminator is found before the end.
             LittleEndian_Write<uint32_t>(b.data() + pointer, uint32_t(b.size() - 1));
             b.back() = 'x';
         }, nullptr},
        {"not a FORM", [](std::vector<uint8_t>& b, size_t, size_t) { b[0] = 'X'; }, "Debug side file ignored: not a FORM file\n"},
    };
    for (const Case& entry : cases) {
        // A good file is loaded first, so the checks below also show that a refused load leaves
        // nothing of the earlier file behind. It happens before the capture, which keeps its
        // output out of the comparison.
        ASSERT_TRUE(DebugSideFile_Load(SideFileBuilder().Build()));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(DebugSideFile_Load(SideFileBuilder().Build(entry.damage))) << entry.name;
        std::string printed = testing::internal::GetCapturedStdout();
        if (entry.line != nullptr) EXPECT_EQ(printed, entry.line) << entry.name;
        else EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << entry.name << ": " << printed;
        EXPECT_FALSE(DebugSideFile_Loaded()) << entry.name;
        EXPECT_EQ(DebugInfo_FindForCode(0, nullptr), nullptr) << entry.name;
        EXPECT_EQ(DebugInfo_SourceForCode(0), nullptr) << entry.name;
    }
}

}  // namespace
