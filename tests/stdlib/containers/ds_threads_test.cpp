/*
 * Exercises the container builtins with more than one thread at work: two producers build maps
 * while the main thread creates and destroys its own, an array is stored from a second thread, and
 * lookups are tried while another thread holds the lock. Producers hand their handles back through
 * plain vectors, which the main thread reads only after joining them. The lookup cases are a table
 * of container kinds, each run by one shared timing helper.
 */
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_map_producers.h"

#include "ds_test_support.h"

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

class DsThreadsTest : public DsTest {};

constexpr int kMapsPerProducer = 300;

// A producer thread's async maps: each made with CreateDsMap, then filled by the checked adders.
void Produce(int producer, std::vector<int32_t>* handles)
{
    for (int i = 0; i < kMapsPerProducer; ++i) {
        // With i below 300 the factor keeps the producers' ids apart: producer 1 at i = 5 gives
        // "100005", out of producer 0's reach.
        const std::string id = std::to_string(producer * 100000 + i);
        const DsMapEntry entries[] = {{"id", 0, id.c_str()}, {"status", 200, nullptr}};
        const int32_t handle = CreateDsMap(entries);
        handles->push_back(handle);
        DsMap_AddRealChecked(handle, "size", i);
        DsMap_AddBoolChecked(handle, "done", true);
    }
}

}  // namespace

TEST_F(DsThreadsTest, ProducersBuildMapsWhileTheMainThreadCreatesAndDestroys)
{
    std::vector<int32_t> produced[2];
    std::thread first(Produce, 0, &produced[0]), second(Produce, 1, &produced[1]);
    std::vector<int32_t> mainMaps;
    // Even rounds destroy their map and odd rounds keep it, so 1000 maps are still alive when the
    // handles are compared.
    for (int i = 0; i < 2000; ++i) {
        const int32_t map = DsMap_Create(), list = DsList_Create();
        mainMaps.push_back(map);
        if (i % 2 == 0) {
            DsMap_Destroy(map);
            mainMaps.pop_back();
        }
        DsList_Destroy(list);
    }
    // The producers append to their vectors without a lock, so both must have ended before the
    // vectors are read.
    first.join();
    second.join();

    std::set<int32_t> live(mainMaps.begin(), mainMaps.end());
    for (int producer = 0; producer < 2; ++producer) {
        for (int i = 0; i < kMapsPerProducer; ++i) {
            const int32_t handle = produced[producer][size_t(i)];
            EXPECT_TRUE(live.insert(handle).second) << "handle " << handle << " was issued twice";
            CDS_Map* map = DsMap_FromIndex(handle);
            ASSERT_NE(map, nullptr);
            // Two entries come from CreateDsMap and two from the checked adders.
            EXPECT_EQ(map->Size(), 4);
            Text id("id"), size("size");
            EXPECT_EQ(TextOf(&map->Find(&id.value)->value), std::to_string(producer * 100000 + i));
            EXPECT_TRUE(IsReal(&map->Find(&size.value)->value, i));
        }
    }
}

namespace {

class DsOffThreadTest : public DsCollectorTest {};

}  // namespace

TEST_F(DsOffThreadTest, AnArrayStoredOffTheMainThreadIsRefused)
{
    CDS_Map map;
    const RValue array = ArrayValue(NewArray(1)), key = Real(1);
    bool added = true;
    // Standard output is captured for the whole process, so capturing starts before the thread and
    // ends after its join.
    testing::internal::CaptureStdout();
    std::thread producer([&] { added = map.Add(&key, &array); });
    producer.join();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(added);
    EXPECT_EQ(map.Size(), 0);
    EXPECT_EQ(map.proxy, nullptr);
    EXPECT_NE(printed.find("Data structure store refused off the main thread: array"), std::string::npos) << printed;
}

namespace {

// Whether finding the handle's container on this thread waits while a producer thread holds
// "DsMutex": the holder keeps it for half a second and notes whether the lookup finished meanwhile.
bool FindWaitsForAHolder(int32_t kind, int32_t handle)
{
    std::promise<void> held;
    std::atomic<bool> found{false};
    bool foundWhileHeld = false;
    std::thread holder([&] {
        DsMutexLock lock;
        // Signalled with the lock already taken, so the lookup cannot start before there is
        // something to wait for.
        held.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Read before the lock is released at the end of the lambda: a lookup that waits cannot
        // have set the flag yet.
        foundWhileHeld = found.load();
    });
    held.get_future().wait();
    EXPECT_NE(DsTable_Find(kind, handle), nullptr);
    found = true;
    // foundWhileHeld is a plain bool, and the join makes the holder's write visible here.
    holder.join();
    return !foundWhileHeld;
}

struct LookupCase {
    const char* name;
    int32_t kind;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    int32_t (*create)();
    bool waits;
};

class DsLookupLockTest : public DsTest, public testing::WithParamInterface<LookupCase> {};

}  // namespace

// Producers on other threads reach maps and lists, so their lookups wait for "DsMutex"; a grid
// belongs to the main thread, and the cells compiled code reads in its loops take no lock.
TEST_P(DsLookupLockTest, OnlyKindsSharedWithProducersWaitForTheLock)
{
    const LookupCase& lookup = GetParam();
    EXPECT_EQ(FindWaitsForAHolder(lookup.kind, lookup.create()), lookup.waits);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DsLookupLockTest,
    testing::Values(LookupCase{"map", DsKind_Map, [] { return DsMap_Create(); }, true},
                    LookupCase{"list", DsKind_List, [] { return DsList_Create(); }, true},
                    LookupCase{"grid", DsKind_Grid, [] { return DsGrid_Create(4, 4); }, false}),
    [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });
