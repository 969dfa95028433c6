/*
 * Checks that SetFolderResult gives a string value ending in one separator, adding "/" unless the
 * path already ends in "/" or "\", and an empty string for an empty or null path.
 */
#include "core/values/folder_result.h"
#include "core/values/value_copy.h"

#include <gtest/gtest.h>

#include <string>

TEST(SetFolderResult, EndsTheFolderInExactlyOneSeparator)
{
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/home/u/save", "/home/u/save/"}, {"/home/u/save/", "/home/u/save/"}, {"C:\\games\\", "C:\\games\\"},
        {"/", "/"}, {"", ""}, {nullptr, ""},
    };
    for (const auto& c : cases) {
        RValue result;
        // Undefined holds no reference, so the first call has nothing to release.
        result.kind = ValueKind_Undefined;
        result.flags = 0;
        SetFolderResult(&result, c.path);
        ASSERT_EQ(RValueKind(&result), ValueKind_String);
        EXPECT_STREQ(result.text->text, c.folder) << (c.path ? c.path : "<null>");
        RValueRelease(&result);
    }
}

TEST(SetFolderResult, ReleasesTheOldResult)
{
    RValue result;
    result.kind = ValueKind_Undefined;
    result.flags = 0;
    SetFolderResult(&result, "/first");
    SetFolderResult(&result, "/second");
    EXPECT_STREQ(result.text->text, "/second/");
    RValueRelease(&result);
}
