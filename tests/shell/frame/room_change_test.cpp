// Room changes on builder-made rooms: the game starts in the first room of the order, persistent
// instances carry over onto a layer of the same name, a persistent room is re-entered without
// creating its instances again, restart goes back to the first room, and the collector never
// frees an instance that stands in a room.
#include "shell/objects/object_test_support.h"

#include "core/gc/garbage_collector.h"
#include "core/runtime/startup_settings.h"
#include "draw/views/camera_manager.h"
#include "rooms/layers/layer.h"
#include "shell/frame/room_change.h"

#include <map>
#include <string>

namespace {

using datafile::Layer;
using datafile::LayerInstances;
using datafile::RoomInstance;

constexpr int32_t Keeper = 100002;
constexpr int32_t Plain = 100003;

// obj_keeper is persistent; both objects log their create, game start and room start events.
Game TwoRoomGame(bool firstRoomPersistent, const char* secondRoomLayer)
{
    const std::vector<ObjectEvent> events{{0, 0, 1}, {7, 2, 2}, {7, 4, 3}};
    Game game = ObjectGame({Object{.name = "obj_keeper", .persistent = true, .events = events},
                            Object{.name = "obj_plain", .events = events}});
    game.header.lastInstanceId = 100010;
    game.rooms[0]->persistent = firstRoomPersistent;
    game.rooms[0]->instances = {RoomInstance{.object = 0, .id = Keeper}, RoomInstance{.object = 1, .id = Plain}};
    game.rooms[0]->layers = {Layer{.name = "Instances", .id = 1, .depth = 100, .content = LayerInstances{{Keeper, Plain}}}};
    game.rooms.push_back(Room{.name = "rm_b"});
    game.rooms[1]->layers = {Layer{.name = secondRoomLayer, .id = 2, .depth = -10, .content = LayerInstances{}}};
    game.header.roomOrder = {0, 1};
    return game;
}

class RoomChange : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        GameLink_SetFill(FillHandlerLink);
        const char* names[] = {"", "create", "game start", "room start"};
        for (int32_t code = 1; code <= 3; ++code)
            Handlers[code] = [this, name = names[code]](CInstance* self, CInstance*) { ++counts[{self->id, name}]; };
    }

    void TearDown() override
    {
        EndGame();
        PersistentCarryOver_Free();
        InstanceIdMap_Clear();
        ObjectLists_Free();
        for (auto& handler : Handlers) handler = nullptr;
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

    int Count(int32_t id, const char* event) { return counts[{id, event}]; }

    std::map<std::pair<int32_t, std::string>, int> counts;
};

TEST_F(RoomChange, APersistentInstanceLandsOnTheLayerOfItsNameAndSurvivesCollections)
{
    Start(TwoRoomGame(false, "instances"));
    GoTo(1);
    ASSERT_EQ(CurrentRoomIndex, 1);
    EXPECT_EQ(Instance_FindById(Plain), nullptr);
    CInstance* keeper = Instance_FindById(Keeper);
    ASSERT_NE(keeper, nullptr);
    RoomLayer* layer = LayerFindById(CurrentRoom, keeper->layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer, LayerFindByName(CurrentRoom, "Instances")) << "names match without regard to case";
    EXPECT_EQ(Count(Keeper, "create"), 1);
    EXPECT_EQ(Count(Keeper, "room start"), 2);

    GcRequestCollect();
    GC_Collect(4);
    GC_CollectAll();
    EXPECT_EQ(ObjectHash_Find(0)->instances.count, 1) << "a collected instance leaves its object's list";
    EXPECT_EQ(CurrentRoom->activeInstances.first, keeper);
}

// Element ids count up over the whole process; here they reach the carried instance's id with the
// next room's sprites, and none of those sprites leaves with the carried instance.
TEST_F(RoomChange, ACarriedInstanceTouchesNoOtherLayerElementAndStaysOnItsLayer)
{
    Game game = TwoRoomGame(false, "Instances");
    const datafile::LayerAssets sprites{.sprites = std::vector<datafile::LayerSprite>(4)};
    game.rooms[1]->layers.push_back(Layer{.name = "Decor", .id = 3, .content = sprites});
    while (LayerElement_NextId() < Keeper - 4) {
    }
    Start(game);
    GoTo(1);
    RoomLayer* decor = LayerFindByName(CurrentRoom, "Decor");
    ASSERT_NE(decor, nullptr);
    EXPECT_EQ(decor->elements.count, 4);
    CInstance* keeper = Instance_FindById(Keeper);
    EXPECT_TRUE(keeper->flags & InstanceFlag_OnLayer);
    EXPECT_EQ(LayerFindById(CurrentRoom, keeper->layer)->elements.count, 1);
}

TEST_F(RoomChange, AMissingLayerIsMadeAtTheCarriedInstancesDepth)
{
    Start(TwoRoomGame(false, "Elsewhere"));
    const float depth = Instance_FindById(Keeper)->depth;
    GoTo(1);
    RoomLayer* layer = LayerFindByName(CurrentRoom, "Instances");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->depth, int32_t(depth));
    EXPECT_EQ(Instance_FindById(Keeper)->layer, layer->id);
}

