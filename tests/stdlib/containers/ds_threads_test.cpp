#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_map_producers.h"

#include "ds_test_support.h"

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
    for (int i = 0; i < 2000; ++i) {
        const int32_t map = DsMap_Create(), list = DsList_Create();
        mainMaps.push_back(map);
        if (i % 2 == 0) {
            DsMap_Destroy(map);
            mainMaps.pop_back();
        }
        DsList_Destroy(list);
    }
    first.join();
    second.join();

    std::set<int32_t> live(mainMaps.begin(), mainMaps.end());
    for (int producer = 0; producer < 2; ++producer) {
        for (int i = 0; i < kMapsPerProducer; ++i) {
            const int32_t handle = produced[producer][size_t(i)];
            EXPECT_TRUE(live.insert(handle).second) << "handle " << handle << " was issued twice";
            CDS_Map* map = DsMap_FromIndex(handle);
            ASSERT_NE(map, nullptr);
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
    testing::internal::CaptureStdout();
    std::thread producer([&] { added = map.Add(&key, &array); });
    producer.join();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(added);
    EXPECT_EQ(map.Size(), 0);
    EXPECT_EQ(map.proxy, nullptr);
    EXPECT_NE(printed.find("Data structure store refused off the main thread: array"), std::string::npos) << printed;
}
