/*
 * Checks how asynchronous events are queued, delivered and cleaned up. A producer posts a record
 * naming a map, and sometimes a buffer. AsyncEvents_Poll passes the subtype and map to Record,
 * which notes them in the shared `fired` list and then runs the test's `handler`. The record's map
 * and buffer are destroyed once its event is over, and also when the event is not fired, the
 * handler throws, or the list is cleared. Both globals are reset before each test, and what is
 * left of records, buffers and containers is removed after it.
 */
#include "io/async/async_requests.h"

#include "core/errors/script_exception.h"
#include "core/streams/buffer_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_map_producers.h"
#include "stdlib/containers/ds_teardown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

// The value is copied while the event runs, because the map itself is gone once the poll has
// finished with the record.
struct Fired {
    int32_t subtype;
    int32_t map;
    double value;  // the map's "n", or -1
};

std::vector<Fired> fired;
std::function<void(int32_t, int32_t)> handler;

// Returns -1 both for a missing map and for a map without "n". The lock is held until the value
// has been read, since the pair found belongs to the map.
double MapValueOf(int32_t map)
{
    DsMutexLock lock;
    const CDS_Map* found = DsMap_FromIndex(map);
    if (found == nullptr) return -1;
    RValue key{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValueInitConstString(&key, "n");
    const DsMapPair* pair = found->Find(&key);
    RValueFree(&key);
    return pair != nullptr ? pair->value.real : -1;
}

// The event is noted before the handler runs. The handler may therefore destroy the map, and an
// event whose handler throws is still counted in `fired`.
void Record(int32_t subtype, int32_t map)
{
    fired.push_back({subtype, map, MapValueOf(map)});
    if (handler) handler(subtype, map);
}

int32_t MapOf(double n)
{
    const DsMapEntry entries[] = {{"n", n, nullptr}};
    return CreateDsMap(entries);
}

bool MapExists(int32_t map)
{
    DsMutexLock lock;
    return DsMap_FromIndex(map) != nullptr;
}

// Whether another thread can take and leave the lock at once; `hold` takes it for its scope.
template <typename Hold>
bool FreeForOthers(Hold hold)
{
    // The attempt is made on another thread because a lock still held by the polling thread might
    // let that same thread in again. The guard inside `hold` releases the lock as soon as `hold`
    // returns.
    auto taken = std::async(std::launch::async, [hold] {
        hold();
        return true;
    });
    return taken.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

class AsyncRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        fired.clear();
        handler = nullptr;
    }
    void TearDown() override
    {
        // Handlers capture locals of the test by reference, so the handler is dropped first. The
        // records go next, before the buffers and maps they name.
        handler = nullptr;
        AsyncEvents_Clear();
        Buffer_FreeAll();
        Ds_DestroyAll();
    }
};

}  // namespace

TEST_F(AsyncRequests, EventsArriveInPostingOrderAndTheirMapsGo)
{
    const int32_t first = MapOf(1);
    const int32_t second = MapOf(2);
    PostAsyncEvent(first, 72);
    PostAsyncEvent(second, 75);
    AsyncEvents_Poll(Record);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].subtype, 72);
    EXPECT_EQ(fired[0].value, 1);
    EXPECT_EQ(fired[1].subtype, 75);
    EXPECT_EQ(fired[1].value, 2);
    EXPECT_FALSE(MapExists(first));
    EXPECT_FALSE(MapExists(second));
}

// The buffer must still exist inside the handler and be gone after the poll.
TEST_F(AsyncRequests, AnAttachedBufferLivesThroughItsEvent)
{
    const int32_t buffer = Buffer_Create(4, BufferKind_Fixed, 1);
    bool existed = false;
    handler = [&](int32_t, int32_t) { existed = Buffer_Get(buffer) != nullptr; };
    PostAsyncEventWithBuffer(MapOf(1), buffer, 68);
    AsyncEvents_Poll(Record);
    EXPECT_TRUE(existed);
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

// 59 is the highest subtype that fires nothing; the map is destroyed all the same, so the post
// does not leak it.
TEST_F(AsyncRequests, ASubtypeBelowSixtyFiresNothingButItsMapGoes)
{
    const int32_t map = MapOf(1);
    PostAsyncEvent(map, 59);
    AsyncEvents_Poll(Record);
    EXPECT_TRUE(fired.empty());
    EXPECT_FALSE(MapExists(map));
}

TEST_F(AsyncRequests, AnEventPostedByAHandlerWaitsForTheNextFrame)
{
    // Record has already added the current event, so the first call posts a map holding 2. The
    // second poll delivers it and its handler posts a third, which teardown clears.
    handler = [](int32_t, int32_t) { PostAsyncEvent(MapOf(fired.size() + 1), 72); };
    PostAsyncEvent(MapOf(1), 72);
    AsyncEvents_Poll(Record);
    EXPECT_EQ(fired.size(), 1u);
    AsyncEvents_Poll(Record);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1].value, 2);
}

// The handler destroys its own event's map and buffer and makes new ones, which receive the same
// handles. The cleanup after the event must notice that the handles now stand for other objects;
// going by the number alone would destroy the new ones.
TEST_F(AsyncRequests, AHandlersNewMapAndBufferInTheSameHandlesSurvive)
{
    const int32_t buffer = Buffer_Create(4, BufferKind_Fixed, 1);
    int32_t newMap = -1;
    int32_t newBuffer = -1;
    handler = [&](int32_t, int32_t map) {
        {
            DsMutexLock lock;
            DsMap_Destroy(map);
        }
        Buffer_Free(buffer);
        newMap = MapOf(9);
        newBuffer = Buffer_Create(8, BufferKind_Fixed, 1);
    };
    const int32_t map = MapOf(1);
    PostAsyncEventWithBuffer(map, buffer, 72);
    AsyncEvents_Poll(Record);
    EXPECT_EQ(newMap, map) << "the lowest free handle is reused";
    EXPECT_EQ(MapValueOf(newMap), 9);
    EXPECT_EQ(newBuffer, buffer);
    EXPECT_NE(Buffer_Get(newBuffer), nullptr);
}

// The exception leaves through AsyncEvents_Poll. Even so both locks are free, the map and buffer
// of the throwing event are destroyed, and the second record stays queued.
TEST_F(AsyncRequests, AThrowingHandlerLeavesTheLocksFreeAndItsRecordFinished)
{
    const int32_t buffer = Buffer_Create(4, BufferKind_Fixed, 1);
    const int32_t map = MapOf(1);
    handler = [](int32_t, int32_t) { throw KWVSLException{}; };
    PostAsyncEventWithBuffer(map, buffer, 72);
    PostAsyncEvent(MapOf(2), 72);
    EXPECT_THROW(AsyncEvents_Poll(Record), KWVSLException);
    EXPECT_TRUE(FreeForOthers([] { CriticalSectionLock lock(&HttpMutex); }));
    EXPECT_TRUE(FreeForOthers([] { DsMutexLock lock; }));
    EXPECT_FALSE(MapExists(map));
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
    handler = nullptr;
    AsyncEvents_Poll(Record);
    ASSERT_EQ(fired.size(), 2u) << "the record behind waits for the next poll";
    EXPECT_EQ(fired[1].value, 2);
}

// Events are posted from one thread while this one polls. Only the polling thread touches `fired`,
// and the values 0 to 199 must arrive in posting order with none lost.
TEST_F(AsyncRequests, ProducerThreadsPostWhileFramesRun)
{
    constexpr int kEvents = 200;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kEvents; ++i) PostAsyncEvent(MapOf(i), 72);
        done = true;
    });
    while (!done) AsyncEvents_Poll(Record);
    producer.join();
    // Picks up events posted after the loop's last poll but before the producer set `done`.
    AsyncEvents_Poll(Record);
    ASSERT_EQ(fired.size(), size_t{kEvents});
    for (int i = 0; i < kEvents; ++i) EXPECT_EQ(fired[i].value, i);
}

// Clearing destroys the map and buffer without firing the event and sets the request id counter
// back to 0.
TEST_F(AsyncRequests, ClearingCleansRecordsWithoutDelivery)
{
    const int32_t map = MapOf(1);
    const int32_t buffer = Buffer_Create(4, BufferKind_Fixed, 1);
    PostAsyncEventWithBuffer(map, buffer, 72);
    AsyncEvents_Clear();
    EXPECT_FALSE(MapExists(map));
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
    EXPECT_EQ(AsyncRequestNextId, 0);
    AsyncEvents_Poll(Record);
    EXPECT_TRUE(fired.empty());
}

// A restart drops the announcements of the start it ends wherever they stand in the list, head,
// middle or tail, with their maps; every other record is delivered in its order.
TEST_F(AsyncRequests, DroppingAnnouncementsKeepsEveryOtherRecordInOrder)
{
    constexpr int32_t kKinds = 5;
    // Each bit of the pattern decides whether that record is an announcement, so the 32 patterns
    // cover each mix of five. Pattern 5, for example, drops records 0 and 2 and delivers 1, 3 and
    // 4 in that order.
    for (int32_t pattern = 0; pattern < (1 << kKinds); ++pattern) {
        SCOPED_TRACE(pattern);
        fired.clear();
        std::vector<int32_t> announced, kept;
        for (int32_t i = 0; i < kKinds; ++i) {
            const int32_t map = MapOf(i);
            if (pattern & (1 << i)) {
                PostAsyncAnnouncement(map, 75);
                announced.push_back(map);
            } else {
                PostAsyncEvent(map, 72);
                kept.push_back(i);
            }
        }
        AsyncEvents_DropAnnouncements();
        for (int32_t map : announced) EXPECT_FALSE(MapExists(map));
        AsyncEvents_Poll(Record);
        ASSERT_EQ(fired.size(), kept.size());
        for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(fired[i].value, kept[i]);
        // Posting after the drop matters most when the last record was dropped: a tail still
        // pointing at it would lose the new one.
        const int32_t later = MapOf(9);
        PostAsyncEvent(later, 72);
        AsyncEvents_Poll(Record);
        ASSERT_EQ(fired.size(), kept.size() + 1) << "the list's tail still takes new records";
        EXPECT_EQ(fired.back().value, 9);
    }
}