TEST_F(RoomChange, ReturningToTheRoomThatPlacedAPersistentInstanceMakesNoSecondOne)
{
    Start(TwoRoomGame(false, "Instances"));
    CInstance* keeper = Instance_FindById(Keeper);
    GoTo(1);
    GoTo(0);
    EXPECT_EQ(Instance_FindById(Keeper), keeper);
    EXPECT_EQ(ObjectHash_Find(0)->instances.count, 1);
    EXPECT_EQ(Count(Keeper, "create"), 1);
    EXPECT_EQ(Count(Keeper, "room start"), 3);
    EXPECT_EQ(Count(Plain, "create"), 2) << "the room's other instances are made afresh";
}

TEST_F(RoomChange, APersistentRoomIsReEnteredWithoutCreatingItsInstancesAgain)
{
    Start(TwoRoomGame(true, "Instances"));
    CInstance* plain = Instance_FindById(Plain);
    GoTo(1);
    EXPECT_EQ(Instance_FindById(Plain), nullptr) << "a kept room's instances leave the id map while away";
    GoTo(0);
    EXPECT_EQ(Instance_FindById(Plain), plain);
    EXPECT_EQ(Count(Plain, "create"), 1);
    EXPECT_EQ(Count(Plain, "room start"), 2);
    EXPECT_EQ(Count(Plain, "game start"), 1);
}

// A copy of a kept room makes its own instance from the same record, with the same id; made
// persistent, that instance is carried back into the kept room, where the stored one takes its
// state and stays the only one.
TEST_F(RoomChange, AnInstanceCarriedIntoAKeptRoomHoldingItsIdGivesThatOneItsState)
{
    Start(TwoRoomGame(true, "Instances"));
    CInstance* stored = Instance_FindById(Plain);
    const int32_t copy = Room_Duplicate(0);
    ASSERT_GE(copy, 0);
    GoTo(copy);
    CInstance* twin = Instance_FindById(Plain);
    ASSERT_NE(twin, nullptr);
    ASSERT_NE(twin, stored);
    twin->x = 321;
    twin->flags |= InstanceFlag_Persistent;
    GoTo(0);
    EXPECT_EQ(Instance_FindById(Plain), stored);
    EXPECT_EQ(stored->x, 321);
    EXPECT_TRUE(stored->flags & InstanceFlag_Persistent);
    EXPECT_TRUE(stored->flags & InstanceFlag_OnLayer);
    EXPECT_EQ(ObjectHash_Find(1)->instances.count, 1);
    EXPECT_EQ(Count(Plain, "create"), 2) << "once in each room";
    int inRoom = 0;
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance != nullptr; instance = instance->depthNext)
        inRoom += instance->id == Plain;
    EXPECT_EQ(inRoom, 1);
    GcRequestCollect();
    GC_Collect(4);
    GC_CollectAll();
    EXPECT_EQ(Instance_FindById(Plain), stored);
    EXPECT_EQ(stored->x, 321);
}

TEST_F(RoomChange, RestartGoesBackToTheFirstRoomWithFreshInstances)
{
    Start(TwoRoomGame(false, "Instances"));
    GoTo(1);
    GoTo(-200);
    EXPECT_EQ(CurrentRoomIndex, 0);
    EXPECT_NE(Instance_FindById(Plain), nullptr);
    EXPECT_EQ(Count(Plain, "create"), 2);
    EXPECT_EQ(Count(Plain, "game start"), 2);
    EXPECT_EQ(Count(Keeper, "game start"), 2);
}

TEST_F(RoomChange, AnInvalidRoomCodeEndsNothingAndStartsNothing)
{
    Start(TwoRoomGame(false, "Instances"));
    CRoom* room = CurrentRoom;
    PendingRoomCode = 7;
    HandlePendingRoom();
    EXPECT_EQ(CurrentRoom, room);
    EXPECT_EQ(CurrentRoomIndex, 0);
}

TEST_F(RoomChange, CamerasClonedForARoomEndWithItUnlessTheRoomIsKept)
{
    for (bool persistent : {false, true}) {
        Game game = TwoRoomGame(persistent, "Instances");
        game.rooms[0]->views = {datafile::RoomView{.enabled = true}};
        Start(game);
        const int32_t camera = CurrentRoom->views[0]->cameraId;
        ASSERT_NE(CameraManager.GetCamera(camera), nullptr);
        EXPECT_NE(camera, Room_GetByIndex(0)->views[0]->cameraId) << "the run-time room has a clone";
        GoTo(1);
        EXPECT_EQ(CameraManager.GetCamera(camera) != nullptr, persistent);
        EXPECT_NE(CameraManager.GetCamera(Room_GetByIndex(0)->views[0]->cameraId), nullptr);
        EndGame();
        PersistentCarryOver_Free();
    }
}

// A restart deletes every run-time room, a kept one too, and the cameras cloned for them with
// them: the new first room's clone takes the freed slot again.
TEST_F(RoomChange, ARestartLeavesNoCameraOfAKeptRoomBehind)
{
    Game game = TwoRoomGame(true, "Instances");
    game.rooms[0]->views = {datafile::RoomView{.enabled = true}};
    Start(game);
    const int32_t camera = CurrentRoom->views[0]->cameraId;
    for (int restart = 0; restart < 3; ++restart) {
        GoTo(-200);
        EXPECT_EQ(CurrentRoom->views[0]->cameraId, camera);
    }
}

}  // namespace
