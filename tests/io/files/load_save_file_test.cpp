/*
 * Exercises the C-like file streams over the sandbox's two folders: a file is looked for in the
 * save area and in the game's folder, and what is written lands in the save area when the stream
 * is closed. The tests therefore close a written stream before they read the file back from disk.
 * They also fix the return counts of writing text and of reading numbers.
 */
#include "io/files/load_save_file.h"

#include "io/sandbox/sandbox_folders_fixture.h"

#include <string>

namespace {

using LoadSaveStreams = SandboxFolders;

std::string Rest(LoadSaveFile* stream)
{
    std::string text;
    // The character stays an int32_t until it has been compared, so the end marker is not mistaken
    // for a byte such as 0xEF.
    for (int32_t c = LoadSave_fgetc(stream); c != kLoadSaveEof; c = LoadSave_fgetc(stream)) text += char(c);
    return text;
}

}  // namespace

TEST_F(LoadSaveStreams, MissingFilesOpenOnlyForWriting)
{
    EXPECT_EQ(LoadSave_fopen("missing.txt", "r"), nullptr);
    LoadSaveFile* stream = LoadSave_fopen("missing.txt", "w");
    ASSERT_NE(stream, nullptr);
    // A new stream for writing is empty, so it is at its end at once; closing it still creates the
    // file.
    EXPECT_TRUE(LoadSave_feof(stream));
    LoadSave_fclose(stream);
    EXPECT_TRUE(std::filesystem::exists(saveArea / "missing.txt"));
    EXPECT_EQ(ReadFile(saveArea / "missing.txt"), "");
}

TEST_F(LoadSaveStreams, AppendingWritesBackIntoTheSaveArea)
{
    WriteFile(game / "five.txt", "12345");
    LoadSaveFile* stream = LoadSave_fopen("five.txt", "a");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(LoadSave_fwrite("678", 1, 3, stream), 3);
    LoadSave_fclose(stream);
    EXPECT_EQ(ReadFile(saveArea / "five.txt"), "12345678");
    EXPECT_EQ(ReadFile(game / "five.txt"), "12345") << "the game's copy stays";
}

TEST_F(LoadSaveStreams, TextModeSkipsTheByteOrderMarkAndLineFeedsGainCarriageReturns)
{
    WriteFile(game / "bom.txt", "\xEF\xBB\xBFhi");
    // Both streams are open on one file, each with its own position; only the text one skips the
    // three mark bytes.
    LoadSaveFile* text = LoadSave_fopen("bom.txt", "rt");
    LoadSaveFile* binary = LoadSave_fopen("bom.txt", "rb");
    EXPECT_EQ(Rest(text), "hi");
    EXPECT_EQ(Rest(binary), "\xEF\xBB\xBFhi");
    LoadSave_fclose(text);
    LoadSave_fclose(binary);

    LoadSaveFile* lines = LoadSave_fopen("lines.txt", "w");
    // Three characters count as 4 because the lone line feed gains a carriage return.
    EXPECT_EQ(LoadSave_fputs(lines, "a\nb"), 4);
    // Five characters become 6: the first line feed gains a carriage return, and the existing pair
    // is left as it is.
    EXPECT_EQ(LoadSave_fputs(lines, "\nc\r\nd"), 6);
    LoadSave_fclose(lines);
    EXPECT_EQ(ReadFile(saveArea / "lines.txt"), "a\r\nb\r\nc\r\nd");
}

TEST_F(LoadSaveStreams, RealsAreReadWithinTheStream)
{
    WriteFile(game / "number.txt", "  12.5xyz");
    LoadSaveFile* stream = LoadSave_fopen("number.txt", "r");
    double value = 0;
    // The count of 4 covers "12.5" and not the two blanks before it, though both are consumed: the
    // next character is the x.
    EXPECT_EQ(LoadSave_ReadReal(stream, &value), 4);
    EXPECT_EQ(value, 12.5);
    EXPECT_EQ(LoadSave_fgetc(stream), 'x');
    LoadSave_fclose(stream);

    LoadSaveFile* written = LoadSave_fopen("written.txt", "w");
    LoadSave_fputs(written, "3.25");
    // A stream opened for writing can be read as well, once it is moved back to its start.
    LoadSave_fseek(written, 0, 0);
    EXPECT_EQ(LoadSave_ReadReal(written, &value), 4);
    EXPECT_EQ(value, 3.25);
    EXPECT_EQ(LoadSave_ReadReal(written, &value), 0) << "at the end of a written stream";
    EXPECT_TRUE(LoadSave_AtLineEnd(written));
    LoadSave_fclose(written);
}
