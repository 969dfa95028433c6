// Instances in a room: creation by depth, removal of destroyed ones, activation changes, and the
// run-time room built from a definition, kept in the run-time array across a room change.
#include "rooms/rooms/room_test_support.h"

#include "core/gc/garbage_collector.h"
#include "script/instances/object_table.h"

namespace {

// The ids of the deactivated list from head to tail. It follows the same depthNext link as the
// active list, since an instance stands in one of the two lists at a time.
std::vector<int32_t> InactiveOrder(const CRoom& room)
{
    std::vector<int32_t> ids;
    for (CInstance* instance = room.deactivatedInstances.first; instance != nullptr; instance = instance->depthNext)
        ids.push_back(instance->id);
    return ids;
}

TEST_F(RoomTest, InstancesStandInAscendingDepthEqualDepthsInCreationOrder)
{
    LoadGame(BaseGame());
    CRoom room;
    // The depths arrive as 10, 5, 10, so the second creation must go to the front and the third
    // behind its equal.
    CInstance* first = room.CreateInstanceAtDepth(0, 0, 10, 0);
    CInstance* shallow = room.CreateInstanceAtDepth(0, 0, 5, 0);
    CInstance* second = room.CreateInstanceAtDepth(0, 0, 10, 1);
    // New ids continue from the header's last instance id, 100010. The three creations take
    // 100011, 100012 and 100013 in the order of the calls, whatever their depths.
    EXPECT_EQ(first->id, 100011);
    EXPECT_EQ(second->id, 100013);
    EXPECT_EQ(DepthOrder(room), (std::vector<int32_t>{shallow->id, first->id, second->id}));
    EXPECT_EQ(room.activeInstances.count, 3);
    EXPECT_EQ(Instance_FindById(second->id), second);
    EXPECT_FLOAT_EQ(second->depth, 10.0f);
    // Without a layer nothing is created, and the caller gets null.
    EXPECT_EQ(room.CreateInstanceOnLayer(0, 0, nullptr, 0), nullptr);
}

// A depth or object change re-sorts instances in place: they keep their collector roots, so a full
// collection afterwards leaves them standing.
TEST_F(RoomTest, ResortedInstancesTakeTheirNewPlacesAndStayRooted)
{
    LoadGame(BaseGame());
    CRoom room;
    CurrentRoom = &room;
    CInstance* a = room.CreateInstanceAtDepth(0, 0, 1, 0);
    CInstance* b = room.CreateInstanceAtDepth(0, 0, 2, 0);
    CInstance* c = room.CreateInstanceAtDepth(0, 0, 3, 0);
    // Writing the depth alone moves nothing; the list keeps its old order until ResortInstances is
    // called. Depths 1, 2, 3 become 5, 2, 0, which reverses the list although b is not among the
    // changed ones.
    a->depth = 5;
    c->depth = 0;
    CInstance* const changed[] = {a, c};
    room.ResortInstances(changed);
    EXPECT_EQ(DepthOrder(room), (std::vector<int32_t>{c->id, b->id, a->id}));
    EXPECT_EQ(room.activeInstances.count, 3);
    GcRequestCollect();
    GC_Collect(4);
    // Counts instances of object 0 after the collection. Had re-sorting dropped a root, the count
    // would fall below 3.
    EXPECT_EQ(ObjectHash_Find(0)->instances.count, 3) << "a collected instance leaves its object's list";
    EXPECT_EQ(DepthOrder(room), (std::vector<int32_t>{c->id, b->id, a->id}));
}

TEST_F(RoomTest, DestroyedInstancesLeaveBothListsAndTheIdMap)
{
    LoadGame(BaseGame());
    CRoom room;
    std::vector<CInstance*> made;
    for (int i = 0; i < 4; ++i) made.push_back(room.CreateInstanceAtDepth(0, 0, i, 0));
    // Deactivation takes effect on the lists when ApplyActivationChanges runs, so made[3] is moved
    // first in order to be destroyed from the inactive list.
    made[3]->Deactivate();
    room.ApplyActivationChanges();
    // Applying the changes leaves the pending list as it is; the caller empties it afterwards.
    PendingList_Clear(Run_ActivationChangeList);
    made[1]->flags |= InstanceFlag_Destroyed;
    made[3]->flags |= InstanceFlag_Destroyed;
    // One destroyed and one living instance wait for a depth change. The removal must take out the
    // first, which would otherwise be a stale pointer at the next re-sort, and keep the second.
    for (CInstance* changed : {made[1], made[2]}) PendingList_Add(Run_DepthChangeList, changed);
    room.RemoveDestroyedInstances(false);
    EXPECT_EQ(DepthOrder(room), (std::vector<int32_t>{made[0]->id, made[2]->id}));
    EXPECT_EQ(room.deactivatedInstances.count, 0);
    EXPECT_EQ(Instance_FindById(made[1]->id), nullptr);
    EXPECT_EQ(Instance_FindById(made[3]->id), nullptr);
    EXPECT_EQ(Run_DepthChangeList, (std::vector<CInstance*>{made[2]}));
    PendingList_Clear(Run_DepthChangeList);
}

TEST_F(RoomTest, ActivationChangesMoveInstancesBetweenTheLists)
{
    LoadGame(BaseGame());
    CRoom room;
    CInstance* a = room.CreateInstanceAtDepth(0, 0, 10, 0);
    CInstance* b = room.CreateInstanceAtDepth(0, 0, 10, 0);
    CInstance* c = room.CreateInstanceAtDepth(0, 0, 20, 0);
    // c is deactivated before a, yet the inactive list ends up as a, c: instances move in the
    // order of the active list, not in the order of the calls.
    c->Deactivate();
    a->Deactivate();
    room.ApplyActivationChanges();
    PendingList_Clear(Run_ActivationChangeList);
    EXPECT_EQ(DepthOrder(room), (std::vector<int32_t>{b->id}));
    EXPECT_EQ(InactiveOrder(room), (std::vector<int32_t>{a->id, c->id}));
    EXPECT_TRUE(a->flags & InstanceFlag_InInactiveList);
    EXPECT_EQ(a->objectDefinition->instances.head->payload, b) << "inactive instances leave their object's lists";

    a->Activate();
    room.ApplyActivationChanges();
    PendingList_Clear(Run_ActivationChangeList);
    // a stood before b at first. Waking inserts it anew behind its equals at depth 10, so a sleep
    // and a wake can change the order among equal depths.
    EXPECT_EQ(DepthOrder(room), (std::vector<int32_t>{b->id, a->id})) << "after those of equal depth";
    EXPECT_FALSE(a->flags & InstanceFlag_InInactiveList);
    EXPECT_EQ(room.deactivatedInstances.count, 1);
}

TEST_F(RoomTest, EnteringARoomCreatesItsRecordsInstancesAndTiles)
{
    Game game = BaseGame();
    // Of the four records, the second names no object and the fourth has the id of an instance
    // carried in from another room, so two instances are created.
    game.rooms[0]->instances = {{.x = 4, .y = 8, .object = 1, .id = 100002, .xscale = 2, .colour = 0x80FF0000},
                                {.object = -1, .id = 100003},
                                {.object = 0, .id = 100004},
                                {.object = 0, .id = 100005}};
    game.rooms[0]->tiles = {datafile::RoomTile{.x = 1, .depth = 100, .colour = 0xFF00FF00}};
    LoadGame(game);
    // Stands for a persistent instance already on its way into the room. It must be listed as
    // carried before CopyFrom, which skips records with a carried id.
    auto* carried = new CInstance(0, 0, 100005, 0, true);
    CarriedInstances = {{carried, std::nullopt}};
    auto* entered = new CRoom();
    entered->CopyFrom(Room_GetByIndex(0), false, true);
    Room_SetRuntime(0, entered);
    ASSERT_EQ(entered->creationOrderCount, 2) << "no instance for object -1 or for a carried id";
    // The creation order follows the records, whereas the depth order below puts 100004 first
    // because its object is the shallower one.
    EXPECT_EQ(entered->creationOrder[0], 100002);
    EXPECT_EQ(entered->creationOrder[1], 100004);
    EXPECT_EQ(DepthOrder(*entered), (std::vector<int32_t>{100004, 100002})) << "obj_b stands at depth 10";
    const CInstance& placed = *Instance_FindById(100002);
    EXPECT_FLOAT_EQ(placed.x, 4.0f);
    EXPECT_FLOAT_EQ(placed.imageXScale, 2.0f);
    // The record's colour 0x80FF0000 is split: the low 24 bits give the blend 0xFF0000, and the
    // top byte 0x80 gives the alpha 128 / 255.
    EXPECT_EQ(placed.imageBlend, 0xFF0000u);
    EXPECT_NEAR(placed.imageAlpha, 128.0f / 255.0f, 1e-6);
    ASSERT_EQ(entered->tileCount, 1);
    EXPECT_FLOAT_EQ(entered->tiles[0].depth, 100.0f);
    EXPECT_EQ(entered->tiles[0].blend, 0x00FF00u);
    // The list is emptied first, so it does not point to the instance once that is freed. The test
    // frees it itself because no room holds it.
    CarriedInstances.clear();
    carried->Free(false);
}

// The run-time array is the only owner of entered rooms: a persistent room stays in its slot
// across a room change, a replaced slot deletes its room, and freeing the table deletes the rest.
TEST_F(RoomTest, APersistentRoomKeepsItsInstancesInTheRunTimeArray)
{
    Game game = BaseGame();
    game.rooms[0]->persistent = true;
    game.rooms[0]->instances = {{.object = 0, .id = 100002}};
    game.rooms.push_back(Room{.name = "rm_b", .version = 1});
    LoadGame(game);
    auto* first = new CRoom();
    first->CopyFrom(Room_GetByIndex(0), false, true);
    Room_SetRuntime(0, first);
    // Not part of the room's data, so it can survive a room change just by the room itself being
    // kept.
    CInstance* moved = first->CreateInstanceAtDepth(5, 5, 3, 0);
    CurrentRoom = first;

    auto* second = new CRoom();
    second->CopyFrom(Room_GetByIndex(1), false, true);
    Room_SetRuntime(1, second);
    CurrentRoom = second;
    ASSERT_EQ(Room_GetRuntime(0), first);
    // One instance from the record and one made at run time.
    EXPECT_EQ(first->activeInstances.count, 2);
    EXPECT_EQ(Instance_FindById(moved->id), moved);

    // Storing null deletes the second room and leaves slot 0 alone. CurrentRoom still points to
    // the deleted room until the next line clears it.
    Room_SetRuntime(1, nullptr);
    CurrentRoom = nullptr;
    EXPECT_EQ(Room_GetRuntime(1), nullptr);
    EXPECT_EQ(Room_GetRuntime(0), first);
}

TEST_F(RoomTest, LegacyTilesSortDeeperFirstAndStably)
{
    LoadGame(BaseGame());
    CRoom room;
    // The capacity has to be set before tiles are written, as it provides the array that `tiles`
    // points to.
    room.SetTileCapacity(4);
    room.tileCount = 4;
    const float depths[] = {0, 100, 50, 100};
    for (int i = 0; i < 4; ++i) room.tiles[i] = RoomTile{.depth = depths[i], .id = i};
    room.SortTiles();
    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(room.tiles[i].id);
    // Tiles run from the greatest depth down, the reverse of the instance list. Ids 1 and 3 share
    // depth 100 and keep their original order, followed by 50 and 0.
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 3, 2, 0}));
    room.backgrounds[2]->hspeed = 1.5f;
    room.ScrollBackgrounds();
    room.ScrollBackgrounds();
    // Each call adds hspeed once: 0 + 1.5 + 1.5 = 3.
    EXPECT_FLOAT_EQ(room.backgrounds[2]->x, 3.0f);
}

