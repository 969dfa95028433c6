// json_encode on the main thread while a producer thread adds to the same map, as async
// producers do: both hold "DsMutex", so every text is a whole map of the entries added so far.
// Run under the thread-sanitizer preset too.
#include "io/json/json_conversion.h"

#include "stdlib/containers/ds_map_producers.h"
#include "stdlib/containers/ds_teardown.h"

#include <json-c/json.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

TEST(JsonThreads, EncodingWhileAProducerAddsGivesWholeMaps)
{
    constexpr int kEntries = 2000;
    const int32_t map = CreateDsMap({});
    ASSERT_GE(map, 0);
    std::atomic<bool> done = false;
    std::thread producer([&] {
        for (int i = 0; i < kEntries; ++i) DsMap_AddRealChecked(map, ("k" + std::to_string(i)).c_str(), i);
        done = true;
    });
    int previous = 0;
    bool finished = false;
    while (!finished) {
        finished = done;
        std::string text;
        ASSERT_TRUE(DsMapToJsonString(map, &text));
        json_object* json = Json_Parse(text.c_str(), text.size());
        ASSERT_NE(json, nullptr) << text;
        const int count = json_object_object_length(json);
        json_object_put(json);
        EXPECT_GE(count, previous);
        previous = count;
    }
    producer.join();
    EXPECT_EQ(previous, kEntries);
    Ds_DestroyAll();
}
