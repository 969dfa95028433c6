// The room order and the table operations behind room_add, room_duplicate, room_assign,
// room_instance_add and room_instance_clear.
#include "rooms/rooms/room_test_support.h"

#include "script/instances/instance_code.h"

namespace {

TEST_F(RoomTest, TheRoomOrderWalksBothWaysAndAnswersMinusOneAtItsEnds)
{
    Game game = BaseGame();
    game.rooms = {Room{.name = "a", .version = 1}, Room{.name = "b", .version = 1}, Room{.name = "c", .version = 1}};
    game.header.roomOrder = {2, 0, 1};
    LoadGame(game);
    EXPECT_EQ(Room_First(), 2);
    EXPECT_EQ(Room_Last(), 1);
    struct Step {
        int32_t room, next, previous;
    };
    // With the order 2, 0, 1, room 2 has nothing before it and room 1 nothing after it. Room 7 is
    // not in the order and answers -1 both ways.
    for (const Step& step : {Step{2, 0, -1}, Step{0, 1, 2}, Step{1, -1, 0}, Step{7, -1, -1}}) {
        EXPECT_EQ(Room_Next(step.room), step.next) << step.room;
        EXPECT_EQ(Room_Previous(step.room), step.previous) << step.room;
    }
}

TEST_F(RoomTest, AnEmptyOrderHasNoFirstOrLastRoom)
{
    LoadGame(BaseGame());
    // Room 0 stays in the table; just the order is emptied, so asking for its successor must give
    // -1 as well.
    Room_LoadOrder(nullptr, 0);  // the builder writes no file without a first room
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Last(), -1);
    EXPECT_EQ(Room_Next(0), -1);
}

TEST_F(RoomTest, AddedRoomsTakeTheNextIndicesAndNamesAndStayOutOfTheOrder)
{
    Game game = BaseGame();
    game.rooms.assign(5, Room{.name = "r", .version = 1});
    game.header.roomOrder = {0, 1, 2, 3, 4};
    LoadGame(game);
    EXPECT_EQ(Room_Add(), 5);
    EXPECT_EQ(Room_Add(), 6);
    // The name is built from the index the room received, here 5 and 6 after the five loaded
    // rooms.
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
    EXPECT_STREQ(Room_GetName(6), "__newroom6");
    EXPECT_EQ(Room_GetByIndex(6)->speed, 30);
    // Room 5 exists but the order still ends at 4, so walking from it leads nowhere.
    EXPECT_EQ(Room_Next(5), -1);
    EXPECT_EQ(Room_Duplicate(9), -1);
    EXPECT_EQ(Room_Count(), 7) << "duplicating an empty slot adds nothing";
}

TEST_F(RoomTest, ADuplicateOwnsCopiesOfItsRecordLists)
{
    Game game = BaseGame();
    game.rooms[0]->tiles.assign(3, datafile::RoomTile{});
    game.rooms[0]->instances = {{.object = 0, .id = 100002}};
    LoadGame(game);
    const int32_t copy = Room_Duplicate(0);
    ASSERT_EQ(copy, 1);
    CRoom& duplicate = *Room_GetByIndex(copy);
    const CRoom& source = *Room_GetByIndex(0);
    EXPECT_EQ(duplicate.tileCount, 3);
    EXPECT_TRUE(duplicate.ownsRecord);
    ASSERT_NE(duplicate.tileRecords, source.tileRecords);
    EXPECT_FALSE(IsInGameData(duplicate.instanceRecords->records[0]));
    EXPECT_EQ(duplicate.instanceRecords->records[0]->id, 100002);
    // Clearing the duplicate's list must leave the source's record readable, which fails if the
    // two share records.
    duplicate.ClearInstanceRecords();
    EXPECT_EQ(source.instanceRecords->records[0]->id, 100002);
}

TEST_F(RoomTest, AddedInstanceRecordsTakeNewIdsAndNoCode)
{
    Game game = BaseGame();
    // Creation code 0 makes slot 0 a real piece of code, so an added record whose code index was
    // simply left at zero would run it.
    game.rooms[0]->instances = {{.object = 0, .id = 100002, .creationCode = 0}};
    LoadGame(game);
    ASSERT_NE(Code_GetByIndex(0), nullptr) << "slot 0 holds the first record's code";
    CRoom& room = *Room_GetByIndex(0);
    // The new id follows the game's last instance id, 100010, and not the largest id in the room,
    // 100002.
    EXPECT_EQ(room.AddInstanceRecord(12.9f, -3.5f, 1), 100011);
    ASSERT_EQ(room.instanceRecords->count, 2);
    const RoomInstanceRecord& added = *room.instanceRecords->records[1];
    // Positions are cut towards zero: 12.9 gives 12 and -3.5 gives -3, where rounding down would
    // give -4.
    EXPECT_EQ(added.x, 12);
    EXPECT_EQ(added.y, -3);
    EXPECT_EQ(added.object, 1);
    EXPECT_EQ(added.colour, 0xFFFFFFFFu);
    EXPECT_EQ(Code_GetByIndex(added.creationCode), nullptr);
    EXPECT_EQ(Code_GetByIndex(added.preCreateCode), nullptr);
    EXPECT_EQ(room.instanceRecords->records[0]->id, 100002) << "earlier records are copied";
    // The list pointer goes back to null, so the reference to the added record is dead from here
    // on.
    room.ClearInstanceRecords();
    EXPECT_EQ(room.instanceRecords, nullptr);

    CRoom& fresh = *Room_GetByIndex(Room_Add());
    EXPECT_EQ(fresh.instanceRecords, nullptr);
    // The id counter is shared by the rooms, so a fresh room goes on from 100011. Its first record
    // also has to make the list, which starts out null.
    EXPECT_EQ(fresh.AddInstanceRecord(0, 0, 0), 100012);
    EXPECT_EQ(fresh.instanceRecords->count, 1);
}

// Rooms made from a definition read lists of their own: changing the definition's list after
// room_assign or after entering the room leaves theirs whole.
TEST_F(RoomTest, AssignedAndRunTimeRoomsKeepTheirRecordsWhenTheSourceListChanges)
{
    Game game = BaseGame();
    game.rooms[0]->instances = {{.x = 7, .object = 0, .id = 100002}};
    game.rooms.push_back(Room{.name = "rm_b", .version = 1});
    LoadGame(game);
    CRoom& source = *Room_GetByIndex(0);
    // Assigning replaces room 1's content with room 0's, but the room keeps its own name.
    ASSERT_TRUE(Room_Assign(1, 0));
    auto* entered = new CRoom();
    entered->CopyFrom(&source, false, false);
    Room_SetRuntime(0, entered);
    // Adding builds a new list and clearing drops it, so a room still pointing at the source's
    // list would now read released records.
    source.AddInstanceRecord(1, 1, 0);
    source.ClearInstanceRecords();
    const CRoom& assigned = *Room_GetByIndex(1);
    EXPECT_STREQ(Room_GetName(1), "rm_b");
    ASSERT_NE(assigned.instanceRecords, nullptr);
    EXPECT_EQ(assigned.instanceRecords->records[0]->x, 7);
    EXPECT_EQ(assigned.activeInstances.count, 0) << "a definition holds no instances";
    EXPECT_EQ(entered->instanceRecords->records[0]->x, 7);
    // Slot 5 holds no room, so there is nothing to assign from.
    EXPECT_FALSE(Room_Assign(1, 5));
}

}  // namespace
