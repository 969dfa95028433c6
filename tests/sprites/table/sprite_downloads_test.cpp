// Sprites loaded from URLs, against a server the test runs on 127.0.0.1: the slot at once and an
// empty 1 x 1 sprite until event 60, then the image; a 404 with a body, bytes that are no image
// and a redirect to another scheme each report "status" -1; a game that ends, or a table emptied,
// while a request runs gets no event for it.
#include "gfx/support/graphics_test_support.h"
#include "platform/http/local_http_server.h"

#include "datafile/png.h"

#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "io/async/http_threads.h"
#include "sprites/table/sprite_downloads.h"
#include "sprites/table/sprite_table.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"

#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace {

// Tests start requests with Sprite_Add or Sprite_Replace and then pump AsyncEvents_Poll
// themselves, passing Record as the receiver. Record copies what it needs from each event's map
// into the shared list `fired`, which the tests compare with what the server was told to answer.
// Nothing enters that list except during a poll, so a test has to poll before it can judge either
// an event or the lack of one.
struct Fired {
    int32_t subtype;
    std::string filename;
    // The id is the index of the sprite the request was made for. A field whose map entry is
    // missing or not a number holds -999.
    double id, httpStatus, status;
};
// Global because Record is a free function with no context argument. SetUp empties it, so no test
// sees the events of another.
std::vector<Fired> fired;

