// The ROOM and BGND readers on builder-made files, sound and damaged.
#include "rooms/rooms/room_test_support.h"

#include "draw/views/camera_manager.h"
#include "motion/physics/physics_world.h"
#include "script/instances/instance_code.h"

#include <climits>

namespace {

using testing::HasSubstr;

// Byte offset, within a ROOM record, of the word that holds the file offset of the room's
// background list. The tests read it to reach the list's count word.
constexpr uint32_t RoomBackgroundList = 40;
// The same kind of word for the instance list. It is followed to reach the records, and
// overwritten to damage the list's position.
constexpr uint32_t RoomInstanceList = 48;

// Resolves a room index through the offset list at the start of the ROOM chunk's data, so the
// result is an absolute offset into the image that GetU32 and PutU32 can use directly.
uint32_t RoomRecord(const Image& image, uint32_t room) { return ItemOf(image, ChunkOf(image, "ROOM").data, room); }

// The offset of instance record `i` of room `room`.
uint32_t InstanceRecord(const Image& image, uint32_t room, uint32_t i)
{
    // Two lookups are chained: the room record gives the list's offset, and the list gives the
    // offset of record `i`. Both are read from the image at call time, so a call made after the
    // list has been damaged follows the damaged values.
    return ItemOf(image, GetU32(image, RoomRecord(image, room) + RoomInstanceList), i);
}

TEST_F(RoomTest, AnEmptySlotHoldsNoRoomButCountsAndNamesAreExact)
{
    Game game = BaseGame();
    game.rooms.push_back(std::nullopt);
    // The flags value 0x5 sets bits 0 and 2 and leaves bit 1 clear, which the view and display
    // expectations below depend on. The slot index is 2 because the base game already has one room
    // and the empty slot takes index 1.
    game.rooms.push_back(Room{.name = "rm_c", .caption = "Third", .width = 800, .height = 600, .speed = 45,
                              .persistent = true, .colour = 0x123456, .showColour = false, .flags = 0x5, .version = 1});
    LoadGame(game);
    EXPECT_EQ(Room_Count(), 3);
    // The plain count includes the empty slot, so three slots hold two loaded rooms. Code that
    // loops up to Room_Count must expect null from Room_GetByIndex.
    EXPECT_EQ(Room_CountLoaded(), 2);
    EXPECT_EQ(Room_GetByIndex(1), nullptr);
    EXPECT_FALSE(Room_IndexValid(1));
    // An empty slot and a negative index both give the same placeholder text instead of null, so
    // the name can be printed without a check.
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_STREQ(Room_GetName(-1), "<undefined>");
    EXPECT_EQ(Room_FindByName("rm_c"), 2);
    // Room names are matched with their case, unlike the layer names of a room.
    EXPECT_EQ(Room_FindByName("RM_C"), -1);
    const CRoom* room = Room_GetByIndex(2);
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(room->caption, "Third");
    EXPECT_EQ(room->width, 800);
    EXPECT_EQ(room->speed, 45);
    EXPECT_TRUE(room->persistent);
    EXPECT_EQ(room->colour, 0x123456u);
    EXPECT_FALSE(room->showColour);
    EXPECT_TRUE(room->viewsEnabled);
    EXPECT_FALSE(room->clearViewBackgrounds);
    EXPECT_FALSE(room->clearDisplay) << "flag bit 2 keeps the display";
    EXPECT_EQ(room->creationCode, nullptr);
}

TEST_F(RoomTest, AStretchedSlotScalesItsBackgroundToTheRoom)
{
    Game game = BaseGame();
    // The scale comes from the entry's bounding size: 640 / 64 and 480 / 48 both give 10 for the
    // base game's room. The texture page's own 4 by 4 size plays no part.
    game.texturePageEntries = {{.boundingWidth = 64, .boundingHeight = 48}};
    game.texturePages = {TexturePage{.width = 4, .height = 4}};
    game.backgrounds = {Background{.name = "bg_sky", .texturePageEntry = 0}};
    // Both slots show the same background and differ in the stretch flag, so the scale of 1 in the
    // second slot shows that stretching is decided per slot.
    game.rooms[0]->backgrounds = {{.visible = true, .background = 0, .x = 5, .hspeed = 2, .stretch = true},
                                  {.background = 0}};
    LoadGame(game);
    const CRoom& room = *Room_GetByIndex(0);
    EXPECT_FLOAT_EQ(room.backgrounds[0]->xscale, 10.0f);
    EXPECT_FLOAT_EQ(room.backgrounds[0]->yscale, 10.0f);
    EXPECT_TRUE(room.backgrounds[0]->visible);
    EXPECT_FLOAT_EQ(room.backgrounds[0]->x, 5.0f);
    EXPECT_FLOAT_EQ(room.backgrounds[0]->hspeed, 2.0f);
    EXPECT_FLOAT_EQ(room.backgrounds[1]->xscale, 1.0f) << "not stretched";
    EXPECT_EQ(room.backgrounds[2]->index, -1) << "a slot without a record keeps its defaults";
}

TEST_F(RoomTest, GravityIsTruncatedAndClampedIntoTheIntegerRange)
{
    Game game = BaseGame();
    game.rooms[0]->physics = true;
    game.rooms[0]->gravityX = 9.8f;
    // Far below what a 32-bit integer holds. Converting such a float directly is undefined in C++,
    // so the reader has to clamp before it converts.
    game.rooms[0]->gravityY = -1e20f;
    game.rooms[0]->pixelsToMetres = 0.25f;
    LoadGame(game);
    const CRoom& room = *Room_GetByIndex(0);
    // 9.8 loses its fraction instead of rounding to 10.
    EXPECT_EQ(room.gravityX, 9);
    EXPECT_EQ(room.gravityY, INT_MIN);
    ASSERT_NE(room.physicsWorld, nullptr);
    EXPECT_FLOAT_EQ(room.physicsWorld->pixelsToMetres, 0.25f);
    EXPECT_EQ(room.physicsWorld->updateRate, 60) << "the header's game speed under the newer runtime";
    // The world receives the room's truncated integer, not the 9.8 stored in the file.
    EXPECT_FLOAT_EQ(room.physicsWorld->Gravity().x, 9.0f);
}

TEST_F(RoomTest, ViewsTakeTheirRecordsAndACameraEach)
{
    Game game = BaseGame();
    // A single enabled record is given, so slot 0 shows values taken from the data and slot 1
    // shows what a view without a record looks like.
    game.rooms[0]->views = {{.enabled = true, .viewX = 10, .viewWidth = 320, .portY = 7, .hborder = 64, .followObject = 1}};
    LoadGame(game);
    const CRoom& room = *Room_GetByIndex(0);
    const RoomView& view = *room.views[0];
    EXPECT_TRUE(view.visible);
    EXPECT_FLOAT_EQ(view.viewX, 10.0f);
    EXPECT_FLOAT_EQ(view.viewWidth, 320.0f);
    EXPECT_EQ(view.portY, 7);
    EXPECT_EQ(view.hborder, 64);
    EXPECT_EQ(view.followObject, 1);
    // The view refers to its camera by id, and the camera carries the view's width as well, so the
    // two must agree after loading.
    const CCamera* camera = CameraManager.GetCamera(view.cameraId);
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->viewWidth, 320.0f);
    // A view without a record gets no camera and keeps the default width of 640.
    EXPECT_EQ(room.views[1]->cameraId, -1);
    EXPECT_FLOAT_EQ(room.views[1]->viewWidth, 640.0f);
    EXPECT_EQ(CameraManager.CreateCamera()->GetID(), view.cameraId + 1) << "run-time cameras come after the room data's";
}

