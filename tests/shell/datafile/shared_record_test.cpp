// Files whose lists name one record from several slots, or records that overlap: each is refused
// with a message naming the slot that reaches the record a second time.
#include "shell/datafile/loader_test_support.h"

#include <functional>

namespace {

using datafile::Layer;
using datafile::LayerAssets;
using datafile::LayerBackground;
using datafile::LayerInstances;
using datafile::LayerSequence;
using datafile::LayerSprite;
using datafile::Object;
using datafile::RoomInstance;
using datafile::RoomTile;

// Two rooms with an instance each; the first has an instance layer, an asset layer with two
// tiles, sprites and sequences, and a background layer; the object has two events of one type.
Game SharingGame()
{
    Game game = MinimalGame();
    game.header.lastInstanceId = 100002;
    game.objects[0]->events = {{0, 0, 0}, {0, 1, 0}};
    game.objects.push_back(Object{.name = "obj_other"});
    game.rooms[0]->layers.push_back(Layer{.name = "Assets", .id = 2, .content = LayerAssets{
        .tiles = std::vector<RoomTile>(2), .sprites = std::vector<LayerSprite>{{.name = "a"}, {.name = "b"}},
        .sequences = std::vector<LayerSequence>{{.name = "c"}, {.name = "d"}}}});
    game.rooms[0]->layers.push_back(Layer{.name = "Background", .id = 3, .content = LayerBackground{}});
    Room second{.name = "rm_second"};
    second.instances.push_back(RoomInstance{.object = 0, .id = 100002});
    game.rooms.push_back(second);
    game.header.roomOrder = {0, 1};
    return game;
}

uint32_t RoomRecord(const Image& image, uint32_t room) { return ItemOf(image, ChunkOf(image, "ROOM").data, room); }
uint32_t InstanceList(const Image& image, uint32_t room) { return GetU32(image, RoomRecord(image, room) + 48); }
uint32_t LayerList(const Image& image) { return GetU32(image, RoomRecord(image, 0) + 88); }
// The offset of asset list `kind` (0 tiles, 1 sprites, 2 sequences) of the asset layer.
uint32_t AssetList(const Image& image, uint32_t kind) { return GetU32(image, ItemOf(image, LayerList(image), 1) + 48 + 4 * kind); }
uint32_t ObjectRecord(const Image& image, uint32_t object) { return ItemOf(image, ChunkOf(image, "OBJT").data, object); }
// The event list of type 0 of the first object (format version 17: the physics block and no vertices).
uint32_t EventList(const Image& image) { return ItemOf(image, ObjectRecord(image, 0) + 36 + 48, 0); }

// Points slot 1 of the list at `list` where slot 0 points.
void ShareFirst(Image& image, uint32_t list) { PutU32(image, list + 8, ItemOf(image, list, 0)); }

struct SharedRecordCase {
    const char* name;
    std::function<void(Image&)> damage;
    const char* message;  // a part of the message
};

const SharedRecordCase sharedRecordCases[] = {
    {"RoomListedTwice", [](Image& image) { ShareFirst(image, ChunkOf(image, "ROOM").data); },
     "ROOM, room 1: room at"},
    {"LayerListedTwice", [](Image& image) { ShareFirst(image, LayerList(image)); }, "ROOM, layer 1: layer at"},
    {"LayerTileListedTwice", [](Image& image) { ShareFirst(image, AssetList(image, 0)); }, "ROOM, layer 1: tile list at"},
    {"LayerSpriteListedTwice", [](Image& image) { ShareFirst(image, AssetList(image, 1)); }, "ROOM, layer 1: sprite list at"},
    {"LayerSequenceListedTwice", [](Image& image) { ShareFirst(image, AssetList(image, 2)); },
     "ROOM, layer 1: sequence list at"},
    {"ObjectListedTwice", [](Image& image) { ShareFirst(image, ChunkOf(image, "OBJT").data); }, "OBJT, object 1: object at"},
    {"EventListedTwice", [](Image& image) { ShareFirst(image, EventList(image)); }, "OBJT, object 0: event at"},
    {"InstanceInTwoRooms", [](Image& image) { PutU32(image, InstanceList(image, 1) + 4, ItemOf(image, InstanceList(image, 0), 0)); },
     "ROOM, room 1: instance at"},
};

class SharedRecordTest : public LoaderTest, public testing::WithParamInterface<SharedRecordCase> {};

}  // namespace

TEST_P(SharedRecordTest, IsRefusedAtItsSecondSlot)
{
    Image image = WriteDataFile(SharingGame());
    ASSERT_TRUE(Load(image).Succeeded());
    ResetProcessState();
    GetParam().damage(image);
    LoadResult result = Load(image);
    EXPECT_TRUE(result.header);
    EXPECT_FALSE(result.loaded);
    EXPECT_NE(result.output.find(GetParam().message), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("is reached from another slot too"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Table, SharedRecordTest, testing::ValuesIn(sharedRecordCases),
                         [](const testing::TestParamInfo<SharedRecordCase>& info) { return std::string(info.param.name); });

// An instance record starting 8 bytes into another takes its object from the other's creation
// code, rewritten before, and its id from the other's scale, which a large last instance id lets
// through the id check: only the overlap tells the record is bad.
TEST_F(LoaderTest, AnInstanceRecordInsideAnotherIsRefused)
{
    Game game = SharingGame();
    game.header.lastInstanceId = 2000000000;
    Image image = WriteDataFile(game);
    PutU32(image, InstanceList(image, 1) + 4, ItemOf(image, InstanceList(image, 0), 0) + 8);
    LoadResult result = Load(image);
    EXPECT_FALSE(result.loaded);
    EXPECT_NE(result.output.find("ROOM, room 1: instance at"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("overlaps the one at"), std::string::npos) << result.output;
}
