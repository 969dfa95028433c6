// The room builtins on a started game: views and cameras of present and missing rooms and views,
// creation-list entries that the room makes on entry, duplicates whose cameras outlive the room
// that runs, and setters that change the definition and never the run-time copy.
#include "asset_test_support.h"

#include "core/runtime/startup_settings.h"
#include "draw/views/camera_manager.h"
#include "error_capture.h"
#include "script/instances/instance_table.h"
#include "shell/frame/room_change.h"

#include <vector>

// Runs the room builtins while a started game is in room 0, so a room's definition and its running
// copy can be compared. Tests change definitions through Call, mostly those of room 1, and read
// them back through getters or Room_GetByIndex. GoTo then enters a room for real, which shows what
// the running game makes of the changed definition. As the game has two rooms, an added or
// duplicated room gets index 2, and 9 serves as a missing one.
class RoomAssetBuiltins : public AssetBuiltinTest {
protected:
    // The room order and the view must be in the game data before it is loaded, and the lists
    // rebuilt before GameStartup, which enters room 0. The assertion stops a test that would
    // otherwise run in the wrong room.
    void SetUp() override
    {
        AssetBuiltinTest::SetUp();
        Game game = AssetGame();
        game.rooms[0]->views = {datafile::RoomView{.enabled = true}};
        game.header.roomOrder = {0, 1};
        LoadGame(game);
        ObjectLists_Rebuild();
        Startup.running = true;
        GameStartup();
        ASSERT_EQ(CurrentRoomIndex, 0);
    }

    // Undoes SetUp in reverse: the game ends and the carried-over instances are freed before the
    // base fixture takes down what it loaded.
    void TearDown() override
    {
        EndGame();
        PersistentCarryOver_Free();
        Startup.running = false;
        AssetBuiltinTest::TearDown();
    }

    // The change takes place inside HandlePendingRoom, so CurrentRoom is the new room's copy by
    // the time this returns.
    void GoTo(int32_t room)
    {
        PendingRoomCode = room;
        EXPECT_FALSE(HandlePendingRoom());
    }

    static std::vector<double> Elements(const RValue& array)
    {
        EXPECT_EQ(RValueKind(&array), ValueKind_Array);
        std::vector<double> values;
        for (int32_t i = 0; i < array.array->length; ++i) values.push_back(array.array->elements[i].real);
        return values;
    }
};

TEST_F(RoomAssetBuiltins, ViewportsAndCamerasOfPresentAndMissingViews)
{
    // The five elements are the enabled flag, then x, y, width and height of the port.
    EXPECT_EQ(Elements(Call("room_get_viewport", {R(1), R(0)})), (std::vector<double>{1, 4, 5, 300, 200}));
    // Views run from 0 to 7, so 8 and -1 lie just outside. The viewport is then five zeros, while
    // the camera is -1.
    for (double view : {8.0, -1.0}) {
        EXPECT_EQ(Elements(Call("room_get_viewport", {R(1), R(view)})), std::vector<double>(5, 0)) << view;
        EXPECT_EQ(Number("room_get_camera", {R(1), R(view)}), -1) << view;
    }
    EXPECT_EQ(Elements(Call("room_get_viewport", {R(9), R(0)})), std::vector<double>(5, 0));
    Call("room_set_viewport", {R(1), R(1), R(1), R(10), R(20), R(30), R(40)});
    EXPECT_EQ(Elements(Call("room_get_viewport", {R(1), R(1)})), (std::vector<double>{1, 10, 20, 30, 40}));
    Call("room_set_camera", {R(1), R(1), R(1234)});
    EXPECT_EQ(Number("room_get_camera", {R(1), R(1)}), 1234) << "no validity test";
}

