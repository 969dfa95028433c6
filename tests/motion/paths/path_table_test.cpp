// The path table's ids: slots are never reused, copies and assignments, and names found byte for
// byte.
#include "motion/paths/path_names.h"
#include "motion/paths/path_table.h"

#include "error_capture.h"

#include <gtest/gtest.h>

namespace {

// Exercises the global path table through its ids: adding, deleting, duplicating, assigning and
// finding by name. The tests expect ids to count from 0, so TearDown frees every path and the next
// test starts with an empty table.
class PathTable : public ::testing::Test {
protected:
    void TearDown() override { Path_FreeAll(); }
};

}  // namespace

TEST_F(PathTable, DeletedSlotsStayEmptyAndNewPathsGoAtTheEnd)
{
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Path_Add(), i);
    EXPECT_TRUE(Path_Delete(3));
    EXPECT_FALSE(Path_Delete(3));
    EXPECT_FALSE(Path_IndexValid(3));
    EXPECT_STREQ(Path_GetName(3), "<undefined>");
    // Slot 3 is empty but not refilled, so an old id never comes to mean a new path.
    EXPECT_EQ(Path_Add(), 5);
    EXPECT_STREQ(Path_GetName(5), "__newpath5");
    // Copying an empty slot adds nothing: the count below stays 6, which includes the deleted
    // slot.
    EXPECT_EQ(Path_Duplicate(3), -1);
    EXPECT_EQ(Path_Count(), 6);
}

TEST_F(PathTable, DuplicatesAndAssignmentsCopyThePath)
{
    const int32_t source = Path_Add();
    Path_Get(source)->SetKind(PathKind_Smooth);
    Path_Get(source)->AddPoint(3, 4, 50);
    const int32_t copy = Path_Duplicate(source);
    ASSERT_EQ(copy, 1);
    EXPECT_STREQ(Path_GetName(copy), "__newpath1");
    EXPECT_EQ(Path_Get(copy)->GetKind(), PathKind_Smooth);
    EXPECT_EQ(Path_Get(copy)->GetPoint(0).speed, 50);

    ASSERT_TRUE(Path_Delete(copy));
    EXPECT_TRUE(Path_Assign(copy, source));  // an empty slot inside the table gets a path
    EXPECT_EQ(Path_Get(copy)->GetNumPoints(), 1);
    // Id 2 equals the count, so it is outside the table; assigning does not grow it.
    EXPECT_FALSE(Path_Assign(2, source));
    EXPECT_FALSE(Path_Assign(source, 7));

    ErrorsShown shown;
    // Starts as true so that the false below can only come from the call.
    bool assigned = true;
    const std::string printed = ErrorsOf([&] { assigned = Path_Assign(source, source); });
    EXPECT_FALSE(assigned);
    EXPECT_TRUE(Mentions(printed, "ERROR: Can not assign a path to itself!")) << printed;
}

TEST_F(PathTable, FindTakesTheFirstFilledSlotOfANameByteForByte)
{
    std::vector<PathSlot> slots(4);
    for (size_t i : {1u, 2u, 3u}) slots[i].path = std::make_unique<CPath>();
    slots[0].name = "pth_route";  // an empty slot keeps no name that counts
    slots[1].name = "pth_Route";
    slots[2].name = "pth_route";
    slots[3].name = "pth_route";
    Path_ReplaceAll(std::move(slots));
    // Slot 0 has the name but no path, and slot 3 is a later duplicate.
    EXPECT_EQ(Path_Find("pth_route"), 2);
    EXPECT_EQ(Path_Find("pth_Route"), 1);
    EXPECT_EQ(Path_Find("pth_rout"), -1);
}
