/*
 * Exercises the binary and text file builtins through the builtin table, and checks the bytes that
 * end up in the save area. An open builtin returns a slot id, the other calls take that id, and
 * the close gives the slot back. Files are looked for in the save area and then in the game's
 * folder, while writes go to the save area. Text written is held back until its slot is closed, so
 * the tests close a file before they read it from disk.
 */
#include "io/files/file_builtins_fixture.h"
#include "io/files/file_slots.h"
#include "io/files/ini_builtins.h"

#include "error_capture.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Shorthands for builtins with one argument: Id passes a name, Op and TextOp pass a slot id. Id
// and Op give -999 when the result is no number.
class FileSlots : public FileBuiltins {
protected:
    static double Id(const char* builtin, const std::string& name) { return Number(builtin, {S(name)}); }
    static double Op(const char* builtin, double id) { return Number(builtin, {N(id)}); }
    static std::string TextOp(const char* builtin, double id) { return Text(builtin, {N(id)}); }
};

TEST_F(FileSlots, ThirtyOneOfEachKindOpen)
{
    ErrorsShown shown;
    // Both kinds are opened in turn and get the same id each time, so each kind counts its own
    // slots, from 1 to 31.
    for (int i = 1; i <= 31; ++i) {
        EXPECT_EQ(Number("file_bin_open", {S("b" + std::to_string(i)), N(1)}), i);
        EXPECT_EQ(Id("file_text_open_from_string", "t"), i);
    }
    std::string printed = ErrorsOf([] { EXPECT_EQ(Number("file_bin_open", {S("b32"), N(1)}), -1); });
    EXPECT_TRUE(Mentions(printed, "Cannot open another file (maximum exceeded)."));
    printed = ErrorsOf([] { EXPECT_EQ(Id("file_text_open_write", "t32"), -1); });
    EXPECT_TRUE(Mentions(printed, "Cannot open another file (maximum exceeded)."));
    // Slot 7 is freed while 1 to 6 and 8 to 31 stay open, so the next open has to land on 7.
    Op("file_bin_close", 7);
    EXPECT_EQ(Number("file_bin_open", {S("again"), N(1)}), 7) << "the lowest free slot";
}

TEST_F(FileSlots, BinaryFilesKeepTheirContentAndModes)
{
    ErrorsShown shown;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Number("file_bin_open", {S("missing"), N(0)}), -1);
    EXPECT_TRUE(Mentions(testing::internal::GetCapturedStdout(), "Error opening binary file missing"));
    EXPECT_EQ(Number("file_bin_open", {S("x"), N(0)}), -1) << "no slot was taken";

    WriteFile(saveArea / "data.bin", std::string("\x01\xFF\x03", 3));
    // Mode 2 reads and writes without emptying the file, so the bytes that are not overwritten
    // survive.
    const double id = Number("file_bin_open", {S("data.bin"), N(2)});
    EXPECT_EQ(Op("file_bin_size", id), 3);
    EXPECT_EQ(Op("file_bin_read_byte", id), 1);
    EXPECT_EQ(Op("file_bin_read_byte", id), 255) << "0xFF is a byte, not the end";
    Number("file_bin_seek", {N(id), N(0)});
    // Only the low byte is stored: 0x142 becomes 0x42.
    Call("file_bin_write_byte", {N(id), N(0x142)});
    Op("file_bin_close", id);
    EXPECT_EQ(ReadFile(saveArea / "data.bin"), std::string("\x42\xFF\x03", 3));

    const double reading = Number("file_bin_open", {S("data.bin"), N(0)});
    Call("file_bin_write_byte", {N(reading), N(9)});
    // The file has 3 bytes, so position 3 is its end; a read there gives 0 and an error.
    Number("file_bin_seek", {N(reading), N(3)});
    const std::string printed = ErrorsOf([&] { EXPECT_EQ(Op("file_bin_read_byte", reading), 0); });
    EXPECT_TRUE(Mentions(printed, "Error reading byte."));
    Op("file_bin_close", reading);
    EXPECT_EQ(ReadFile(saveArea / "data.bin"), std::string("\x42\xFF\x03", 3)) << "mode 0 writes nothing";

    const double writing = Number("file_bin_open", {S("sub/new.bin"), N(1)});
    EXPECT_TRUE(fs::is_directory(saveArea / "sub")) << "folders are made as the file opens";
    EXPECT_TRUE(Mentions(ErrorsOf([&] { Op("file_bin_read_byte", writing); }), "Error reading byte."));
    Call("file_bin_write_byte", {N(writing), N(7)});
    // The rewrite drops the 7 already written and goes back to the start, so the file ends up
    // holding the 8 alone.
    Op("file_bin_rewrite", writing);
    Call("file_bin_write_byte", {N(writing), N(8)});
    Op("file_bin_close", writing);
    EXPECT_EQ(ReadFile(saveArea / "sub/new.bin"), "\x08");
    // 31 is a valid id with nothing open in it.
    EXPECT_TRUE(Mentions(ErrorsOf([] { Op("file_bin_close", 31); }), "Trying to close unopened file."));
}