// The fallback -999 is a value no test expects. Since 0 and -1 are real statuses, returning either
// for a missing key could let a check pass wrongly.
double NumberOf(const CDS_Map& map, const char* name)
{
    RValue key{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValueInitConstString(&key, name);
    const DsMapPair* pair = map.Find(&key);
    // Only the lookup key is freed; the pair found belongs to the map and is still read below.
    RValueFree(&key);
    return pair != nullptr && RValueKind(&pair->value) == ValueKind_Number ? pair->value.real : -999;
}

// Keeps the sprite events; the progress events a download may fire while its body arrives
// (subtype 62, status 1) depend on how the transfer and the frame poll interleave.
void Record(int32_t subtype, int32_t map)
{
    if (subtype != kSpriteLoadEvent) return;
    // Held until the function returns, because `found` and the pairs taken from it point into the
    // map.
    DsMutexLock lock;
    const CDS_Map* found = DsMap_FromIndex(map);
    ASSERT_NE(found, nullptr);
    RValue key{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValueInitConstString(&key, "filename");
    const DsMapPair* filename = found->Find(&key);
    RValueFree(&key);
    // The text and numbers are copied out, so the record does not depend on the map after the
    // callback.
    fired.push_back({subtype, filename != nullptr ? RValueStringText(&filename->value) : "",
        NumberOf(*found, "id"), NumberOf(*found, "http_status"), NumberOf(*found, "status")});
}

// The image is 3 x 2, so its width and height differ from each other and from the 1 x 1
// placeholder.
std::string FlagPng()
{
    std::vector<uint8_t> rgba;
    for (int pixel = 0; pixel < 6; ++pixel) rgba.insert(rgba.end(), {255, 0, 0, 255});
    const auto png = datafile::EncodePng(3, 2, rgba);
    return std::string(png.begin(), png.end());
}

class SpriteDownloads : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        fired.clear();
    }

    void TearDown() override
    {
        // Outstanding requests are dropped before the sprites they would load into are freed.
        AsyncEvents_Clear();
        Sprite_FreeAll();
        RecordingGraphics::TearDown();
    }

    // Polls as the frames do until `count` events have fired, for at most ten seconds.
    static void PollUntil(size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Running out of time is not reported here, so callers check fired.size() afterwards. One
        // poll may fire several events and take the list past `count`.
        while (fired.size() < count && std::chrono::steady_clock::now() < end) {
            AsyncEvents_Poll(Record);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Polls for half a second, long enough for a local response to arrive.
    static void KeepPolling()
    {
        for (int i = 0; i < 100; ++i) {
            AsyncEvents_Poll(Record);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // As a member, the server is constructed before SetUp and destroyed after TearDown, so it
    // answers for the whole test.
    LocalServer server_{{
        {"/flag.png", LocalServer::Response("200 OK", FlagPng())},
        {"/gone.png", LocalServer::Response("404 Not Found", "no sprite here")},
        {"/text.png", LocalServer::Response("200 OK", "plain words, no image")},
        {"/moved.png", LocalServer::Response("302 Found", "", "Location: file:///etc/hostname\r\n")},
    }};
};

}  // namespace

TEST_F(SpriteDownloads, TheSlotComesAtOnceAndTheImageWithEventSixty)
{
    const std::string url = server_.Url("/flag.png");
    const int32_t index = Sprite_Add(url.c_str(), 1, true, false, false, 1, 1);
    ASSERT_GE(index, 0);
    const CSprite* sprite = Sprite_GetByIndex(index);
    ASSERT_NE(sprite, nullptr);
    // No poll has run yet, so this is the sprite as Sprite_Add left it.
    EXPECT_EQ(sprite->width, 1);
    EXPECT_EQ(sprite->frameCount, 0);
    EXPECT_STREQ(Sprite_GetName(index), ("__newsprite" + std::to_string(index)).c_str());

    PollUntil(1);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].subtype, kSpriteLoadEvent);
    EXPECT_EQ(fired[0].filename, url);
    EXPECT_EQ(fired[0].id, index);
    EXPECT_EQ(fired[0].httpStatus, 200);
    EXPECT_EQ(fired[0].status, 0);
    // Looked up again, so that the checks do not depend on loading having kept the same object in
    // the slot.
    sprite = Sprite_GetByIndex(index);
    EXPECT_EQ(sprite->width, 3);
    EXPECT_EQ(sprite->height, 2);
    EXPECT_EQ(sprite->frameCount, 1);
    EXPECT_EQ(sprite->originX, 1);
}

TEST_F(SpriteDownloads, ResponsesWithoutAnImageReportFailure)
{
    struct Case {
        const char* path;
        double httpStatus;
    };
    // The HTTP status alone does not tell success: the text comes with 200 and still fails. The
    // redirect reports its own 302, which shows that it was not followed.
    const Case cases[] = {{"/gone.png", 404}, {"/text.png", 200}, {"/moved.png", 302}};
    // Responses may finish in any order, so each event is matched to its case by sprite index.
    std::map<double, Case> byIndex;
    testing::internal::CaptureStdout();
    for (const Case& c : cases) byIndex[Sprite_Add(server_.Url(c.path).c_str(), 1, true, false, false, 0, 0)] = c;
    PollUntil(std::size(cases));
    // Capturing ends before the first assertion, so a failure cannot leave stdout captured.
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(fired.size(), std::size(cases));
    for (const Fired& event : fired) {
        const Case& c = byIndex.at(event.id);
        EXPECT_EQ(event.filename, server_.Url(c.path)) << c.path;
        EXPECT_EQ(event.httpStatus, c.httpStatus) << c.path;
        EXPECT_EQ(event.status, -1) << c.path;
        EXPECT_EQ(Sprite_GetByIndex(int32_t(event.id))->frameCount, 0) << c.path;
    }
    EXPECT_NE(printed.find("Failed to decode data in Sprite_Add " + server_.Url("/text.png")), std::string::npos) << printed;
}

TEST_F(SpriteDownloads, ARequestOfAnEndedGameOrAnEmptiedTableFiresNothing)
{
    for (void (*end)() : {AsyncEvents_Clear, Sprite_FreeAll}) {
        Sprite_Add(server_.Url("/flag.png").c_str(), 1, true, false, false, 0, 0);
        end();
        // The lack of an event can only be shown by waiting longer than a local response takes.
        KeepPolling();
        EXPECT_TRUE(fired.empty());
        // Clearing the events leaves the placeholder sprite in its slot, while emptying the table
        // removes it as well.
        EXPECT_EQ(Sprite_Count(), end == Sprite_FreeAll ? 0 : 1);
        Sprite_FreeAll();
    }
}

TEST_F(SpriteDownloads, AReplacementLoadsIntoItsSlotLater)
{
    const int32_t index = Sprite_CreateEmpty();
    // The result is false for a request that was accepted, because the image is not there yet, and
    // also for a slot that does not exist. Only the event tells them apart, and it carries the
    // first index.
    EXPECT_FALSE(Sprite_Replace(index, server_.Url("/flag.png").c_str(), 1, true, false, false, 0, 0));
    EXPECT_FALSE(Sprite_Replace(index + 1, server_.Url("/flag.png").c_str(), 1, true, false, false, 0, 0));
    PollUntil(1);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, index);
    EXPECT_EQ(Sprite_GetByIndex(index)->width, 3);
}

TEST_F(SpriteDownloads, RequestsPastTheRunningLimitWaitTheirTurn)
{
    constexpr int32_t kRequests = 12;  // more than run at once
    for (int32_t i = 0; i < kRequests; ++i) Sprite_Add(server_.Url("/flag.png").c_str(), 1, true, false, false, 0, 0);
    PollUntil(kRequests);
    ASSERT_EQ(fired.size(), size_t(kRequests));
    // The events need not come in sprite order; `i` merely visits all twelve events and all twelve
    // slots, numbered from 0 in a table that began empty.
    for (int32_t i = 0; i < kRequests; ++i) {
        EXPECT_EQ(fired[size_t(i)].status, 0) << i;
        EXPECT_EQ(Sprite_GetByIndex(i)->width, 3) << i;
    }
}
