/*
 * Exercises the functions through which extensions and compiled code reach ds structures by
 * handle. Maps and lists are built and torn down with the locked functions, grid cells go through
 * SetCell and GetCell, and results are checked on the structure itself or by calling a builtin by
 * name. DsChecksEnabled is shared state, so the test that turns it off has to turn it on again.
 * The sweep over the builtins relies on them holding one unbroken run of indexes.
 */
#include "stdlib/containers/ds_extension_access.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_grid_access.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"

#include "ds_builtin_call.h"
#include "error_capture.h"

#include <atomic>
#include <string>
#include <thread>

namespace {

class DsExtensionAccessTest : public DsTest {
protected:
    // Runs before each test but fills the table once: nothing is registered when ds_exists can
    // already be found.
    void SetUp() override { Ds_RegisterOnce(); }
};


}  // namespace

TEST_F(DsExtensionAccessTest, LockedAddersKeepTheFirstValueAndRefuseDeadMaps)
{
    const int32_t map = DsMap_Create();
    EXPECT_TRUE(DsMap_AddRealLocked(map, "k", 1));
    EXPECT_FALSE(DsMap_AddRealLocked(map, "k", 2));
    Text k("k");
    EXPECT_TRUE(IsReal(&DsMap_FromIndex(map)->Find(&k.value)->value, 1));
    EXPECT_TRUE(DsMap_AddStringLocked(map, "s", "text"));
    EXPECT_TRUE(DsMap_AddInt64Locked(map, "big", INT64_MIN));
    EXPECT_TRUE(DsMap_AddBoolLocked(map, "yes", true));
    EXPECT_FALSE(DsMap_AddValueLocked(map, "none", nullptr));
    Text big("big");
    const RValue& stored = DsMap_FromIndex(map)->Find(&big.value)->value;
    // -2^63 fits a double exactly, so the number alone would not show a conversion to real; the
    // kind has to be tested too.
    EXPECT_EQ(stored.kind, ValueKind_Int64);
    EXPECT_EQ(stored.i64, INT64_MIN);
    EXPECT_TRUE(DsMap_DestroyLocked(map));
    EXPECT_FALSE(DsMap_DestroyLocked(map));
    for (int32_t dead : {map, -1, 1000, INT32_MIN}) {
        EXPECT_FALSE(DsMap_AddRealLocked(dead, "k", 1)) << dead;
        EXPECT_FALSE(DsMap_AddStringLocked(dead, "k", "v")) << dead;
    }
}

TEST_F(DsExtensionAccessTest, NestedAddsMarkAndClearsReportInvalidHandles)
{
    ErrorsShown shown;
    const int32_t list = DsList_Create(), map = DsMap_Create(), inner = DsMap_Create();
    // This item takes position 0, so the map marked next sits at position 1, the one asked about
    // below.
    DsList_AddInt64(list, INT64_MAX);
    DsList_AddMapLocked(list, inner);
    EXPECT_TRUE(IsBool(Called("ds_list_is_map", {Real(list), Real(1)}).value, true));
    EXPECT_EQ(DsList_FromIndex(list)->GetItem(0)->kind, ValueKind_Int64);
    DsMap_AddListLocked(map, "l", list);
    EXPECT_TRUE(IsBool(Called("ds_map_is_list", {Real(map), Text("l").value}).value, true));
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { DsMap_AddListLocked(map, "m", 77); }), "Invalid list index for value"));
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { DsMap_AddListLocked(77, "m", list); }), kMissing));
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { DsList_AddMapLocked(77, map); }), kMissing));
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { DsList_ClearLocked(77); }), kMissing));
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { DsMap_ClearLocked(77); }), kMissing));
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { DsList_AddInt64(77, 1); }), kMissing));
    // Only map is cleared. list goes through its mark in map and inner through its mark in list,
    // two levels down.
    DsMap_ClearLocked(map);
    EXPECT_FALSE(Ds_Exists(list, DsKind_List)) << "the marked list goes with the pairs";
    EXPECT_FALSE(Ds_Exists(inner, DsKind_Map)) << "and the map marked in that list";
}

