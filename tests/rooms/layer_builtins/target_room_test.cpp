// The layer builtins aimed at a room that is not running: they change that room's definition,
// start nothing, and what they made shows when the room is entered.
#include "rooms/rooms/room_test_support.h"

#include "layer_builtin_call.h"

namespace {

class TargetRoom : public RoomTest {
protected:
    void TearDown() override
    {
        LayerTargetRoomIndex = -1;
        RoomTest::TearDown();
    }

    // Room 0 holds instance 100002 on its layer "Instances"; room 1 has one empty layer.
    static Game TwoRooms()
    {
        Game game = BaseGame();
        game.rooms = {Room{.name = "rm_a", .version = 2}, Room{.name = "rm_b", .version = 2}};
        game.rooms[0]->instances = {{.object = 0, .id = 100002}};
        game.rooms[0]->layers = {Layer{.name = "Instances", .id = 7, .depth = 100, .content = LayerInstances{{100002}}}};
        game.rooms[1]->layers = {Layer{.name = "Empty", .id = 8, .depth = 0, .content = LayerEmpty{}}};
        return game;
    }

    CRoom* Enter(int32_t index)
    {
        auto* room = new CRoom();
        room->CopyFrom(Room_GetByIndex(index), false, true);
        Room_SetRuntime(index, room);
        CurrentRoom = room;
        room->StartLayers();
        return room;
    }
};

TEST_F(TargetRoom, ElementsMadeForAnotherRoomAppearWhenItIsEntered)
{
    LoadGame(TwoRooms());
    Enter(0);
    CInstance* instance = Instance_FindById(100002);
    ASSERT_NE(instance, nullptr);
    Call("layer_set_target_room", {1});
    const double layer = Call("layer_create", {-10, "Made"});
    const double sprite = Call("layer_sprite_create", {layer, 1, 2, 0});
    Call("layer_add_instance", {layer, 100002});
    CRoom* definition = Room_GetByIndex(1);
    EXPECT_FALSE(LayerElementFindById(definition, int32_t(sprite), nullptr)->runtimeReady);
    EXPECT_EQ(instance->layer, 7) << "the instance stays where it runs";
    EXPECT_EQ(Call("layer_has_instance", {layer, 0}), 0) << "only its id is known until the room runs";

    // A second add for an id whose element claims a layer the map does not hold is refused.
    LayerElement* element = definition->instanceElementMap.Find(100002)->value;
    RoomLayer impostor;
    impostor.id = element->layer->id;
    RoomLayer* owner = element->layer;
    element->layer = &impostor;
    const int32_t count = owner->elements.count;
    EXPECT_TRUE(Mentions(PrintedBy("layer_add_instance", {layer, 100002}), "Layer system integrity compromised"));
    EXPECT_EQ(owner->elements.count, count);
    EXPECT_EQ(definition->instanceElementMap.Find(100002)->value, element);
    element->layer = owner;

    Call("layer_reset_target_room", {});
    CRoom* entered = Enter(1);
    EXPECT_EQ(instance->layer, int32_t(layer));
    EXPECT_TRUE(LayerElementFindById(entered, int32_t(sprite), nullptr)->runtimeReady);
    EXPECT_EQ(Call("layer_has_instance", {"made", 100002}), 1);
}

TEST_F(TargetRoom, TheRunningRoomsOwnIndexNamesItsDefinitionNotTheRunningCopy)
{
    LoadGame(TwoRooms());
    CRoom* running = Enter(0);
    Call("layer_set_target_room", {0});
    const double layer = Call("layer_create", {5, "Later"});
    EXPECT_EQ(LayerFindById(running, int32_t(layer)), nullptr);
    EXPECT_NE(LayerFindById(Room_GetByIndex(0), int32_t(layer)), nullptr);
}

}  // namespace
