/*
 * Checks the tables that turn integer handles into containers: which handle is issued next, how a
 * table grows, and what existence, usage and teardown answer. Each kind has its own table, so a
 * number that names a list need not name a grid. The tests count on starting without live
 * containers, as they expect handles from 0 up.
 */
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"

#include "ds_test_support.h"

namespace {

class DsHandlesTest : public DsTest {};

}  // namespace

TEST_F(DsHandlesTest, TheLowestFreeHandleIsReusedFirst)
{
    EXPECT_EQ(DsList_Create(), 0);
    EXPECT_EQ(DsList_Create(), 1);
    EXPECT_EQ(DsList_Create(), 2);
    DsList_Destroy(1);
    EXPECT_EQ(DsList_Create(), 1);
    // Handle 2 is freed last, so reusing the most recently freed handle would answer 2 below
    // instead of 0.
    for (int32_t handle : {0, 1, 2}) DsList_Destroy(handle);
    EXPECT_EQ(DsList_Create(), 0);
}

TEST_F(DsHandlesTest, TablesGrowBySixteenAndHandlesStayStable)
{
    const int32_t before = DsTable_Of(DsKind_Map).capacity;
    std::vector<CDS_Map*> maps;
    // One map more than the capacity forces a single growth, after which the pointers saved
    // earlier must still match their handles.
    for (int i = 0; i < before + 1; ++i) maps.push_back(DsMap_FromIndex(DsMap_Create()));
    EXPECT_EQ(DsTable_Of(DsKind_Map).capacity, before + 16);
    for (int i = 0; i < before + 1; ++i) EXPECT_EQ(DsMap_FromIndex(i), maps[size_t(i)]);
}

TEST_F(DsHandlesTest, ExistsChecksTheKindAndTheHandle)
{
    const int32_t first = DsList_Create();
    DsList_Create();
    const struct {
        int32_t handle;
        int32_t kind;
        bool exists;
    } cases[] = {{first, DsKind_List, true}, {5, DsKind_List, false}, {0, 7, false}, {0, 0, false},
                 {-1, DsKind_Map, false}, {first, DsKind_Grid, false}};
    for (const auto& c : cases) EXPECT_EQ(Ds_Exists(c.handle, c.kind), c.exists) << c.handle << " " << c.kind;
}

TEST_F(DsHandlesTest, UsageCountsLiveContainersAndTheUsedCount)
{
    for (int i = 0; i < 4; ++i) DsList_Create();
    DsList_Destroy(1);
    DsList_Destroy(2);
    int32_t highest = 0, used = 0;
    EXPECT_EQ(Ds_Usage(DsKind_List, &highest, &used), 2);
    EXPECT_EQ(highest, 3);
    // The used count can carry over from earlier containers, so only a lower bound is certain.
    EXPECT_GE(used, 4);
    Ds_DestroyAll();
    EXPECT_EQ(Ds_Usage(DsKind_List, &highest, &used), 0);
    EXPECT_EQ(highest, -1);
    EXPECT_GE(used, 4) << "the used count never falls";
}

TEST_F(DsHandlesTest, TeardownEmptiesEveryTable)
{
    std::vector<std::pair<int32_t, int32_t>> handles = {{DsKind_List, DsList_Create()}, {DsKind_Map, DsMap_Create()},
                                                        {DsKind_Grid, DsGrid_Create(2, 2)}};
    Ds_DestroyAll();
    for (auto [kind, handle] : handles) EXPECT_FALSE(Ds_Exists(handle, kind)) << kind;
}
