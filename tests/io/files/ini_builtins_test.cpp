/*
 * Drives the ini_* builtins by name against a single current ini, opened from a file or from a
 * string. Reads and writes go to that ini. Closing one opened from a string gives back its
 * serialised text, and closing a changed one opened by file name writes the file into the save
 * area, so a test closes or flushes before it looks at the disk. What the parser accepts also
 * decides which writes are refused, because a written file has to read back as the same sections
 * and keys.
 */
#include "io/files/file_builtins_fixture.h"
#include "io/files/ini_builtins.h"

#include "error_capture.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class IniBuiltins : public FileBuiltins {
protected:
    void TearDown() override
    {
        // The current ini outlives a test body, so one left open here would still be open in the
        // next test.
        Text("ini_close", {});
        FileBuiltins::TearDown();
    }

    static std::string Read(const char* section, const char* key)
    {
        // The default stands for a missing key, so a stored value of "(none)" could not be told
        // from no value.
        return Text("ini_read_string", {S(section), S(key), S("(none)")});
    }
    static void Write(const std::string& section, const std::string& key, const std::string& value)
    {
        Call("ini_write_string", {S(section), S(key), S(value)});
    }
};

TEST_F(IniBuiltins, TextsReadIntoSectionsAndKeys)
{
    // An empty value, or one that is only a comment, stores no key, so the default comes back. A
    // line without an equals sign runs on into the next key, which gives the key "junk\r\nk", and
    // a repeated key reads as its last value.
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"[a]\r\nk = v ; note\r\n", "a", "k", "v"},
        {"[a]\r\nk2 = 'x ; y'  ; c\r\n", "a", "k2", "x ; y"},
        {"[a]\r\nk=\r\n", "a", "k", "(none)"},
        {"[a]\r\nk= ; only a comment\r\n", "a", "k", "(none)"},
        {"[a]\r\n=v\r\n", "a", "", "v"},
        {"[a]\r\njunk\r\nk=1", "a", "junk\r\nk", "1"},
        {"[a]\r\na=b#c\r\n", "a", "a", "b"},
        {"k=early\r\n[a]\r\n", "a", "k", "(none)"},
        {"[a]\r\nk=1\r\nk=2\r\n", "a", "k", "2"},
        {"[a]\n; comment\nk=1\n", "a", "k", "1"},
        {"[A]\r\nk=1\r\n", "a", "k", "(none)"},
        {"[a]\r\nk=\"cut\"here\"\r\n", "a", "k", "cut"},
    };
    for (const Case& c : cases) {
        // Opening replaces the ini of the previous case; no close is needed in between.
        Call("ini_open_from_string", {S(c.text)});
        EXPECT_EQ(Read(c.section, c.key), c.value) << c.text;
    }
    Call("ini_open_from_string", {S("[A]\r\nk=1\r\n")});
    EXPECT_EQ(Number("ini_section_exists", {S("a")}), 0) << "sections are case-sensitive";
    EXPECT_EQ(Number("ini_section_exists", {S("A")}), 1);
}

TEST_F(IniBuiltins, SerialisingWritesNewestFirstAndTwiceRestoresTheOrder)
{
    // The values are quoted already because the serialiser quotes them; only then can two passes
    // give exactly the same bytes. One pass turns a, b into b, a and k1, k2 into k2, k1, and the
    // second turns both back.
    const std::string text = "[a]\r\nk1=\"1\"\r\nk2=\"2\"\r\n[b]\r\nk3=\"3\"\r\n";
    Call("ini_open_from_string", {S(text)});
    const std::string once = Text("ini_close", {});
    EXPECT_EQ(once, "[b]\r\nk3=\"3\"\r\n[a]\r\nk2=\"2\"\r\nk1=\"1\"\r\n");
    Call("ini_open_from_string", {S(once)});
    EXPECT_EQ(Text("ini_close", {}), text);
    EXPECT_EQ(Text("ini_close", {}), "") << "no ini open";

    // An empty text still opens an ini that takes writes.
    Call("ini_open_from_string", {S("")});
    Call("ini_write_real", {S("n"), S("half"), N(0.5)});
    Call("ini_write_real", {S("n"), S("big"), N(1e300)});
    EXPECT_EQ(Read("n", "half"), "0.500000");
    const std::string big = Read("n", "big");
    // 1e300 has 301 digits before the point; the point and six decimals add the other 7.
    EXPECT_EQ(big.size(), 301u + 7u) << "all 301 integer digits, no length limit";
    EXPECT_TRUE(big.starts_with("10000000000000000525") && big.ends_with(".000000")) << big;
    EXPECT_EQ(Number("ini_read_real", {S("n"), S("half"), N(7)}), 0.5);
    EXPECT_EQ(Number("ini_read_real", {S("n"), S("none"), N(7)}), 7);
}