TEST_F(DsExtensionAccessTest, CompiledCodeGridAccessStaysInsideTheGrid)
{
    ErrorsShown shown;
    const int32_t grid = DsGrid_Create(2, 2);
    const RValue five = Real(5);
    struct Case {
        int32_t handle, x, y;
    };
    // For a 2 x 2 grid: cells one step outside, a pair of extremes that can overflow a cell index
    // worked out before the range test, and two handles with no grid.
    const Case outside[] = {{grid, -1, 0}, {grid, 2, 0}, {grid, 0, 2}, {grid, INT32_MIN, INT32_MAX}, {77, 0, 0}, {-1, 0, 0}};
    for (bool checks : {true, false}) {
        DsChecksEnabled = checks;
        for (const Case& c : outside) {
            Held read;
            // Starts as real 1, so undefined afterwards proves that the failed read wrote its
            // result.
            read.value = Real(1);
            const std::string printed = ErrorsOf([&] {
                DsGrid_SetCell(c.handle, c.x, c.y, &five);
                DsGrid_GetCell(&read.value, c.handle, c.x, c.y);
            });
            EXPECT_TRUE(IsUndefined(read.value));
            EXPECT_EQ(printed.empty(), !checks) << c.handle << " " << c.x << "," << c.y;
        }
        DsGrid_SetCell(grid, 1, 1, &five);
        Held read;
        DsGrid_GetCell(&read.value, grid, 1, 1);
        EXPECT_TRUE(IsReal(&read.value, 5));
    }
    DsChecksEnabled = true;
    const CDS_Grid* cells = DsGrid_Find(grid);
    // Cell (1,1) of a 2 x 2 grid is 1 + 1 * 2 = 3, whichever axis comes first. Zeros elsewhere
    // show that no refused write landed in another cell.
    for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(IsReal(&cells->cells[i], i == 3 ? 5 : 0)) << i;
}

TEST_F(DsExtensionAccessTest, CompiledCodeGridReadsShareTextCellsAndReleaseWhatTheResultHeld)
{
    const int32_t grid = DsGrid_Create(2, 1);
    Text word("word");
    DsGrid_SetCell(grid, 0, 0, &word.value);
    SharedText* record = word.value.text;
    // Counted after the store, so the base already includes what the grid holds.
    const int32_t held = record->referenceCount.load();
    {
        Held read;
        DsGrid_GetCell(&read.value, grid, 0, 0);
        EXPECT_EQ(read.value.text, record) << "shared, not copied";
        EXPECT_EQ(record->referenceCount.load(), held + 1);
        DsGrid_GetCell(&read.value, grid, 1, 0);
        EXPECT_TRUE(IsReal(&read.value, 0));
        EXPECT_EQ(record->referenceCount.load(), held) << "the text read before is released";
    }
}

// A producer keeps adding to the map the main thread destroys and makes again: each add lands in
// a live map or answers false.
TEST_F(DsExtensionAccessTest, AProducerAddsWhileTheMainThreadDestroysMaps)
{
    std::atomic<int32_t> current{DsMap_Create()};
    std::atomic<bool> done{false};
    std::thread producer([&] {
        // Keys run from 0 to 49 and repeat, which caps a map at 50 pairs and gives the final size
        // test its bound.
        for (int i = 0; !done.load(); ++i) DsMap_AddRealLocked(current.load(), std::to_string(i % 50).c_str(), i);
    });
    for (int i = 0; i < 2000; ++i) {
        const int32_t old = current.load();
        // The new map is published before the old one is destroyed, but the producer may have
        // loaded the old handle just before. Its add then meets a dead map and has to answer
        // false.
        current.store(DsMap_Create());
        DsMap_DestroyLocked(old);
    }
    done.store(true);
    producer.join();
    EXPECT_LE(DsMap_FromIndex(current.load())->Size(), 50);
}

// Calls do not test registered counts: every ds builtin called with no arguments reads real 0 for
// what it lacks and never past the arguments it was given (the asan build watches).
TEST_F(DsExtensionAccessTest, EveryDsBuiltinCalledWithoutArgumentsReadsNothingPastThem)
{
    ErrorsShown shown;
    // With a structure of each kind in place, a missing handle that reads as 0 can reach a live
    // one and run past the handle test.
    for (const char* create : {"ds_list_create", "ds_map_create", "ds_stack_create", "ds_queue_create", "ds_priority_create"})
        CallDs(create, {});
    DsGrid_Create(1, 1);
    const int32_t first = Builtin_FindIndex("ds_set_precision");
    const int32_t last = Builtin_FindIndex("ds_grid_sort");
    for (int32_t index = first; index <= last; ++index) {
        RValue result = Undef();
        ErrorsOf([&] { CallBuiltinByIndex(nullptr, nullptr, &result, 0, index, nullptr); });
        RValueFree(&result);
    }
    // The sweep also called ds_set_precision, whose missing argument reads as 0, so the tolerance
    // is set again for later tests.
    Ds_SetPrecision(0.00000001);
}