TEST_F(RoomAssetBuiltins, AnAddedCreationEntryIsTheInstanceTheRoomMakesOnEntry)
{
    // The fractions are dropped: 10.7 and 20.2 place the instance at 10 and 20. The returned
    // reference holds the id that the instance will have once the room is entered.
    const RValue added = Call("room_instance_add", {R(1), R(10.7), R(20.2), R(1)});
    ASSERT_EQ(RValueKind(&added), ValueKind_Ref);
    const RValue missing = Call("room_instance_add", {R(9), R(0), R(0), R(1)});
    EXPECT_EQ(missing.i64, -1) << "the reference of -1 has every bit set";
    GoTo(1);
    const CInstance* instance = Instance_FindById(added.i32);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->x, 10);
    EXPECT_EQ(instance->y, 20);
    EXPECT_EQ(instance->objectIndex, 1);
}

TEST_F(RoomAssetBuiltins, AClearedCreationListMakesNoInstances)
{
    // The added entry makes sure the list has something to clear before the room is entered.
    Call("room_instance_add", {R(1), R(0), R(0), R(1)});
    Call("room_instance_clear", {R(1)});
    GoTo(1);
    EXPECT_EQ(CurrentRoom->activeInstances.count, 0);
}

// A camera cloned for the running room ends with it; the duplicate's clone of it must not.
TEST_F(RoomAssetBuiltins, ADuplicatesCamerasOutliveTheRoomThatRuns)
{
    const int32_t runtimeCamera = CurrentRoom->views[0]->cameraId;
    ASSERT_TRUE(CameraManager.GetCamera(runtimeCamera)->forRoom);
    // Room 1's definition now names a camera that belongs to the running room 0, so duplicating
    // room 1 has to clone it.
    Call("room_set_camera", {R(1), R(0), R(runtimeCamera)});
    const double copy = Number("room_duplicate", {R(1)});
    ASSERT_EQ(copy, 2);
    EXPECT_EQ(Text("room_get_name", {R(copy)}), "__newroom2");
    const int32_t cloned = Room_GetByIndex(2)->views[0]->cameraId;
    ASSERT_NE(cloned, runtimeCamera);
    EXPECT_FALSE(CameraManager.GetCamera(cloned)->forRoom);
    // Leaving room 0 ends its own cameras; the clone, not marked forRoom, must still be found.
    GoTo(1);
    EXPECT_NE(CameraManager.GetCamera(cloned), nullptr);
    EXPECT_EQ(Number("room_duplicate", {R(9)}), -1);
}

// The builtins change the definition; the room that runs keeps its own copy's settings.
TEST_F(RoomAssetBuiltins, SettersChangeTheDefinitionNotTheRunningCopy)
{
    Call("room_set_width", {R(0), R(1000)});
    Call("room_set_caption", {R(0), String("Lab")});
    // The third argument is the flag for showing the colour, so the colour is stored even though
    // it is switched off.
    Call("room_set_background_colour", {R(0), R(0x123456), R(0)});
    const CRoom* definition = Room_GetByIndex(0);
    EXPECT_EQ(definition->width, 1000);
    EXPECT_STREQ(definition->caption, "Lab");
    EXPECT_EQ(definition->colour, 0x123456u);
    EXPECT_FALSE(definition->showColour);
    EXPECT_EQ(CurrentRoom->width, 640);
    // Room 9 does not exist, so the call only has to return.
    Call("room_set_height", {R(9), R(5)});
}

TEST_F(RoomAssetBuiltins, AddedAndAssignedRooms)
{
    EXPECT_EQ(Number("room_add", {}), 2);
    EXPECT_EQ(Text("room_get_name", {R(2)}), "__newroom2");
    Call("room_assign", {R(2), R(1)});
    // Width 300 is that of room 1's view 0, so the assignment copied the views as well.
    EXPECT_EQ(Room_GetByIndex(2)->views[0]->portWidth, 300);
    ErrorsShown shown;
    EXPECT_TRUE(Mentions(ErrorsOf([&] { Call("room_assign", {R(2), R(9)}); }), "Error assigning a room."));
    EXPECT_EQ(Number("room_exists", {R(2)}), 1);
    EXPECT_EQ(Number("room_exists", {R(3)}), 0);
}