TEST_F(RoomTest, InstanceRecordsAreReadInPlaceWithTheirCodesRegistered)
{
    Game game = BaseGame();
    // The middle record has object -1 and so places nothing. Its id of 5 would be refused on a
    // record that names an object, where ids below 100000 are an error.
    game.rooms[0]->instances = {{.x = 3, .object = 0, .id = 100002, .creationCode = 0},
                                {.object = -1, .id = 5},
                                {.object = 1, .id = 100003}};
    game.rooms[0]->tiles = {datafile::RoomTile{}, datafile::RoomTile{.depth = 5}};
    LoadGame(game);
    const CRoom& room = *Room_GetByIndex(0);
    ASSERT_NE(room.instanceRecords, nullptr);
    ASSERT_EQ(room.instanceRecords->count, 3);
    const RoomInstanceRecord& first = *room.instanceRecords->records[0];
    // The record pointer leads into the loaded game data itself, so records are valid just as long
    // as that data is.
    EXPECT_TRUE(IsInGameData(&first));
    EXPECT_EQ(first.x, 3);
    // The creation code set in the data resolves to a registered code, while the pre-create code,
    // left at its default, resolves to none.
    EXPECT_NE(Code_GetByIndex(first.creationCode), nullptr);
    EXPECT_EQ(Code_GetByIndex(first.preCreateCode), nullptr);
    EXPECT_EQ(room.instanceRecords->records[1]->id, 5) << "a record placing nothing may carry any id";
    EXPECT_EQ(room.tileCount, 2);
    EXPECT_EQ(room.tiles, nullptr) << "a definition counts its tiles without holding them";
}

