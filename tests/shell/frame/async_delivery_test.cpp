// Posted async events, the runner's and scripts', reaching the instances of a builder-made game in
// the tick's poll, with async_load naming the event's map while the event runs and -1 after it.
#include "shell/objects/object_test_support.h"

#include "io/async/async_requests.h"
#include "shell/events/event_passes.h"
#include "shell/frame/tick.h"
#include "shell/game_builtins/event_builtins.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_map_producers.h"
#include "stdlib/containers/ds_teardown.h"

// Runs a one-object game whose event code notes, while it runs, the instance, the current map id
// and whether that id still resolves to a map. Each test creates a map, posts it directly or
// through the script built-in, checks that nothing has run yet, then ticks once and reads the
// notes. The notes have to be taken inside the handler, because after the tick the id is back at
// -1 and the map is gone.
class AsyncDelivery : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // Other event 72 (asynchronous saves and loads) runs code 1.
        LoadObjects({Named("listener", -1, {{7, 72, 1}})});
        ObjectLists_Rebuild();
        CurrentRoom = &room;
        Handlers[1] = [this](CInstance* self, CInstance*) {
            DsMutexLock lock;
            seen.push_back({self, AsyncEventMapId, DsMap_FromIndex(AsyncEventMapId) != nullptr});
        };
    }
    void TearDown() override
    {
        // Posted events and maps live outside the fixture, so a test that stops before its tick
        // would otherwise hand them to the next one.
        AsyncEvents_Clear();
        Ds_DestroyAll();
        ObjectTest::TearDown();
    }

    struct Seen {
        CInstance* instance;
        int32_t asyncLoad;
        bool mapLive;
    };
    std::vector<Seen> seen;
};

TEST_F(AsyncDelivery, APostedEventReachesTheInstanceDuringTheNextTick)
{
    CInstance* instance = Make(0);
    const DsMapEntry entries[] = {{"status", 1, nullptr}};
    const int32_t map = CreateDsMap(entries);
    PostAsyncEvent(map, 72);
    EXPECT_TRUE(seen.empty()) << "nothing before the tick";
    UpdateStep();
    // An assertion rather than an expectation, since the lines below index the first entry.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].instance, instance);
    EXPECT_EQ(seen[0].asyncLoad, map);
    EXPECT_TRUE(seen[0].mapLive);
    EXPECT_EQ(AsyncEventMapId, -1);
    DsMutexLock lock;
    // The test never destroys the map itself: delivery does, once the event has run.
    EXPECT_EQ(DsMap_FromIndex(map), nullptr);
}

TEST_F(AsyncDelivery, AScriptPostsItsOwnMapAsTheEventsData)
{
    CInstance* instance = Make(0);
    const DsMapEntry entries[] = {{"status", 1, nullptr}};
    const int32_t map = CreateDsMap(entries);
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValue args[] = {RValue_Real(72), RValue_Real(map)};
    F_EventPerformAsync(result, instance, instance, 2, args);
    EXPECT_TRUE(seen.empty()) << "delivered in a later frame";
    UpdateStep();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].asyncLoad, map);
}