TEST_F(IniBuiltins, ValuesTheParserWouldMisreadAreQuotedOrRefused)
{
    WriteFile(saveArea / "s.ini", "[user]\r\nname=\"p\"\r\n");
    Call("ini_open", {S("s.ini")});
    testing::internal::CaptureStdout();
    // Unrefused, this value would read back as a new section [admin]. The next ones would end a
    // section name at its bracket, split a key at its equals sign, lose a key's leading blank, or
    // need a quote that the value does not contain.
    Write("user", "name", "p\r\n[admin]\r\nlevel=9");
    Write("bad]section", "k", "v");
    Write("user", "level=9", "v");
    Write("user", " padded", "v");
    Write("user", "q", "both \" and '");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Mentions(printed, "ini: level=9 not written"));
    Text("ini_close", {});
    EXPECT_EQ(ReadFile(saveArea / "s.ini"), "[user]\r\nname=\"p\"\r\n") << "nothing refused was stored";

    Call("ini_open", {S("s.ini")});
    // A value with one kind of quote can be enclosed in the other kind, so it is kept.
    Write("user", "quote", "say \"hi\"");
    Text("ini_close", {});
    Call("ini_open", {S("s.ini")});
    EXPECT_EQ(Read("user", "quote"), "say \"hi\"");
    EXPECT_EQ(Number("ini_section_exists", {S("admin")}), 0);
}

TEST_F(IniBuiltins, WritesGoToTheSaveAreaAndFlushOnCommand)
{
    WriteFile(game / "shipped.ini", "[s]\r\nk=shipped\r\n");
    Call("ini_open", {S("shipped.ini")});
    EXPECT_EQ(Read("s", "k"), "shipped");
    Write("s", "k", "changed");
    Text("ini_close", {});
    EXPECT_EQ(ReadFile(game / "shipped.ini"), "[s]\r\nk=shipped\r\n");
    Call("ini_open", {S("shipped.ini")});
    EXPECT_EQ(Read("s", "k"), "changed") << "later opens find the save area's copy";

    Write("s", "k", "flushed");
    // Only the value NOW flushes: after LATER the file still holds "changed" although the open ini
    // already says "flushed".
    Write("SYSTEM_COMMAND", "INI_FILE_FLUSH", "LATER");
    EXPECT_EQ(ReadFile(saveArea / "shipped.ini"), "[s]\r\nk=\"changed\"\r\n");
    Write("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
    EXPECT_EQ(ReadFile(saveArea / "shipped.ini"), "[s]\r\nk=\"flushed\"\r\n");
    // The command is acted on and not stored, so it never becomes a section of the file.
    EXPECT_EQ(Number("ini_section_exists", {S("SYSTEM_COMMAND")}), 0);
}

TEST_F(IniBuiltins, AFailedWriteKeepsTheIniChangedUntilItSucceeds)
{
    // A folder under the ini's own name makes the write fail, and the folder inside it keeps it
    // from being empty.
    fs::create_directories(saveArea / "late.ini" / "inside");
    Call("ini_open", {S("late.ini")});
    Write("s", "k", "v");
    testing::internal::CaptureStdout();
    Write("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
    EXPECT_TRUE(Mentions(testing::internal::GetCapturedStdout(), "ini: could not write " + (saveArea / "late.ini").string()));
    fs::remove_all(saveArea / "late.ini");
    // The failed flush left the ini marked as changed, so closing tries the write again now that
    // the folder is gone.
    Text("ini_close", {});
    EXPECT_EQ(ReadFile(saveArea / "late.ini"), "[s]\r\nk=\"v\"\r\n");
}

TEST_F(IniBuiltins, WithoutAnIniTheBuiltinsReport)
{
    ErrorsShown shown;
    // With no ini open a read reports the error and still returns the caller's default.
    EXPECT_TRUE(Mentions(ErrorsOf([] { EXPECT_EQ(Number("ini_read_real", {S("a"), S("b"), N(3)}), 3); }),
                         "Trying to read from undefined INI file"));
    EXPECT_TRUE(Mentions(ErrorsOf([] { Write("a", "b", "c"); }), "Trying to write to undefined INI file"));
    EXPECT_TRUE(Mentions(ErrorsOf([] { Call("ini_key_delete", {S("a"), S("b")}); }), "Trying to change undefined INI file"));
}

TEST_F(IniBuiltins, GameEndWritesAChangedIni)
{
    Call("ini_open", {S("end.ini")});
    Write("s", "k", "v");
    // Does the work of ini_close without a script calling it; end.ini did not exist before, so the
    // file comes from this call.
    IniBuiltins_CloseCurrent();
    EXPECT_EQ(ReadFile(saveArea / "end.ini"), "[s]\r\nk=\"v\"\r\n");
}

}  // namespace