// A room torn down while persistent instances are carried lets go of its own carried ones and
// leaves those of other rooms alone.
TEST_F(RoomTest, ATornDownRoomHandsOverOnlyItsOwnCarriedInstances)
{
    LoadGame(BaseGame());
    // On the heap so that it can be torn down in the middle of the test while the other room lives
    // on.
    auto* left = new CRoom();
    CRoom other;
    CInstance* carried = left->CreateInstanceAtDepth(0, 0, 0, 0);
    CInstance* elsewhere = other.CreateInstanceAtDepth(0, 0, 0, 0);
    CInstance* staying = other.CreateInstanceAtDepth(0, 0, 1, 0);
    // Both rooms have an instance in the carried list, so the teardown must tell by membership
    // which one is its own to unlink.
    CarriedInstances = {{carried, std::nullopt}, {elsewhere, std::nullopt}};
    delete left;
    EXPECT_NE(carried->objectDefinition, nullptr) << "a carried instance keeps its object";
    // The carried instance is cut out of the deleted room's list, so no link leads back into it.
    EXPECT_EQ(carried->depthNext, nullptr);
    // The other room's instance is carried too, yet it stays linked in its place before its
    // neighbour.
    EXPECT_EQ(DepthOrder(other), (std::vector<int32_t>{elsewhere->id, staying->id}));
    CarriedInstances.clear();
    carried->Free(false);
}

}  // namespace