TEST_F(FileSlots, TextFilesReadLinesStringsAndNumbers)
{
    ErrorsShown shown;
    // read_string stops before the line end and does not move past it, so a second call gives an
    // empty text. readln takes what is left of the line together with its "\r\n".
    WriteFile(saveArea / "lines.txt", "a\r\nb");
    const double id = Id("file_text_open_read", "lines.txt");
    EXPECT_EQ(TextOp("file_text_read_string", id), "a");
    EXPECT_EQ(TextOp("file_text_read_string", id), "") << "the line end stays unread";
    EXPECT_EQ(Op("file_text_eoln", id), 1);
    EXPECT_EQ(TextOp("file_text_readln", id), "\r\n");
    EXPECT_EQ(TextOp("file_text_read_string", id), "b");
    EXPECT_EQ(Op("file_text_eof", id), 1);
    EXPECT_EQ(TextOp("file_text_readln", id), "");
    Op("file_text_close", id);

    // The length is 8: three bytes of BOM, "x", 0xFF, "y", the newline and "z". The last line has
    // no line end, so readln returns just "z".
    WriteFile(game / "bytes.txt", std::string("\xEF\xBB\xBFx\xFFy\nz", 8));
    const double bytes = Id("file_text_open_read", "bytes.txt");
    EXPECT_EQ(TextOp("file_text_readln", bytes), "x\xFFy\n") << "a 0xFF byte mid-line is read, BOM skipped";
    EXPECT_EQ(TextOp("file_text_readln", bytes), "z");
    Op("file_text_close", bytes);

    // read_real skips the leading spaces, takes "12.5" and leaves "abc" for the next read.
    const double numbers = Id("file_text_open_from_string", "  12.5abc");
    EXPECT_EQ(Op("file_text_read_real", numbers), 12.5);
    EXPECT_EQ(TextOp("file_text_read_string", numbers), "abc");
    EXPECT_TRUE(Mentions(ErrorsOf([&] { Call("file_text_writeln", {N(numbers)}); }), "File not opened for writing."));

    testing::internal::CaptureStdout();
    EXPECT_EQ(Number("file_text_open_from_string", {N(42)}), -1);
    EXPECT_EQ(Id("file_text_open_read", "nowhere.txt"), -1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Mentions(printed, "ERROR!!! :: wrong type for filename"));
    EXPECT_TRUE(Mentions(printed, "ERROR!!! :: Failed to open file: nowhere.txt"));
    // 32 lies beyond the last slot id, 31, and gives the same kind of error as a slot that is not
    // open.
    EXPECT_TRUE(Mentions(ErrorsOf([] { Op("file_text_close", 32); }), "Trying to close text file that has not been opened."));
}

TEST_F(FileSlots, TextFilesWriteWithCrLfAndAppendAfterTheShippedCopy)
{
    const double id = Id("file_text_open_write", "out/w.txt");
    // A lone "\n" is written as "\r\n", and the "\r\n" in the next text is not doubled.
    Call("file_text_write_string", {N(id), S("x\ny")});
    Call("file_text_write_string", {N(id), S("|x\r\ny|")});
    // Numbers are followed by a space and keep six significant digits, so 1234567 is written as
    // 1.23457e+06.
    Call("file_text_write_real", {N(id), N(1.5)});
    Call("file_text_write_real", {N(id), N(1234567)});
    Op("file_text_writeln", id);
    EXPECT_FALSE(fs::exists(saveArea / "out/w.txt")) << "nothing reaches the disk before the close";
    Op("file_text_close", id);
    EXPECT_EQ(ReadFile(saveArea / "out/w.txt"), "x\r\ny|x\r\ny|1.5 1.23457e+06 \r\n");

    WriteFile(game / "log.txt", "shipped\r\n");
    // The file exists only in the game's folder, so its content is carried into the save area
    // first and the new text follows it; the shipped file stays as it was.
    const double append = Id("file_text_open_append", "log.txt");
    Call("file_text_write_string", {N(append), S("added")});
    Op("file_text_close", append);
    EXPECT_EQ(ReadFile(saveArea / "log.txt"), "shipped\r\nadded");
    EXPECT_EQ(ReadFile(game / "log.txt"), "shipped\r\n");
}

TEST_F(FileSlots, GameEndWritesOpenSlotsAndTheIni)
{
    WriteFile(saveArea / "keep.bin", "old");
    const double text = Id("file_text_open_write", "t.txt");
    Call("file_text_write_string", {N(text), S("text")});
    // Mode 1 empties an existing file: "old" becomes "b", not "bld".
    const double binary = Number("file_bin_open", {S("keep.bin"), N(1)});
    Call("file_bin_write_byte", {N(binary), N('b')});
    Call("ini_open", {S("end.ini")});
    Call("ini_write_string", {S("s"), S("k"), S("v")});
    // Neither the slots nor the ini were closed by the test, so these two calls have to write out
    // what is pending.
    IniBuiltins_CloseCurrent();
    FileSlots_CloseAll();
    EXPECT_EQ(ReadFile(saveArea / "t.txt"), "text");
    EXPECT_EQ(ReadFile(saveArea / "keep.bin"), "b");
    EXPECT_EQ(ReadFile(saveArea / "end.ini"), "[s]\r\nk=\"v\"\r\n");
}

}  // namespace
