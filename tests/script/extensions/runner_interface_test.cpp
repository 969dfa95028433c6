/*
 * Calls the function table that RunnerInterface_Get hands to native extensions through its
 * pointers, as an extension would, and compares the answers with the runner's own globals and
 * tables. The cases cover maps built from variadic arguments, script lookup, a header flag, struct
 * member names and a sprite download followed from request to event. Scripts, header, names,
 * sprites and maps are process-wide, so a test that fills them puts them back before it ends. The
 * download is the one asynchronous case: its event arrives only while the test polls, and
 * RecordSpriteEvent copies it into spriteEvents.
 */
#include "platform/http/local_http_server.h"

#include "core/data_image/data_file_format.h"
#include "core/data_image/game_header.h"
#include "core/objects/struct_value.h"
#include "core/objects/variable_names.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "script/code/script.h"
#include "script/extensions/runner_interface.h"
#include "sprites/table/sprite_downloads.h"
#include "sprites/table/sprite_table.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_teardown.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

TEST(RunnerInterfaceDsMap, TheVariadicCreateTakesTriplesOfKeyNumberAndText)
{
    // The count is of triples, not of arguments. Nothing converts variadic arguments, so numbers
    // must be written as doubles and a missing text as a typed null pointer. With a null text the
    // number is stored; "status" has a text, so "done" is stored and its 0.0 is ignored.
    const int32_t handle = RunnerInterface_Get()->CreateDsMap(3, "id", 7.0, static_cast<const char*>(nullptr), "status",
                                                              0.0, "done", "id", 9.0, static_cast<const char*>(nullptr));
    CDS_Map* map = DsMap_FromIndex(handle);
    ASSERT_NE(map, nullptr);
    // Three triples but two distinct keys.
    EXPECT_EQ(map->Size(), 2);
    RValue key;
    // The key was declared without an initialiser, so its flags are set by hand before the value
    // is used.
    key.flags = 0;
    RValueInitString(&key, "id");
    EXPECT_EQ(map->Find(&key)->value.real, 7.0) << "a repeated key keeps its first value";
    RValueSetString(&key, "status");
    EXPECT_EQ(std::string(RValueStringText(&map->Find(&key)->value)), "done");
    RValueFree(&key);
    Ds_DestroyAll();
}

namespace {

// Gives -999 for a missing key or a value that is not a number, which can't be confused with the
// -1 a failed load reports. The pair belongs to the map, so it stays valid after the key is freed.
double MapNumber(const CDS_Map& map, const char* name)
{
    RValue key{};
    RValueInitString(&key, name);
    const DsMapPair* pair = map.Find(&key);
    RValueFree(&key);
    return pair != nullptr && RValueKind(&pair->value) == ValueKind_Number ? pair->value.real : -999;
}

// Plain numbers copied out of the event's map, so the test can compare them after the handler has
// returned.
struct SpriteEvent {
    int32_t subtype;
    double id, httpStatus, status;
};
// At file scope because RecordSpriteEvent is a free function with no argument to carry a
// destination. Clear it before starting a download.
std::vector<SpriteEvent> spriteEvents;

// Holds the data-structure lock from the lookup to the last read, so the map can't change between
// them. A failed ASSERT leaves only this handler, and the test then fails on the missing event.
void RecordSpriteEvent(int32_t subtype, int32_t map)
{
    DsMutexLock lock;
    const CDS_Map* found = DsMap_FromIndex(map);
    ASSERT_NE(found, nullptr);
    spriteEvents.push_back({subtype, MapNumber(*found, "id"), MapNumber(*found, "http_status"), MapNumber(*found, "status")});
}

}  // namespace

