// A fixture for the room tests: a builder-made game loaded through the real loader (so the room
// table, backgrounds and objects come from the ROOM, BGND and OBJT readers), and the process-wide
// room state put back afterwards.
#pragma once

#include "shell/datafile/loader_test_support.h"

#include "rooms/rooms/background.h"
#include "rooms/rooms/carried_instances.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"

#include <gmock/gmock.h>

using datafile::Background;
using datafile::RoomInstance;

class RoomTest : public LoaderTest {
protected:
    void TearDown() override
    {
        CurrentRoom = nullptr;
        CarriedInstances.clear();
        Room_FreeAll();
        Background_FreeAll();
        InstanceIdMap_Clear();
        LoaderTest::TearDown();
    }

    // Two objects (obj_a at depth 0, obj_b at depth 10) and one legacy room.
    static Game BaseGame()
    {
        Game game = MinimalGame();
        game.header.lastInstanceId = 100010;
        game.objects = {datafile::Object{.name = "obj_a"}, datafile::Object{.name = "obj_b", .depth = 10}};
        game.rooms = {Room{.name = "rm_a", .version = 1}};
        return game;
    }

    void LoadGame(const Game& game)
    {
        LoadResult result = Load(game);
        ASSERT_TRUE(result.Succeeded()) << result.output;
        output = result.output;
    }

    // The loader's console text for a file it must refuse.
    std::string Refused(const Image& image)
    {
        LoadResult result = Load(image);
        EXPECT_FALSE(result.Succeeded());
        return result.output;
    }

    static std::vector<int32_t> DepthOrder(const CRoom& room)
    {
        std::vector<int32_t> ids;
        for (CInstance* instance = room.activeInstances.first; instance != nullptr; instance = instance->depthNext)
            ids.push_back(instance->id);
        return ids;
    }

    std::string output;
};
