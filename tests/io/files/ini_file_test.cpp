/*
 * Checks the ini parser and serialiser directly on texts in memory, without builtins or files. A
 * table of small texts fixes how sections, keys, quotes and comments are read, and one walk checks
 * the order in which they are kept. Two seeded loops then feed random texts made of the characters
 * the parser treats specially, first to bound what is stored and then to show that written texts
 * read back the same.
 */
#include "io/files/ini_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

IniFile Parse(const std::string& text)
{
    IniFile ini;
    // The length is passed along, so a NUL inside the text does not end it.
    ini.ParseString(text.data(), text.size());
    return ini;
}

// The value of section/key, or "(none)".
std::string ValueOf(const IniFile& ini, const char* section, const char* key)
{
    const IniEntry* entry = ini.FindKey(section, key);
    return entry ? entry->value : "(none)";
}

}  // namespace

TEST(IniFile, ReadsKeysOfSections)
{
    // An empty value before a line break stores no key, while blanks up to the end of the text
    // store an empty one. When a section name repeats, the later section hides the earlier one's
    // keys. After a header without its bracket, as in "[b", the following key belongs to neither
    // section.
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"[a]\nk=v\n", "a", "k", "v"},
        {"\xEF\xBB\xBF[a]\r\nk=v\r\n", "a", "k", "v"},
        {"k=early\n[a]\nk=v", "a", "k", "v"},
        {"[a]\nk = spaced value  \t\n", "a", "k", "spaced value"},
        {"[a]\nk=\"  quoted ; # \" tail\n", "a", "k", "  quoted ; # "},
        {"[a]\nk='single\nnext=1\n", "a", "k", "single"},
        {"[a]\nk=v ; comment\n", "a", "k", "v"},
        {"[a]\n; k=commented\nk=v\n", "a", "k", "v"},
        {"[a]\nk=\nnext=1\n", "a", "k", "(none)"},
        {"[a]\nk=\nnext=1\n", "a", "next", "1"},
        {"[a]\nk=   ", "a", "k", ""},
        {"[a]\nk=1\nk=2\n", "a", "k", "2"},
        {"[a]\nk=1\n[a]\nother=2\n", "a", "k", "(none)"},
        {"[a]\nk=1\n[b\nk=2\n", "a", "k", "1"},
        {"[a]\nk=1\n[b\nk=2\n", "b", "k", "(none)"},
        {"[A]\nk=1\n", "a", "k", "(none)"},
        {"no sections at all\nk=1\n", "", "k", "(none)"},
        {"[a]\nno equals here", "a", "no equals here", "(none)"},
        {"[a]\n=empty key\n", "a", "", "empty key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ValueOf(Parse(c.text), c.section, c.key), c.value);
    }
}

TEST(IniFile, WalksSectionsInFileOrder)
{
    IniFile ini = Parse("[first]\na=1\n[second]\n[third]\nb=2\nc=3\n");
    // An assertion, because the indexing below would run past a shorter list.
    ASSERT_EQ(ini.Sections().size(), 3u);
    EXPECT_EQ(ini.Sections()[0].name, "first");
    EXPECT_EQ(ini.Sections()[1].name, "second");
    EXPECT_TRUE(ini.Sections()[1].entries.empty());
    ASSERT_EQ(ini.Sections()[2].entries.size(), 2u);
    EXPECT_EQ(ini.Sections()[2].entries[1].key, "c");
    EXPECT_EQ(ini.FindSection("missing"), nullptr);
}

// Any bytes parse without reading outside the text (checked under the sanitizers).
TEST(IniFile, SurvivesArbitraryBytes)
{
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    const char alphabet[] = "[]=\"';#\r\n \tab\0\xEF\xBB\xBF";
    for (int round = 0; round < 2000; ++round) {
        const size_t length = random() % 48;
        std::string text(length, ' ');
        // The size less one leaves out the literal's own terminator but keeps the NUL written
        // inside it.
        for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
        IniFile ini = Parse(text);
        for (const IniSection& section : ini.Sections()) {
            // Key and value are taken from separate bytes of the text, so together they cannot be
            // longer than it.
            for (const IniEntry& entry : section.entries) EXPECT_LE(entry.key.size() + entry.value.size(), length);
        }
    }
}

// Serialising writes newest first, so reading a written text and writing it again restores it:
// nothing the parser read is written in a form it reads back differently.
TEST(IniFile, WrittenTextsReadBackAsWritten)
{
    std::mt19937 random(54321);
    const char alphabet[] = "[]=\"';#\r\n \tab\0";
    for (int round = 0; round < 5000; ++round) {
        std::string text(random() % 48, ' ');
        for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
        IniFile first = Parse(text);
        const std::string once = first.Serialise();
        IniFile second = Parse(once);
        IniFile third = Parse(second.Serialise());
        // The comparison is with the first written text and not the random one, which may hold
        // comments or blanks that are dropped. Each pass reverses the order, so the third is back
        // in the order of the first.
        ASSERT_EQ(third.Serialise(), once) << "from " << testing::PrintToString(text);
    }
}