TEST(RunnerInterfaceScripts, ScriptsAreFoundByShortOrStoredNameTheHighestFirst)
{
    CScript move, helper, twin;
    // Arrays rather than literals, because the name table holds pointers to writable characters.
    char moveName[] = "vsl_Script_move", helperName[] = "helper", twinName[] = "vsl_Script_move";
    CScript* table[] = {&move, &helper, &twin};
    char* names[] = {moveName, helperName, twinName};
    scripts = table;
    scriptNames = names;
    scriptCount = 3;
    // An id is 100000 plus the table index. Entries 0 and 2 share a stored name and the higher one
    // wins, so "move" gives 100002; "helper" is stored without the prefix and is still found.
    const struct {
        const char* name;
        int32_t id;
    } cases[] = {{"move", 100002}, {"vsl_Script_move", 100002}, {"helper", 100001}, {"missing", -1}, {nullptr, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(RunnerInterface_Get()->Script_FindByName(c.name), c.id) << (c.name != nullptr ? c.name : "null");
    // The globals point at this test's locals and must be cleared before it returns.
    scripts = nullptr;
    scriptNames = nullptr;
    scriptCount = 0;
}

TEST(RunnerInterfaceHeader, TheExtensionFlagIsBitSixteenOfTheWindowFlags)
{
    // 0xFFFEFFFF has all 32 bits set except bit 16, so the last row fails if any other bit is
    // taken for the flag.
    const struct {
        uint32_t windowFlags;
        bool flag;
    } cases[] = {{WindowFlag_Extension, true}, {WindowFlag_Extension | WindowFlag_Steam, true}, {0xFFFEFFFFu, false}};
    for (const auto& c : cases) {
        LoadedGameHeader.windowFlags = c.windowFlags;
        EXPECT_EQ(RunnerInterface_Get()->GetHeaderFlag16(), c.flag) << std::hex << c.windowFlags;
    }
    GameHeader_Reset();
}

TEST(RunnerInterfaceStructs, MemberNamesFillTheRoomGivenAndCountEveryMember)
{
    VarName_InitTables(0, 0);
    DataFileFormat15 = true;
    const KWRunnerInterface* table = RunnerInterface_Get();
    RValue object{};
    table->Struct_Create(&object);
    table->Struct_AddReal(&object, "alpha", 1);
    table->Struct_AddText(&object, "beta", "b");
    table->Struct_AddBool(&object, "gamma", true);

    const char* names[4] = {};
    // The count goes in as the room in the array and comes back as the number of names written;
    // the return value is the number of members.
    int32_t count = 4;
    EXPECT_EQ(table->Struct_GetMemberNames(&object, names, &count), 3);
    EXPECT_EQ(count, 3);
    // Compared as a set, since the order of the names is the member map's and not the order of
    // adding.
    EXPECT_EQ(std::set<std::string>(names, names + 3), (std::set<std::string>{"alpha", "beta", "gamma"}));

    const char* first[4] = {};
    count = 1;
    EXPECT_EQ(table->Struct_GetMemberNames(&object, first, &count), 3) << "the total, however little room";
    EXPECT_EQ(count, 1);
    EXPECT_EQ(std::string(first[0]), std::string(names[0])) << "member-map order";
    EXPECT_EQ(first[1], nullptr);

    // A value that is not a struct gives a total of 0 and also sets the count to 0, so a caller
    // looping up to the count reads no stale names.
    RValue number{};
    number.kind = ValueKind_Number;
    count = 4;
    EXPECT_EQ(table->Struct_GetMemberNames(&number, names, &count), 0);
    EXPECT_EQ(count, 0);
    table->RValue_Free(&object);
    VarName_InitTables(0, 0);
    DataFileFormat15 = false;
}

// An extension's sprite download: a new slot and load record, a GET whose completion and clean-up
// are the table's own, and event 60 once the poll collects the response.
TEST(RunnerInterfaceSprites, AnExtensionDownloadFillsTheNewSlotAndFiresEventSixty)
{
    const KWRunnerInterface* table = RunnerInterface_Get();
    // No pages are served, so the request below is answered with 404.
    LocalServer server{std::map<std::string, std::string>{}};
    int32_t index = -1;
    // The new slot's index comes back through the pointer and the load record as the result. The
    // record is then the request's context, tying the response to the slot.
    SpriteAsyncLoad* load = table->Sprite_AddEntry(&index, 0, 0, 1, 0);
    ASSERT_NE(load, nullptr);
    ASSERT_EQ(index, Sprites.count - 1);
    EXPECT_STREQ(Sprite_GetName(index), ("__newsprite" + std::to_string(index)).c_str());

    spriteEvents.clear();
    table->Http_Get(server.Url("/missing.png").c_str(), 0, table->SpriteDownload_Process,
                    table->SpriteDownload_Cleanup, load);
    // The response arrives in its own time, so the loop polls about every 5 ms until the first
    // event. The ten-second limit turns a lost response into a failed size check instead of a
    // hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (spriteEvents.empty() && std::chrono::steady_clock::now() < end) {
        AsyncEvents_Poll(RecordSpriteEvent);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(spriteEvents.size(), 1u);
    EXPECT_EQ(spriteEvents[0].subtype, kSpriteLoadEvent);
    // The failed download still reports the slot it was meant for, with the HTTP code and a status
    // of -1 as separate values.
    EXPECT_EQ(spriteEvents[0].id, index);
    EXPECT_EQ(spriteEvents[0].httpStatus, 404);
    EXPECT_EQ(spriteEvents[0].status, -1);
    AsyncEvents_Clear();
    Sprite_FreeAll();
    Ds_DestroyAll();
}

TEST(RunnerInterfaceSprites, ACompletionWithoutItsRecordsFiresNothing)
{
    const KWRunnerInterface* table = RunnerInterface_Get();
    int32_t map = -1;
    // With neither request nor record it returns 0 and leaves the map handle as it was, so no
    // event is raised. The clean-up must accept null as well.
    EXPECT_EQ(table->SpriteDownload_Process(nullptr, nullptr, &map), 0);
    EXPECT_EQ(map, -1);
    table->SpriteDownload_Cleanup(nullptr);
}