TEST_F(RoomTest, BackgroundsKeepTheirSlotsNamesAndTilesets)
{
    Game game = BaseGame();
    game.texturePageEntries = {{.boundingWidth = 32, .boundingHeight = 16}};
    game.texturePages = {TexturePage{.width = 4, .height = 4}};
    // The empty first slot pushes the tileset to index 1, which shows that slots are not closed
    // up. The frame table has frameCount times tileCount entries, here 2 * 2 = 4.
    game.backgrounds = {std::nullopt,
                        Background{.name = "ts_ground", .texturePageEntry = 0, .tilesetVersion = 2, .tileWidth = 16,
                                   .tileHeight = 8, .tileColumns = 2, .frameCount = 2, .tileCount = 2,
                                   .frameLength = 100000, .frames = {0, 1, 1, 0}}};
    LoadGame(game);
    EXPECT_EQ(Background_GetByIndex(0), nullptr);
    EXPECT_STREQ(Background_GetName(0), "<undefined>");
    EXPECT_EQ(Background_Find("ts_ground"), 1);
    EXPECT_EQ(Background_Find("TS_GROUND"), -1);
    const CBackground& tileset = *Background_GetByIndex(1);
    EXPECT_EQ(tileset.width, 32);
    EXPECT_EQ(tileset.GetHeight(), 16);
    EXPECT_EQ(tileset.tileWidth, 16);
    EXPECT_EQ(tileset.frameLength, 100000);
    ASSERT_NE(tileset.frameTable, nullptr);
    EXPECT_EQ(tileset.frameTable[1], 1);

    // The same content is loaded again with just the header's generation changed, so the
    // difference in tile width can come from nothing else.
    game.header.runtimeGeneration = 1;
    LoadGame(game);
    EXPECT_EQ(Background_GetByIndex(1)->tileWidth, 0) << "the older runtime reads no tileset fields";
}

TEST_F(RoomTest, MoreThanEightSlotsAreReadUpToEightAndReported)
{
    Game game = BaseGame();
    // The writer is given a full set of eight, and the count word is then raised to 9 in the
    // image. No ninth entry was written, so a reader that trusted the count would take unrelated
    // bytes for an offset.
    game.rooms[0]->backgrounds.assign(8, {.visible = true});
    Image image = WriteDataFile(game);
    const uint32_t list = GetU32(image, RoomRecord(image, 0) + RoomBackgroundList);
    PutU32(image, list, 9);
    LoadResult result = Load(image);
    // Surplus slots are reported in the output but do not make the load fail, unlike the damage
    // cases below.
    ASSERT_TRUE(result.Succeeded()) << result.output;
    EXPECT_THAT(result.output, HasSubstr("holds 9 entries; the room has 8 slots, the other 1 are not read"));
    EXPECT_TRUE(Room_GetByIndex(0)->backgrounds[7]->visible);
}

