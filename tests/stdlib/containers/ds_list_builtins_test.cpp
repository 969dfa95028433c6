/*
 * Calls the list builtins by name, as a script does, with lists passed as number handles and
 * answers read back as RValues. The tests follow one list through changes by position, through
 * marks that tie a nested container to it, and through its text form. Where a builtin meets a bad
 * position or a destroyed list, both the printed report and the answer are checked, since some of
 * them report an error and still answer a value.
 */
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_kinds.h"

#include "ds_builtin_call.h"
#include "error_capture.h"

#include <string>

namespace {

class DsListBuiltinsTest : public DsTest {
protected:
    // Calls look builtins up by name, so they have to be registered before the first one.
    void SetUp() override { Ds_RegisterOnce(); }

    // A list of the numbers 10, 20, 30.
    static RValue ThreeNumbers()
    {
        const RValue list = CallDs("ds_list_create", {});
        CallDs("ds_list_add", {list, Real(10), Real(20), Real(30)});
        return list;
    }
};


}  // namespace

TEST_F(DsListBuiltinsTest, AddInsertAndFindFollowThePositions)
{
    ErrorsShown shown;
    const RValue list = CallDs("ds_list_create", {});
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { CallDs("ds_list_add", {list}); }), kMissing)) << "even for a valid list";
    Text a("a");
    CallDs("ds_list_add", {list, Real(1), a.value, Real(3)});
    // Position 3 equals the size, so this insert appends and the size becomes 4. The next one, at
    // 5, leaves a gap and is ignored.
    CallDs("ds_list_insert", {list, Real(3), Real(4)});
    CallDs("ds_list_insert", {list, Real(5), Real(6)});
    EXPECT_TRUE(IsReal(Called("ds_list_size", {list}).get(), 4)) << "an insert past the end does nothing";
    EXPECT_EQ(TextOf(Called("ds_list_find_value", {list, Real(1)}).get()), "a");
    EXPECT_TRUE(IsReal(Called("ds_list_find_index", {list, Real(4)}).get(), 3));
    EXPECT_TRUE(IsReal(Called("ds_list_find_index", {list, Real(9)}).get(), -1));
    // Reading past the end answers undefined without any error.
    EXPECT_EQ(ErrorsOf([&] { EXPECT_TRUE(IsUndefined(Called("ds_list_find_value", {list, Real(99)}).value)); }), "");
    // The delete leaves a, 3, 4 and the first replace makes it 7, 3, 4. Position 8 is past the
    // end, and unlike a set, a replace there does not grow the list.
    CallDs("ds_list_delete", {list, Real(0)});
    CallDs("ds_list_replace", {list, Real(0), Real(7)});
    CallDs("ds_list_replace", {list, Real(8), Real(7)});
    EXPECT_TRUE(IsReal(Called("ds_list_find_value", {list, Real(0)}).get(), 7));
    EXPECT_TRUE(IsReal(Called("ds_list_size", {list}).get(), 3));
}

TEST_F(DsListBuiltinsTest, MarksAreSetButNeverHandedBack)
{
    const RValue list = CallDs("ds_list_create", {});
    const RValue map = CallDs("ds_map_create", {});
    CallDs("ds_list_add", {list, map});
    // Marking answers the stored handle as a plain number; the mark shows only through
    // ds_list_is_map and through what happens when the list is destroyed.
    const RValue marked = CallDs("ds_list_mark_as_map", {list, Real(0)});
    EXPECT_EQ(marked.kind, ValueKind_Number);
    EXPECT_EQ(marked.real, map.real);
    EXPECT_TRUE(IsBool(Called("ds_list_is_map", {list, Real(0)}).value, true));
    EXPECT_TRUE(IsBool(Called("ds_list_is_list", {list, Real(0)}).value, false));
    EXPECT_EQ(Called("ds_list_find_value", {list, Real(0)}).value.kind, ValueKind_Number);
    // Past the end the answer is undefined, which tells a missing item from one that is not a map.
    EXPECT_TRUE(IsUndefined(Called("ds_list_is_map", {list, Real(4)}).value));
    EXPECT_EQ(PrintedBy([&] { EXPECT_TRUE(IsReal(Called("ds_list_mark_as_list", {list, Real(10)}).get(), -1)); }), "");
    CallDs("ds_list_destroy", {list});
    EXPECT_TRUE(IsReal(Called("ds_exists", {map, Real(DsKind_Map)}).get(), 0)) << "the marked map goes with its list";
}

