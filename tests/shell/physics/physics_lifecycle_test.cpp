// Bodies across room changes in builder-made rooms with physics: every instance of a physics
// object gets a body in its room's world when the room starts, a carried instance gets a new one
// in the next room's world, a kept room's instances get theirs back on return, and the game ends
// cleanly with a kept room's bodies still in its world.
#include "shell/frame/sprite_game.h"
#include "shell/objects/object_test_support.h"

#include "core/runtime/startup_settings.h"
#include "motion/physics/physics_body.h"
#include "motion/physics/physics_world.h"
#include "shell/frame/room_change.h"
#include "shell/physics/physics_step.h"

#include <box2d/box2d.h>

namespace {

using datafile::Layer;
using datafile::LayerInstances;
using datafile::RoomInstance;

constexpr int32_t KeeperInstance = 100002;
constexpr int32_t PlainInstance = 100003;

datafile::ObjectPhysics SmallSquare()
{
    return {.enabled = true, .shape = 1, .density = 1, .vertices = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}};
}

// obj_keeper is persistent; both objects have square bodies; both rooms have physics.
Game TwoPhysicsRooms(bool firstRoomPersistent)
{
    Game game = GameWithSprite();
    game.objects = {Object{.name = "obj_keeper", .sprite = 0, .persistent = true, .physics = SmallSquare()},
                    Object{.name = "obj_plain", .sprite = 0, .physics = SmallSquare()}};
    game.header.lastInstanceId = 100010;
    game.rooms[0]->persistent = firstRoomPersistent;
    game.rooms[0]->physics = true;
    game.rooms[0]->instances = {RoomInstance{.x = 10, .y = 10, .object = 0, .id = KeeperInstance},
                                RoomInstance{.x = 50, .y = 10, .object = 1, .id = PlainInstance}};
    game.rooms[0]->layers = {Layer{.name = "Instances", .id = 1, .content = LayerInstances{{KeeperInstance, PlainInstance}}}};
    game.rooms.push_back(Room{.name = "rm_b", .physics = true});
    game.rooms[1]->layers = {Layer{.name = "Instances", .id = 2, .content = LayerInstances{}}};
    game.header.roomOrder = {0, 1};
    return game;
}

class PhysicsLifecycle : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        PhysicsBodies_Install();
    }

    void TearDown() override
    {
        EndGame();
        PersistentCarryOver_Free();
        InstanceIdMap_Clear();
        ObjectLists_Free();
        PendingRoomCode = -1;
        Startup.running = false;
        LoaderTest::TearDown();
    }

    void Start(const Game& game)
    {
        LoadResult result = Load(game);
        ASSERT_TRUE(result.Succeeded()) << result.output;
        ObjectLists_Rebuild();
        Startup.running = true;
        GameStartup();
        ASSERT_EQ(CurrentRoomIndex, 0);
    }

    void GoTo(int32_t code)
    {
        PendingRoomCode = code;
        EXPECT_FALSE(HandlePendingRoom());
    }

    // The library world the instance's body is in; null without a body.
    static const b2World* WorldOf(int32_t id)
    {
        const CInstance* instance = Instance_FindById(id);
        if (instance == nullptr || instance->physicsObject == nullptr) return nullptr;
        return static_cast<const Box2DPhysicsObject*>(instance->physicsObject)->Library()->GetWorld();
    }
};

TEST_F(PhysicsLifecycle, RoomStartMakesBodiesAndACarriedInstanceGetsOneInTheNextRoom)
{
    Start(TwoPhysicsRooms(false));
    ASSERT_NE(CurrentRoom->physicsWorld, nullptr);
    EXPECT_EQ(WorldOf(KeeperInstance), &CurrentRoom->physicsWorld->Library());
    EXPECT_EQ(WorldOf(PlainInstance), &CurrentRoom->physicsWorld->Library());
    EXPECT_EQ(CurrentRoom->physicsWorld->Library().GetBodyCount(), 2);
    GoTo(1);
    ASSERT_NE(CurrentRoom->physicsWorld, nullptr);
    EXPECT_EQ(WorldOf(KeeperInstance), &CurrentRoom->physicsWorld->Library()) << "a new body in the new room's world";
    EXPECT_EQ(CurrentRoom->physicsWorld->Library().GetBodyCount(), 1);
}

TEST_F(PhysicsLifecycle, AKeptRoomsInstancesHaveBodiesAgainOnReturnAndTheGameEndsCleanly)
{
    Start(TwoPhysicsRooms(true));
    GoTo(1);
    GoTo(0);
    EXPECT_EQ(WorldOf(PlainInstance), &CurrentRoom->physicsWorld->Library());
    EXPECT_EQ(WorldOf(KeeperInstance), &CurrentRoom->physicsWorld->Library());
    GoTo(1);
    EndGame();
}

}  // namespace
