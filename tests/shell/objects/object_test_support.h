// A fixture for the tests of objects, instances and event dispatch: games of builder-made objects
// loaded through the whole loader, instances made in a room of the fixture's own, and event code
// that runs test functions by code index. Everything is put back after each test.
#pragma once

#include "shell/datafile/loader_test_support.h"

#include "core/errors/script_error.h"
#include "core/runtime/runner_state.h"
#include "rooms/rooms/room.h"
#include "script/code/game_link.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_table.h"
#include "shell/events/event_dispatch.h"
#include "shell/objects/object_lists.h"
#include "sprites/table/sprite_table.h"

#include <array>
#include <functional>
#include <optional>
#include <utility>

using datafile::Object;
using datafile::ObjectEvent;
using Objects = std::vector<std::optional<Object>>;

// A game of these objects and one empty room.
inline Game ObjectGame(Objects objects, uint8_t formatVersion = 17)
{
    Game game = MinimalGame();
    game.header.formatVersion = formatVersion;
    game.objects = std::move(objects);
    game.rooms[0]->instances.clear();
    game.rooms[0]->layers.clear();
    return game;
}

inline Object Named(const char* name, int32_t parent = -1, std::vector<ObjectEvent> events = {})
{
    return Object{.name = name, .parent = parent, .events = std::move(events)};
}

constexpr int32_t HandlerCount = 16;

// What event code index i does; empty runs nothing.
inline std::array<std::function<void(CInstance*, CInstance*)>, HandlerCount> Handlers;

template <size_t... I>
std::array<LinkFunctionEntry, HandlerCount> MakeHandlerEntries(std::index_sequence<I...>)
{
    return {LinkFunctionEntry{"handler",
                              [](KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**) {
                                  if (Handlers[I]) Handlers[I](static_cast<CInstance*>(self), static_cast<CInstance*>(other));
                                  return result;
                              },
                              nullptr}...};
}
inline std::array<LinkFunctionEntry, HandlerCount> HandlerEntries = MakeHandlerEntries(std::make_index_sequence<HandlerCount>{});

// A compiled game whose function table is the handlers, so events run them by code index.
inline bool FillHandlerLink(GameLink* link)
{
    *link = GameLink{};
    link->functionTable = HandlerEntries.data();
    link->functionCount = HandlerCount;
    return false;
}

class ObjectTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        GameLink_SetFill(FillHandlerLink);
    }

    void TearDown() override
    {
        CurrentRoom = nullptr;
        // The instances are freed here, so the room must not free them again.
        room.activeInstances = {};
        room.deactivatedInstances = {};
        for (CInstance* instance : made_) instance->Free(false);
        InstanceIdMap_Clear();
        PendingList_Clear(ChangedObjectInstances);
        PendingList_Clear(Run_ActivationChangeList);
        ObjectLists_Free();
        for (auto& handler : Handlers) handler = nullptr;
        PendingRoomCode = -1;
        ScriptErrors.pending = false;
        ArgumentRelative = false;
        Sprite_FreeAll();
        square = nullptr;
        LoaderTest::TearDown();
    }

    void LoadObjects(Objects objects, uint8_t formatVersion = 17)
    {
        LoadResult result = Load(ObjectGame(std::move(objects), formatVersion));
        ASSERT_TRUE(result.Succeeded()) << result.output;
        output = result.output;
        if (squareSide > 0) square = AddSquareSprite(squareSide);
    }

    // A one-frame square sprite of this side, tested by its box, at the end of the sprite table.
    static CSprite* AddSquareSprite(int32_t side)
    {
        CSprite* sprite = Sprite_GetByIndex(Sprite_CreateEmpty());
        sprite->frameCount = 1;
        sprite->width = sprite->height = side;
        sprite->bbox = {0, 0, float(side - 1), float(side - 1)};
        sprite->precise = false;
        return sprite;
    }

    // A new instance of the object, entered in the id map and in the room's active list by depth
    // (after those of equal depth).
    // When set, every load puts a square sprite of this side at sprite index 0 (`square`).
    int32_t squareSide = 0;
    CSprite* square = nullptr;

    CInstance* Make(int32_t objectIndex)
    {
        CInstance* instance = new CInstance(0, 0, nextId_++, objectIndex, true);
        made_.push_back(instance);
        InstanceIdMap_Add(instance);
        room.InsertInstanceByDepth(instance);
        return instance;
    }

    // A new instance made by the room's own creator, as game code makes one.
    CInstance* Create(int32_t objectIndex)
    {
        CInstance* instance = room.CreateInstance(0, 0, objectIndex);
        made_.push_back(instance);
        return instance;
    }

    // Through the room, which keeps its depth index and each instance's holding list.
    void Append(CRoomInstanceList& list, CInstance* instance) { room.AppendInstance(list, instance); }
    void Unlink(CRoomInstanceList& list, CInstance* instance) { room.UnlinkInstance(list, instance); }

    CRoom room;
    std::string output;

private:
    std::vector<CInstance*> made_;
    int32_t nextId_ = 100001;
};