TEST_F(DsListBuiltinsTest, SetWarnsOnNegativePositionsAndSetPreAnswersTheValue)
{
    ErrorsShown shown;
    const RValue list = ThreeNumbers();
    // The warning below names the list by its handle, so the expected text holds only for handle
    // 0.
    EXPECT_EQ(list.real, 0);
    EXPECT_EQ(PrintedBy([&] { CallDs("ds_list_set", {list, Real(-2), Real(5)}); }), "LIST 0 index is negative (-2)\n");
    RValue pre = Undef();
    // The same bad position is an error here and not just a warning, yet the assigned value is
    // still answered.
    EXPECT_TRUE(Mentions(ErrorsOf([&] { pre = CallDs("ds_list_set_pre", {list, Real(-2), Real(5)}); }),
                         "DS_LIST index is negative (-2)"));
    EXPECT_TRUE(IsReal(&pre, 5));
    // The post form stores 21 and answers the 20 it replaced.
    EXPECT_TRUE(IsReal(Called("ds_list_set_post", {list, Real(1), Real(21)}).get(), 20));
    // Setting position 5 of a list of three needs 5 + 1 = 6 items.
    CallDs("ds_list_set", {list, Real(5), Real(60)});
    EXPECT_TRUE(IsReal(Called("ds_list_size", {list}).get(), 6)) << "a set past the end grows the list";
    AllocationFailuresReported reported;
    // A list reaching position 2^31 - 1 would need 2^31 items, one more than int32 can count.
    const std::string printed = ErrorsOf([&] { CallDs("ds_list_set", {list, Real(INT32_MAX), Real(1)}); });
    EXPECT_FALSE(printed.empty()) << "a position whose capacity passes int32 is refused";
    EXPECT_TRUE(IsReal(Called("ds_list_size", {list}).get(), 6));
}

TEST_F(DsListBuiltinsTest, DestroyedListsAreQuietToDestroyButNotToUse)
{
    ErrorsShown shown;
    const RValue list = ThreeNumbers();
    CallDs("ds_list_destroy", {list});
    EXPECT_EQ(ErrorsOf([&] { CallDs("ds_list_destroy", {list}); }), "");
    // Destroying twice is quiet because the handle was once issued; a handle that never was is an
    // error.
    const std::string neverIssued = ErrorsOf([&] { CallDs("ds_list_destroy", {Real(INT32_MAX)}); });
    EXPECT_TRUE(ShowsError(neverIssued, kMissing)) << neverIssued;
    RValue size = Undef();
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { size = CallDs("ds_list_size", {list}); }), kMissing));
    // Using a destroyed list reports the error and still answers 0 as its size.
    EXPECT_TRUE(IsReal(&size, 0));
}

TEST_F(DsListBuiltinsTest, CopySortShuffleAndTheTextRoundTrip)
{
    const RValue list = ThreeNumbers();
    CallDs("ds_list_sort", {list, Real(0)});
    EXPECT_TRUE(IsReal(Called("ds_list_find_value", {list, Real(0)}).get(), 30));
    CallDs("ds_list_shuffle", {list});
    const RValue copy = CallDs("ds_list_create", {});
    CallDs("ds_list_copy", {copy, list});
    Called text("ds_list_write", {copy});
    const RValue read = CallDs("ds_list_create", {});
    CallDs("ds_list_read", {read, text.value});
    // The shuffle left the order unknown, so the list read back is sorted upwards before it is
    // compared with 10, 20, 30.
    CallDs("ds_list_sort", {read, Real(1)});
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(IsReal(Called("ds_list_find_value", {read, Real(i)}).get(), 10 * (i + 1)));
    CallDs("ds_list_clear", {read});
    EXPECT_TRUE(IsReal(Called("ds_list_empty", {read}).get(), 1));
}