// One damage case: `name` becomes the test's suffix, `damage` edits a sound image in place, and
// `message` is a part of the text that the refusal must contain.
struct BadRoom {
    const char* name;
    std::function<void(Image&)> damage;
    const char* message;
};

class BadRoomFile : public RoomTest, public testing::WithParamInterface<BadRoom> {};

TEST_P(BadRoomFile, IsRefusedWithAClearMessage)
{
    Game game = BaseGame();
    // Two instances here and one in the second room give the cases a neighbour to collide with,
    // both within a room and across rooms. The ids stay between 100000 and the header's last id,
    // 100010, so the undamaged file passes those checks.
    game.rooms[0]->instances = {{.object = 0, .id = 100002}, {.object = 0, .id = 100003}};
    game.rooms.push_back(Room{.name = "rm_b", .version = 1, .instances = {{.object = 1, .id = 100004}}});
    Image image = WriteDataFile(game);
    GetParam().damage(image);
    EXPECT_THAT(Refused(image), HasSubstr(GetParam().message));
}

// In an instance record, y is at byte 4, the object at 8, the id at 12 and the creation code at
// 16. In an offset list the count comes first, so entry 0 is at byte 4 and entry 1 at byte 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadRoomFile,
    testing::Values(
        BadRoom{"RoomPastTheChunk", [](Image& image) { PutU32(image, ChunkOf(image, "ROOM").data + 4, 0xFFFFFF00); },
                "lies outside the chunk"},
        BadRoom{"InstanceListPastTheChunk",
                [](Image& image) { PutU32(image, RoomRecord(image, 0) + RoomInstanceList, 0xFFFFFF00); },
                "lies outside the chunk"},
        BadRoom{"InstanceIdNamingAnObject", [](Image& image) { PutU32(image, InstanceRecord(image, 0, 1) + 12, 99999); },
                "99999 is below 100000"},
        BadRoom{"InstanceIdAboveTheHeader", [](Image& image) { PutU32(image, InstanceRecord(image, 0, 1) + 12, 100011); },
                "100011 is above the header's last instance id 100010"},
        BadRoom{"InstanceIdOfAnotherRoom", [](Image& image) { PutU32(image, InstanceRecord(image, 1, 0) + 12, 100002); },
                "100002 is the id of another placed instance too"},
        // The second record starts 4 bytes before the first and places nothing (its object field is
        // the first's y); its creation code word is the first's id, which rewriting it would turn
        // into a code slot after the first's id passed, so the overlap itself is refused.
        BadRoom{"CodeWordOverlappingACheckedId",
                [](Image& image) {
                    const uint32_t first = InstanceRecord(image, 0, 0);
                    // Seen from a record starting at first - 4, this word is at byte 8, its object
                    // field. The value -1 makes that record place nothing, so its own id is not
                    // held to the range.
                    PutU32(image, first + 4, uint32_t(-1));
                    // Redirects list entry 1. The moved record's creation code is at (first - 4) +
                    // 16 = first + 12, exactly the first record's id.
                    PutU32(image, GetU32(image, RoomRecord(image, 0) + RoomInstanceList) + 8, first - 4);
                },
                "overlaps the one at"}),
    [](const testing::TestParamInfo<BadRoom>& info) { return info.param.name; });

TEST_F(RoomTest, ABackgroundEntryOutsideTheFileIsRefused)
{
    Game game = BaseGame();
    game.texturePageEntries = {{.boundingWidth = 32, .boundingHeight = 16}};
    game.texturePages = {TexturePage{.width = 4, .height = 4}};
    game.backgrounds = {Background{.name = "bg", .texturePageEntry = 0}};
    Image image = WriteDataFile(game);
    // Byte 16 of a background record holds the offset of its texture page entry. The refusal
    // speaks of the end of the file, not of the chunk as for a room record.
    PutU32(image, ItemOf(image, ChunkOf(image, "BGND").data, 0) + 16, 0xFFFFFF00);
    EXPECT_THAT(Refused(image), HasSubstr("run past the end of the file"));
}

}  // namespace
