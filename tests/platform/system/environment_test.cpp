/*
 * Checks how a folder is cut from a path, how environment variables are read and which temporary
 * folder is chosen. Results pass through Take, which gives text to compare and shows a null answer
 * as "<null>".
 */
#include "core/memory/memory_manager.h"
#include "io/os/temp_folder.h"
#include "platform/system/environment.h"
#include "taken_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(ExtractFolderPath, CutsAtTheLastSeparator)
{
    EXPECT_EQ(Take(ExtractFolderPath("a/b/c.txt", false)), "a/b");
    EXPECT_EQ(Take(ExtractFolderPath("a/b/c.txt", true)), "a/b/");
    EXPECT_EQ(Take(ExtractFolderPath("a\\b\\c.txt", true)), "a\\b\\");
    // Without a separator there is no folder, so asking for the trailing one still gives an empty
    // text.
    EXPECT_EQ(Take(ExtractFolderPath("c.txt", true)), "");
    EXPECT_EQ(Take(ExtractFolderPath("/c.txt", false)), "");
}

TEST(GetEnvUTF8, CopiesSetVariablesAndAnswersNullForUnset)
{
    setenv("ZOROVE_TEST_VARIABLE", "grün", 1);
    EXPECT_EQ(Take(GetEnvUTF8("ZOROVE_TEST_VARIABLE")), "grün");
    unsetenv("ZOROVE_TEST_VARIABLE");
    EXPECT_EQ(Take(GetEnvUTF8("ZOROVE_TEST_VARIABLE")), "<null>");
}

TEST(TempFolder, TakesTmpdirThenTempThenTmpAndEndsInSlash)
{
    struct Case {
        const char* tmpdir;
        const char* temp;
        const char* tmp;
        const char* expected;
    } cases[] = {
        {"/a", "/b", "/c", "/a/"},
        {nullptr, "/b/", "/c", "/b/"},
        {"", nullptr, "/c", "/c/"},
        {nullptr, nullptr, nullptr, "/tmp/"},
    };
    // Each row sets or clears all three variables before Init, so nothing carries over from the
    // row before; the third row shows an empty TMPDIR passed over like an unset one.
    for (const Case& c : cases) {
        for (auto [name, value] : {std::pair{"TMPDIR", c.tmpdir}, {"TEMP", c.temp}, {"TMP", c.tmp}}) {
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        }
        TempDirectory_Init();
        EXPECT_EQ(Take(TempDirectory_Get()), c.expected);
    }
}
