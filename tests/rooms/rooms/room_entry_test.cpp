// Entering a room of the layered format: the run-time copy built from a builder-made definition
// holds the definition's layers, and its instances stand on the layers the data names.
#include "rooms/rooms/room_test_support.h"

#include "core/data_image/game_header.h"
#include "rooms/layers/layer.h"

namespace {

// Adds a layered game and the steps of entering a room to the room fixture. The tests enter
// through these helpers so that the order of steps stays the same.
class RoomEntryTest : public RoomTest {
protected:
    using Layer = datafile::Layer;
    using LayerBackground = datafile::LayerBackground;
    using LayerInstances = datafile::LayerInstances;

    static Game LayeredGame()
    {
        Game game = BaseGame();
        Room& room = *game.rooms[0];
        room.version = 2;
        room.instances = {{.object = 0, .id = 100002}, {.object = 1, .id = 100003}, {.object = 0, .id = 100004}};
        // The layers are listed at depths 100, -50 and 300, out of order on purpose, so a list
        // that merely kept the file's order would fail the test.
        room.layers = {Layer{.name = "Instances", .id = 7, .depth = 100, .content = LayerInstances{{100002, 100003}}},
                       Layer{.name = "Upper", .id = 8, .depth = -50, .content = LayerInstances{{100004}}},
                       Layer{.name = "Backdrop", .id = 9, .depth = 300, .content = LayerBackground{}}};
        return game;
    }

    CRoom* Enter(int32_t index)
    {
        // The room is allocated on the heap because Room_SetRuntime hands it to the run-time
        // array, which deletes it later. StartLayers comes last, once the room is filled,
        // registered and current.
        auto* room = new CRoom();
        room->CopyFrom(Room_GetByIndex(index), false, true);
        Room_SetRuntime(index, room);
        CurrentRoom = room;
        room->StartLayers();
        return room;
    }
};

TEST_F(RoomEntryTest, InstancesStandOnTheLayersTheDataNames)
{
    LoadGame(LayeredGame());
    ASSERT_TRUE(NewRuntime);
    CRoom* room = Enter(0);

    std::vector<std::string> names;
    for (RoomLayer* layer = room->layers.first; layer != nullptr; layer = layer->next) names.push_back(layer->name);
    // Ascending depth: -50, 100, 300.
    EXPECT_EQ(names, (std::vector<std::string>{"Upper", "Instances", "Backdrop"}));
    // Layer names are found whatever their case; the data says "Instances".
    EXPECT_EQ(LayerFindByName(room, "instances"), LayerFindById(room, 7));

    EXPECT_EQ(Instance_FindById(100002)->layer, 7);
    EXPECT_EQ(Instance_FindById(100003)->layer, 7);
    EXPECT_EQ(Instance_FindById(100004)->layer, 8);
    EXPECT_EQ(LayerGetInstanceLayerId(room, 100004), 8);
    EXPECT_EQ(LayerFindById(Room_GetByIndex(0), 7)->elements.count, 2) << "the definition keeps its own layers";
}

TEST_F(RoomEntryTest, AnInstanceCreatedAtADepthGetsADynamicLayerThatLeavesWithTheRoom)
{
    LoadGame(LayeredGame());
    CRoom* room = Enter(0);
    // Taken before the creation, so the later check proves that exactly one layer was added.
    const int32_t layersBefore = room->layers.count;
    CInstance* made = room->CreateInstanceAtDepth(1, 2, 42, 0);
    ASSERT_NE(made, nullptr);
    RoomLayer* layer = LayerFindById(room, made->layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->dynamic);
    EXPECT_EQ(layer->depth, 42);
    EXPECT_EQ(room->layers.count, layersBefore + 1);

    // The layers are stopped while the room still exists. Emptying the slot then deletes the room,
    // after which CurrentRoom would dangle, so it is cleared at once.
    room->StopLayers();
    Room_SetRuntime(0, nullptr);
    CurrentRoom = nullptr;
    EXPECT_EQ(Instance_FindById(made->id), nullptr);
    EXPECT_EQ(LayerFindById(Room_GetByIndex(0), made->layer), nullptr) << "the definition never saw it";
}

}  // namespace
