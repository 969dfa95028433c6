// Room layer lists read from builder-made files: every layer type with its elements and effect,
// the order of layers and elements, and bad layer data refused with a clear error.
#include "rooms/layers/layer_test_support.h"

#include <functional>

namespace {

// Builds games in memory with the data file writer, reads their layer lists back through
// CRoom::LoadLayers and checks the rooms that result. The reading tests share EveryType as input
// or bring a few layers of their own, and mostly look layers up by name, because the list is
// ordered by depth. The parameterised refusal test adopts a sound image, lets a BadCase overwrite
// words in the loaded bytes and expects the load to fail. Offsets for those patches come from the
// fixture's unpatched copy of the image, so one patch does not shift the address of the next.
RoomLayer* LayerNamed(CRoom& room, const char* name)
{
    for (RoomLayer* layer = room.layers.first; layer != nullptr; layer = layer->next)
        if (std::string(layer->name) == name) return layer;
    return nullptr;
}

// The layers stand out of depth order, so a loader that kept data order would fail the order test.
// Several tests rely on the exact values: a new element or a changed depth also changes the
// expected names, counts and list positions below.
std::vector<Layer> EveryType()
{
    using datafile::RoomTile;
    std::vector<LayerSprite> sprites;
    for (const char* name : {"A", "B", "C"}) sprites.push_back(LayerSprite{.name = name, .sprite = 7, .imageIndex = 2.0f});
    return {
        Layer{.name = "Back", .id = 2, .depth = 100, .x = 4, .y = 5, .hspeed = 1.5f, .vspeed = -2,
              .effectType = "tint", .effectProperties = {{1, "colour", "red"}},
              .content = datafile::LayerBackground{.foreground = true, .sprite = 4, .tileHorizontally = true,
                                         .colour = 0x80FF0000, .imageIndex = 1.5f, .imageSpeed = 2, .speedType = 1}},
        Layer{.name = "Instances", .id = 3, .depth = 0, .content = LayerInstances{{100001, 100002}}},
        Layer{.name = "Assets", .id = 4, .depth = -50,
              .content = LayerAssets{.tiles = std::vector<RoomTile>{RoomTile{.x = 8, .y = 16, .background = 3, .sourceX = 1,
                                                                             .sourceY = 2, .width = 16, .height = 32,
                                                                             .xscale = 2, .colour = 0x40112233}},
                                     .sprites = sprites,
                                     .sequences = std::vector<LayerSequence>{LayerSequence{.name = "seq", .sequence = 1, .speedScale = 3}}}},
        Layer{.name = "Tiles", .id = 5, .depth = 200, .content = LayerTilemap{.tileset = 0, .width = 2, .height = 3, .cells = {1, 2, 3, 4, 5, 6}}},
        Layer{.name = "Blur", .id = 6, .depth = 10, .visible = false, .effectEnabled = false, .effectType = "blur",
              .effectProperties = {{0, "radius", "2.5"}, {1, "tint", "#FF0000FF"}, {2, "picture", "noise.png"},
                                   {2, "pattern", "stripes"}, {2, "pattern", "dots"}},
              .content = LayerEffect{}},
        Layer{.name = "Five", .id = 7, .depth = 20, .content = LayerEmpty{5}},
        Layer{.name = "Seven", .id = 8, .depth = 30, .content = LayerEmpty{7}},
        Layer{.name = "NoMap", .id = 9, .depth = 150, .content = LayerTilemap{.tileset = -1}},
    };
}

TEST_F(LayerTest, ReadsEveryLayerTypeInDepthOrder)
{
    CRoom& room = LoadRoom(EveryType());
    // Rising depth: Assets -50, Instances 0, Blur 10, Five 20, Seven 30, Back 100, NoMap 150,
    // Tiles 200.
    EXPECT_EQ(LayerNames(room), (std::vector<std::string>{"Assets", "Instances", "Blur", "Five", "Seven", "Back", "NoMap", "Tiles"}));
    ExpectListSound(room.layers);
    for (RoomLayer* layer = room.layers.first; layer != nullptr; layer = layer->next) {
        EXPECT_EQ(LayerFindById(&room, layer->id), layer);
        // The name points into the loaded image, not at a copy, so the image must outlive the
        // room; TearDown clears the rooms before it frees the game data.
        EXPECT_TRUE(IsInGameData(layer->name));
        ExpectListSound(layer->elements);
    }
    // NoMap is a tilemap layer, but with tileset -1 it gets no element, like the two empty types.
    for (const char* empty : {"Five", "Seven", "NoMap"}) EXPECT_EQ(LayerNamed(room, empty)->elements.count, 0) << empty;
    // One background, two instances, five assets (a tile, three sprites, a sequence) and the one
    // tilemap that has a tileset.
    EXPECT_EQ(room.elementMap.count, 1 + 2 + 5 + 1);
}

TEST_F(LayerTest, ReadsLayerFieldsAndBackground)
{
    CRoom& room = LoadRoom(EveryType());
    RoomLayer* back = LayerNamed(room, "Back");
    EXPECT_EQ(back->id, 2);
    EXPECT_EQ(back->x, 4);
    EXPECT_EQ(back->y, 5);
    EXPECT_EQ(back->hspeed, 1.5f);
    EXPECT_EQ(back->vspeed, -2);
    EXPECT_TRUE(back->visible);
    EXPECT_FALSE(LayerNamed(room, "Blur")->visible);
    // The data names an effect for Blur but disables it, so neither flag is raised; its parameters
    // are read all the same, as the effect parameter test shows.
    EXPECT_FALSE(LayerNamed(room, "Blur")->effectApplied);
    EXPECT_FALSE(LayerNamed(room, "Blur")->effectRequested);
    // A layer without a script holds the number -1, so the kind is checked as well as the value.
    EXPECT_EQ(RValueKind(&back->beginScript), ValueKind_Number);
    EXPECT_EQ(back->beginScript.real, -1);
    ASSERT_EQ(back->elements.count, 1);
    auto* element = static_cast<LayerBackgroundElement*>(back->elements.first);
    EXPECT_EQ(element->kind, LayerElement_Background);
    // Compares pointers, not text: the element shares its layer's name.
    EXPECT_EQ(element->name, back->name);
    EXPECT_EQ(element->layer, back);
    const LayerBackground& background = *element->background;
    EXPECT_TRUE(background.visible);
    EXPECT_TRUE(background.foreground);
    EXPECT_EQ(background.sprite, 4);
    EXPECT_TRUE(background.tileHorizontally);
    EXPECT_FALSE(background.tileVertically);
    // The stored colour 0x80FF0000 is split: the low 24 bits give the blend 0xFF0000, and the top
    // byte 0x80, which is 128, gives the alpha 128/255.
    EXPECT_EQ(background.blend, 0xFF0000u);
    EXPECT_FLOAT_EQ(background.alpha, 128.0f / 255.0f);
    EXPECT_EQ(background.imageIndex, 1.5f);
    EXPECT_EQ(background.imageSpeed, 2);
    EXPECT_EQ(background.speedType, 1);
    EXPECT_EQ(background.xscale, 1);
}

TEST_F(LayerTest, DefinitionsHoldElementsInReverseDataOrder)
{
    CRoom& room = LoadRoom(EveryType());
    std::vector<LayerElement*> assets = Elements(LayerNamed(room, "Assets"));
    ASSERT_EQ(assets.size(), 5u);
    std::vector<int32_t> kinds;
    for (LayerElement* element : assets) kinds.push_back(element->kind);
    // The data gives the tile, then sprites A, B and C, then the sequence. The list holds them
    // back to front, so C is at index 1, A at 3 and the tile at 4.
    EXPECT_EQ(kinds, (std::vector<int32_t>{LayerElement_Sequence, LayerElement_Sprite, LayerElement_Sprite, LayerElement_Sprite, LayerElement_Tile}));
    EXPECT_STREQ(assets[1]->name, "C");
    EXPECT_STREQ(assets[3]->name, "A");
    auto* sprite = static_cast<LayerSpriteElement*>(assets[3]);
    EXPECT_EQ(sprite->sprite, 7);
    EXPECT_EQ(sprite->imageIndex, 2);
    // The head position starts out equal to the image index, here 2.
    EXPECT_EQ(sprite->sequenceHeadPosition, 2);
    auto* sequence = static_cast<LayerSequenceElement*>(assets[0]);
    EXPECT_STREQ(sequence->name, "seq");
    EXPECT_EQ(sequence->speedScale, 3);
    auto* tile = static_cast<LayerTileElement*>(assets[4]);
    EXPECT_TRUE(tile->visible);
    // A tile has no name in the data and its name stays null, so code that walks mixed asset
    // elements has to allow for that.
    EXPECT_EQ(tile->name, nullptr);
    EXPECT_EQ(tile->background, 3);
    EXPECT_EQ(tile->x, 8);
    EXPECT_EQ(tile->y, 16);
    EXPECT_EQ(tile->width, 16);
    EXPECT_EQ(tile->height, 32);
    EXPECT_EQ(tile->sourceX, 1);
    EXPECT_EQ(tile->sourceY, 2);
    EXPECT_EQ(tile->xscale, 2);
    EXPECT_EQ(tile->blend, 0x112233u);
    EXPECT_FLOAT_EQ(tile->alpha, 64.0f / 255.0f);

    std::vector<LayerElement*> instances = Elements(LayerNamed(room, "Instances"));
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(static_cast<LayerInstanceElement*>(instances[0])->instanceId, 100002);
    EXPECT_EQ(LayerGetInstanceLayerId(&room, 100001), 3);
    // An instance that no layer lists gives -1, not an error.
    EXPECT_EQ(LayerGetInstanceLayerId(&room, 100003), -1);
    for (LayerElement* element : instances) EXPECT_EQ(LayerElementFindById(&room, element->id, nullptr), element);
}

TEST_F(LayerTest, TilemapCellsStayInTheGameData)
{
    CRoom& room = LoadRoom(EveryType());
    auto* tilemap = static_cast<LayerTilemapElement*>(LayerNamed(room, "Tiles")->elements.first);
    // The cast above is made before the kind is known; this assertion ends the test before a
    // tilemap field is read from some other element.
    ASSERT_EQ(tilemap->kind, LayerElement_Tilemap);
    EXPECT_EQ(tilemap->tileset, 0);
    EXPECT_EQ(tilemap->width, 2);
    EXPECT_EQ(tilemap->height, 3);
    // The cells are used in place, so they stay valid only while the game data is loaded.
    EXPECT_TRUE(IsInGameData(tilemap->cells));
    EXPECT_EQ(std::vector<uint32_t>(tilemap->cells, tilemap->cells + 6), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_STREQ(tilemap->name, "Tiles");
}

TEST_F(LayerTest, ReadsEffectParametersSkippingImages)
{
    CRoom& room = LoadRoom(EveryType());
    const LayerEffectInfo* blur = LayerNamed(room, "Blur")->effectInfo;
    ASSERT_NE(blur, nullptr);
    EXPECT_STREQ(blur->type, "blur");
    EXPECT_FALSE(blur->affectsSingleLayerOnly);
    // Five property records become three parameters: the two named "pattern" merge into one with
    // two values, and "picture", whose value is noise.png, yields none.
    ASSERT_EQ(blur->paramCount, 3);
    EXPECT_STREQ(blur->params[0].name, "radius");
    // The kind is not the type number from the file: type 0 arrives as kind 1, and type 2 as kind
    // 4.
    EXPECT_EQ(blur->params[0].kind, 1);
    ASSERT_EQ(blur->params[0].count, 1);
    EXPECT_EQ(static_cast<float*>(blur->params[0].values)[0], 2.5f);
    EXPECT_STREQ(blur->params[1].name, "tint");
    ASSERT_EQ(blur->params[1].count, 4);
    const float* tint = static_cast<float*>(blur->params[1].values);
    // Each pair of digits gives one float in the order written: FF is 255/255 = 1 and 00 is 0.
    EXPECT_EQ(std::vector<float>(tint, tint + 4), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_STREQ(blur->params[2].name, "pattern");
    EXPECT_EQ(blur->params[2].kind, 4);
    ASSERT_EQ(blur->params[2].count, 2);
    EXPECT_STREQ(static_cast<char**>(blur->params[2].values)[1], "dots");

    const LayerEffectInfo* tinted = LayerNamed(room, "Back")->effectInfo;
    ASSERT_NE(tinted, nullptr);
    // True for the effect on a background layer, false above for the one on an effect layer.
    EXPECT_TRUE(tinted->affectsSingleLayerOnly);
    ASSERT_EQ(tinted->params[0].count, 4);  // a colour without '#' still counts four values
    EXPECT_EQ(static_cast<float*>(tinted->params[0].values)[3], 0);
}

TEST_F(LayerTest, ColourTextsReadAtMostEightHexDigits)
{
    CRoom& room = LoadRoom({Layer{.name = "L", .id = 1, .effectType = "fx",
                                  .effectProperties = {{1, "long", "#FF0000FF80FFFFFFFFFFFFFFFFFFFFFFFFFFFF"}, {1, "short", "#8"}},
                                  .content = LayerEffect{}}});
    const LayerEffectInfo* info = room.layers.first->effectInfo;
    ASSERT_EQ(info->paramCount, 2);
    const float* wide = static_cast<float*>(info->params[0].values);
    // Four pairs fill the four floats; the digits from 80 onwards must not be stored as a fifth
    // value behind them.
    EXPECT_EQ(std::vector<float>(wide, wide + 4), (std::vector<float>{1, 0, 0, 1}));
    // A lone digit counts as its own value: "#8" gives 8/255, not 0x80/255.
    EXPECT_FLOAT_EQ(static_cast<float*>(info->params[1].values)[0], 8.0f / 255.0f);
}

TEST_F(LayerTest, EqualDepthsKeepDataOrder)
{
    CRoom& room = LoadRoom({Layer{.name = "First", .id = 1, .depth = 5}, Layer{.name = "Second", .id = 2, .depth = 5},
                            Layer{.name = "Third", .id = 3, .depth = 1}});
    // First and Second tie at 5, so a layer has to go behind those of equal depth that are already
    // in the list.
    EXPECT_EQ(LayerNames(room), (std::vector<std::string>{"Third", "First", "Second"}));
}

TEST_F(LayerTest, FindByNameIgnoresAsciiCaseAndTakesTheShallowest)
{
    CRoom& room = LoadRoom({Layer{.name = "Background", .id = 1, .depth = 10}, Layer{.name = "background", .id = 2, .depth = 5},
                            Layer{.name = "Other", .id = 3, .depth = 0}});
    // Layers 1 and 2 both match once case is ignored; id 2 wins because its depth 5 puts it ahead
    // of depth 10 in the list.
    EXPECT_EQ(LayerFindByName(&room, "BACKGROUND")->id, 2);
    EXPECT_EQ(LayerFindByName(&room, "other")->id, 3);
    // The whole name has to match: one letter short or one too many finds nothing.
    EXPECT_EQ(LayerFindByName(&room, "Backgroun"), nullptr);
    EXPECT_EQ(LayerFindByName(&room, "Backgrounds"), nullptr);
    EXPECT_EQ(LayerFindByName(&room, nullptr), nullptr);
    EXPECT_EQ(LayerFindByName(nullptr, "Other"), nullptr);
}

TEST_F(LayerTest, RunTimeLayerIdsFollowTheHighestLoadedId)
{
    LoadRoom({Layer{.name = "High", .id = 50000000}});
    CRoom& room = NewRoom();
    // The id counter is shared between rooms: this fresh room continues from the id loaded into
    // the other one.
    EXPECT_EQ(LayerCreate(&room, 0, "a")->id, 50000001);
    // A lower maximum must not wind the counter back, or ids already given out would come round
    // again. The later 60000000 lies above the last id and does move it.
    LayerSetLoadedMaxId(40000000);
    EXPECT_EQ(LayerCreate(&room, 0, "b")->id, 50000002);
    LayerSetLoadedMaxId(60000000);
    EXPECT_EQ(LayerCreateDynamic(&room, 0)->id, 60000001);
}

// Offsets into the adopted image of the first room's layer i and of its content.
struct LayerAt {
    uint32_t record;
    uint32_t content;
};

class BadLayerTest : public LayerTest {
public:
    LayerAt At(uint32_t i) const
    {
        // The list is a 4-byte count followed by one 4-byte record offset per layer, in data
        // order, not depth order.
        const uint32_t record = GetU32(image_, LayerListOffset() + 4 + 4 * i);
        // The property count is at record + 44, the 12-byte properties start at + 48 and the
        // content follows them: two properties put it at 48 + 24 = 72. Both reads use image_,
        // while Patch writes to GameData.image, so the result stays the same after a count has
        // been patched.
        return {record, record + 48 + 12 * GetU32(image_, record + 44)};
    }

    // The first record of asset list `kind` (0 tiles, 1 sprites, 2 sequences) of layer 3.
    uint32_t Asset(uint32_t kind) const { return GetU32(image_, GetU32(image_, At(3).content + 4 * kind) + 4); }
};

struct BadCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::function<void(BadLayerTest&)> patch;
    // A piece of the expected error text, matched anywhere in the message.
    const char* field;
};

// Some values sit on an edge. Width 0xFFFFFFFE reads as -2 when signed. A map of 0x10000 by
// 0x10000 has 2^32 cells, which a 32-bit product would wrap to 0. Record + 60 is the type of the
// second property, 48 + 12, so only that one turns into a texture while the first of the same name
// stays a number.
const BadCase BadCases[] = {
    {"LayerCountPastTheChunk", [](BadLayerTest& t) { t.Patch(t.LayerListOffset(), 0x10000000); }, "layer count"},
    {"LayerRecordOutsideTheChunk", [](BadLayerTest& t) { t.Patch(t.LayerListOffset() + 8, 0xFFFFFF00); }, "layer"},
    {"LayerWithoutName", [](BadLayerTest& t) { t.Patch(t.At(1).record, 0); }, "layer name"},
    {"EffectPropertyCountPastTheChunk", [](BadLayerTest& t) { t.Patch(t.At(0).record + 44, 0x7FFFFFFF); }, "effect property count"},
    {"UnknownEffectPropertyType", [](BadLayerTest& t) { t.Patch(t.At(0).record + 48, 5); }, "effect property type"},
    {"TexturesMixedWithNumbers", [](BadLayerTest& t) { t.Patch(t.At(0).record + 60, 2); }, "mixes textures"},
    {"InstanceCountPastTheChunk", [](BadLayerTest& t) { t.Patch(t.At(1).content, 0xFFFFFFFF); }, "instance count"},
    {"TilemapOfNegativeWidth", [](BadLayerTest& t) { t.Patch(t.At(2).content + 4, 0xFFFFFFFE); }, "tilemap width"},
    {"TilemapCellsPastTheChunk", [](BadLayerTest& t) { t.Patch(t.At(2).content + 4, 0x10000); t.Patch(t.At(2).content + 8, 0x10000); }, "tile words"},
    {"SpriteListOutsideTheChunk", [](BadLayerTest& t) { t.Patch(t.At(3).content + 4, 0xFFFFFFF0); }, "sprite list"},
    {"SpriteRecordOutsideTheChunk", [](BadLayerTest& t) { t.Patch(GetU32(t.image_, t.At(3).content + 4) + 4, 0xFFFFFFF0); }, "sprite list"},
    // Once its list is sound, the name is the only field of an asset record that can fail.
    {"SpriteNamePastTheFile", [](BadLayerTest& t) { t.Patch(t.Asset(1), 0xFFFFFF00); }, "sprite name"},
    {"SequenceNamePastTheFile", [](BadLayerTest& t) { t.Patch(t.Asset(2), 0xFFFFFF00); }, "sequence name"},
    // Without an effect the properties are not read, so a property count can move the background's
    // fields to the end of the chunk.
    {"BackgroundPastTheChunk",
     [](BadLayerTest& t) { t.Patch(t.At(4).record + 44, (t.roomChunk_.End() - (t.At(4).record + 48)) / 12); },
     "background colour"},
};

class BadLayerData : public BadLayerTest, public testing::WithParamInterface<BadCase> {};

TEST_P(BadLayerData, IsRefusedWithTheFieldNamed)
{
    // The order here fixes the indices the patches pass to At: 0 Fx, 1 Instances, 2 Map, 3 Assets,
    // 4 Background. Fx needs two properties of one name for the mixed texture case.
    Adopt(datafile::WriteDataFile(GameWith({
        Layer{.name = "Fx", .id = 1, .effectType = "fx", .effectProperties = {{0, "a", "1"}, {0, "a", "2"}}, .content = LayerEffect{}},
        Layer{.name = "Instances", .id = 2, .content = LayerInstances{{100001}}},
        Layer{.name = "Map", .id = 3, .content = LayerTilemap{.tileset = 0, .width = 1, .height = 1, .cells = {9}}},
        Layer{.name = "Assets", .id = 4, .content = LayerAssets{.sprites = std::vector<LayerSprite>{LayerSprite{.name = "s"}},
                                                                .sequences = std::vector<LayerSequence>{LayerSequence{.name = "q"}}}},
        Layer{.name = "Background", .id = 5, .content = datafile::LayerBackground{}},
    })));
    // Has to come after Adopt, which copies the image afresh into the game data that Patch writes
    // to.
    GetParam().patch(*this);
    const std::string error = LoadError();
    // A load that wrongly succeeds returns "", which contains no field name, so it fails here too.
    EXPECT_NE(error.find(GetParam().field), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Layers, BadLayerData, testing::ValuesIn(BadCases),
                         [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST_F(LayerTest, LayerListOutsideTheRoomChunkIsRefused)
{
    LoadRoom({Layer{.name = "L", .id = 1}});
    CRoom& room = NewRoom();
    RoomRecordClaims claims;
    // The first offset past the chunk is already refused.
    EXPECT_THROW(room.LoadLayers(RoomReader(), roomChunk_.data + roomChunk_.length, claims), DataFileError);
    // Offset 0 also lies outside the chunk but means that the room has no layer list, so it loads
    // nothing and does not throw.
    room.LoadLayers(RoomReader(), 0, claims);
    EXPECT_EQ(room.layers.count, 0);
}

}  // namespace
