// A room's layers as a whole: copies of a definition's layers, starting and stopping them, the
// per-step layer animation, and resizing a tilemap.
#include "rooms/layers/layer_test_support.h"

#include "rooms/layers/layer_lists.h"

#include "core/methods/script_ref.h"
#include "sequences/model/keyframe_store.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/model/track_keys.h"
#include "sequences/playback/sequence_manager.h"
#include "sprites/table/sprite.h"

namespace {

// Gives four layers with different content, found by the tests through ids 11 to 14. Instance id
// 100001 on layer 11 is the id that the start and stop test gives to its placed instance, so the
// two must stay equal.
std::vector<Layer> Definition()
{
    std::vector<LayerSprite> sprites;
    // The image index of 1 is what a run-time copy later shows as its sequence head position.
    for (const char* name : {"A", "B", "C"}) sprites.push_back(LayerSprite{.name = name, .sprite = 1, .imageIndex = 1.0f});
    return {
        Layer{.name = "Instances", .id = 11, .depth = 0, .hspeed = 2, .content = LayerInstances{{100001}}},
        Layer{.name = "Assets", .id = 12, .depth = 5, .content = LayerAssets{.sprites = sprites}},
        Layer{.name = "Map", .id = 13, .depth = 9, .content = LayerTilemap{.tileset = 0, .width = 2, .height = 2, .cells = {1, 2, 3, 4}}},
        Layer{.name = "Back", .id = 14, .depth = 20, .effectType = "blur", .effectProperties = {{0, "radius", "3"}},
              .content = datafile::LayerBackground{.sprite = 2, .imageSpeed = 3}},
    };
}

std::vector<std::string> ElementNames(const RoomLayer* layer)
{
    std::vector<std::string> names;
    // Walks the elements from first to last. A null name becomes an empty string, because a
    // std::string may not be built from a null pointer.
    for (const LayerElement* element : Elements(layer)) names.push_back(element->name != nullptr ? element->name : "");
    return names;
}

TEST_F(LayerTest, ARunTimeCopyHoldsElementsInDataOrder)
{
    CRoom& definition = LoadRoom(Definition());
    CRoom& copy = NewRoom();
    copy.CopyLayers(&definition);
    EXPECT_EQ(LayerNames(copy), LayerNames(definition));
    // The loaded definition lists its sprites in reverse of the data, C, B, A, and the copy turns
    // them round again. A copy that kept its source's order would fail here.
    EXPECT_EQ(ElementNames(LayerFindById(&definition, 12)), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(ElementNames(LayerFindById(&copy, 12)), (std::vector<std::string>{"A", "B", "C"}));
    for (RoomLayer* layer = copy.layers.first; layer != nullptr; layer = layer->next) {
        const RoomLayer* source = LayerFindById(&definition, layer->id);
        ASSERT_NE(source, nullptr);
        EXPECT_NE(layer, source);
        // The names compare as pointers: the copy of a loaded layer shares the definition's text.
        // Layers created at run time differ, as the proxy test below shows.
        EXPECT_EQ(layer->name, source->name);
        EXPECT_EQ(layer->hspeed, source->hspeed);
        ExpectListSound(layer->elements);
        for (LayerElement* element : Elements(layer)) {
            RoomLayer* found = nullptr;
            // An element id must resolve inside the copy to that very element and its layer, while
            // the same id looked up in the definition must not lead to the copy's element.
            EXPECT_EQ(LayerElementFindById(&copy, element->id, &found), element);
            EXPECT_EQ(found, layer);
            EXPECT_NE(LayerElementFindById(&definition, element->id, nullptr), element);
        }
    }
    // This test makes no instance, so the lookup has to work from the id stored in the layer and
    // not from a bound instance.
    EXPECT_EQ(LayerGetInstanceLayerId(&copy, 100001), 11);
    auto* sprite = static_cast<LayerSpriteElement*>(LayerFindById(&copy, 12)->elements.first);
    EXPECT_EQ(sprite->sprite, 1);
    EXPECT_EQ(sprite->sequenceHeadPosition, 1);
}

TEST_F(LayerTest, ACopyOwnsItsCellsBackgroundsAndEffects)
{
    CRoom& definition = LoadRoom(Definition());
    // Held by a unique_ptr so that the copy can be destroyed in the middle of the test while the
    // definition lives on.
    auto copy = std::make_unique<CRoom>();
    copy->CopyLayers(&definition);
    auto* cells = static_cast<LayerTilemapElement*>(LayerFindById(copy.get(), 13)->elements.first);
    auto* source = static_cast<LayerTilemapElement*>(LayerFindById(&definition, 13)->elements.first);
    // The cells must lie outside the loaded data image, since the room frees what it owns and a
    // block inside the image is not its own.
    EXPECT_FALSE(IsInGameData(cells->cells));
    EXPECT_EQ(std::vector<uint32_t>(cells->cells, cells->cells + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
    auto* background = static_cast<LayerBackgroundElement*>(LayerFindById(copy.get(), 14)->elements.first);
    EXPECT_NE(background->background, static_cast<LayerBackgroundElement*>(LayerFindById(&definition, 14)->elements.first)->background);
    EXPECT_EQ(background->background->imageSpeed, 3);
    const LayerEffectInfo* effect = LayerFindById(copy.get(), 14)->effectInfo;
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(effect, LayerFindById(&definition, 14)->effectInfo);
    EXPECT_STREQ(effect->params[0].name, "radius");
    // The effect property's text "3" has been turned into a float array, so the untyped values
    // pointer is read as floats.
    EXPECT_EQ(static_cast<float*>(effect->params[0].values)[0], 3);
    copy.reset();
    // Reads the source after the copy is gone: cells shared between the two would have been
    // released with it.
    EXPECT_EQ(source->cells[3], 4u);
    EXPECT_EQ(definition.layers.count, 4);
}

TEST_F(LayerTest, CopyingAgainReplacesTheLayers)
{
    CRoom& definition = LoadRoom(Definition());
    CRoom& copy = NewRoom();
    RoomLayer* extra = LayerCreate(&copy, 3, "Extra");
    // The id is taken before copying because the layer leaves the room then, and its pointer is
    // not to be read afterwards.
    const int32_t extraId = extra->id;
    copy.CopyLayers(&definition);
    copy.CopyLayers(&definition);
    EXPECT_EQ(LayerFindById(&copy, extraId), nullptr);
    // Two copies in a row still give 4 layers, not 8, and the extra one is gone. The element map
    // count matches too, so the elements of the replaced layers have left the map.
    EXPECT_EQ(copy.layers.count, 4);
    EXPECT_EQ(copy.elementMap.count, definition.elementMap.count);
}

TEST_F(LayerTest, OnlyLayersHoldingObjectsGetAProxy)
{
    CRoom& source = NewRoom();
    RoomLayer* numeric = LayerCreate(&source, 0, "Numeric");
    // A script given as a number needs no proxy; one given as an object gets a proxy that points
    // back at its layer.
    const RValue script = RValue_Real(3);
    LayerSetScriptBegin(numeric, &script);
    RoomLayer* method = LayerCreate(&source, 1, "Method");
    RValue value{};
    value.object = new CScriptRef();
    value.kind = ValueKind_Object;
    LayerSetScriptEnd(method, &value);
    EXPECT_EQ(numeric->proxy, nullptr);
    ASSERT_NE(method->proxy, nullptr);
    EXPECT_EQ(method->proxy->layer, method);
    EXPECT_TRUE(LayerHasScriptBegin(numeric));
    EXPECT_FALSE(LayerHasScriptEnd(numeric));
    EXPECT_TRUE(LayerHasScriptEnd(method));

    // Dropped before the copy so that the non-null check further down shows that copying an object
    // script makes it again.
    LayerScriptInstance_Drop();
    CRoom& copy = NewRoom();
    copy.CopyLayers(&source);
    RoomLayer* numericCopy = LayerFindByName(&copy, "Numeric");
    RoomLayer* methodCopy = LayerFindByName(&copy, "Method");
    EXPECT_EQ(numericCopy->proxy, nullptr);
    ASSERT_NE(methodCopy->proxy, nullptr);
    EXPECT_NE(methodCopy->proxy, method->proxy);
    // The script object itself is shared between the layers, while the proxy belongs to one layer
    // and is made anew.
    EXPECT_EQ(methodCopy->endScript.object, value.object);
    // Both layers are called "Method", so this is a pointer comparison: the copy holds its own
    // text.
    EXPECT_NE(methodCopy->name, method->name);
    EXPECT_NE(LayerScriptInstance, nullptr);
    LayerScriptInstance_Drop();
}

TEST_F(LayerTest, StartingBindsInstancesAndStoppingUnbindsThem)
{
    CRoom& definition = LoadRoom(Definition());
    CRoom& room = NewRoom();
    room.CopyLayers(&definition);
    // Three ways onto a layer: placed is listed by id on layer 11, loose has depth 33 and no layer
    // there, and asleep names layer 11 itself while deactivated.
    CInstance* placed = Make(0, 100001);
    CInstance* loose = Make(33);
    CInstance* asleep = Make(0);
    asleep->layer = 11;
    asleep->flags |= InstanceFlag_Deactivated | InstanceFlag_InInactiveList;
    room.StartLayers();
    RoomLayer* instances = LayerFindById(&room, 11);
    EXPECT_EQ(placed->layer, 11);
    EXPECT_NE(placed->flags & InstanceFlag_OnLayer, 0u);
    EXPECT_EQ(static_cast<LayerInstanceElement*>(instances->elements.first)->instance, placed);
    // Layer 11 ends with two elements: the one the definition made for 100001, now bound to
    // placed, and one added at the end for asleep.
    EXPECT_EQ(static_cast<LayerInstanceElement*>(instances->elements.last)->instance, asleep);
    EXPECT_EQ(LayerFindById(&room, loose->layer)->depth, 33);
    // No layer has depth 33, so starting makes a dynamic one for the loose instance.
    EXPECT_TRUE(LayerFindById(&room, loose->layer)->dynamic);
    EXPECT_EQ(instances->elements.count, 2);

    room.StopLayers();
    for (CInstance* instance : {placed, loose, asleep}) {
        EXPECT_EQ(instance->layer, -1);
        EXPECT_EQ(instance->flags & InstanceFlag_OnLayer, 0u);
    }
    // Stopping clears the pointer but leaves the element in the list, which lets the second start
    // bind the same instance again by its id.
    EXPECT_EQ(static_cast<LayerInstanceElement*>(instances->elements.first)->instance, nullptr);
    room.StartLayers();
    EXPECT_EQ(placed->layer, 11);
}

TEST_F(LayerTest, LayersMoveBySpeedEveryStep)
{
    CRoom& room = NewRoom();
    RoomLayer* layer = LayerCreate(&room, 0, "Scrolling");
    layer->hspeed = 1.5f;
    layer->vspeed = -2;
    // The speeds are added whole at each step, whatever game speed is passed in: 4 * 1.5 = 6 and 4
    // * -2 = -8.
    for (int step = 0; step < 4; ++step) room.UpdateLayers(GameSpeed.GetFPS());
    EXPECT_EQ(layer->x, 6);
    EXPECT_EQ(layer->y, -8);
}

TEST_F(LayerTest, SpriteAndBackgroundImagesAdvanceAndWrapOnce)
{
    MakeSprite(4);
    // The background's image speed is per second, so at 60 steps a second a speed of 30 adds 0.5 a
    // step.
    GameSpeed.SetFPS(60);
    CRoom& room = NewRoom();
    RoomLayer* layer = LayerCreate(&room, 0, "L");
    auto* sprite = static_cast<LayerSpriteElement*>(LayerPool_TakeElement(LayerElement_Sprite));
    sprite->sprite = 0;
    sprite->imageIndex = 3.5f;
    LayerAddElement(&room, layer, sprite, false);
    auto* background = static_cast<LayerBackgroundElement*>(LayerPool_TakeElement(LayerElement_Background));
    background->background = new LayerBackground{.sprite = 0, .imageIndex = 3.75f, .imageSpeed = 30};
    LayerAddElement(&room, layer, background, false);
    room.UpdateLayers(GameSpeed.GetFPS());
    // The sprite goes 3.5 + 1 = 4.5 and loses its 4 frames to give 0.5; the background goes 3.75 +
    // 0.5 = 4.25 and gives 0.25.
    EXPECT_FLOAT_EQ(sprite->imageIndex, 0.5f);
    EXPECT_FLOAT_EQ(background->background->imageIndex, 0.25f);
    background->background->imageSpeed = -300;
    room.UpdateLayers(GameSpeed.GetFPS());
    // A speed of -300 takes 5 frames off in one step. The index is wrapped by one sprite length
    // and no more, so it goes 0.25 - 5 + 4 = -0.75 and stays negative.
    EXPECT_FLOAT_EQ(background->background->imageIndex, -4.75f + 4);
}

// A sprite with a looping sequence of its own: the head moves at the sprite's speed and the
// sprite-frames key under it gives the image index.
TEST_F(LayerTest, ASpriteWithItsOwnSequenceTakesItsFramesFromTheSpriteFramesTrack)
{
    MakeSprite(4);
    auto* sequence = new CSequence;
    sequence->length = 4;
    sequence->loopMode = 1;
    sequence->playbackSpeed = 1;
    sequence->playbackSpeedType = 1;
    CSequenceBaseTrack* track = Track_Create(TrackType_SpriteFrames);
    for (int32_t k = 0; k < 4; ++k) {
        auto* key = new CSpriteFramesTrackKey;
        // The images run backwards against the head, 3, 2, 1, 0, so that an image index taken from
        // the head instead of the key would show.
        key->imageIndex = 3 - k;
        key->channel = 0;
        KeyChannelMap channels{};
        channels.Init(1);
        channels.Insert(0, key);
        track->GetKeyframeStore()->AddKeyframe(float(k), 1, false, false, channels);
    }
    sequence->firstTrack = sequence->lastTrack = track;
    Sprite_GetByIndex(0)->sequence = sequence;
    GameSpeed.SetFPS(60);
    CRoom& room = NewRoom();
    RoomLayer* layer = LayerCreate(&room, 0, "L");
    auto* sprite = static_cast<LayerSpriteElement*>(LayerPool_TakeElement(LayerElement_Sprite));
    sprite->sprite = 0;
    LayerAddElement(&room, layer, sprite, false);
    room.UpdateLayers(GameSpeed.GetFPS());
    EXPECT_FLOAT_EQ(sprite->sequenceHeadPosition, 1);
    EXPECT_FLOAT_EQ(sprite->imageIndex, 2);
    // The head goes 1, 2, 3 and then 4, which is the length, so it returns to 0, where the key
    // gives image 3.
    for (int step = 0; step < 3; ++step) room.UpdateLayers(GameSpeed.GetFPS());
    EXPECT_FLOAT_EQ(sprite->sequenceHeadPosition, 0) << "the loop wraps the head";
    EXPECT_FLOAT_EQ(sprite->imageIndex, 3);
}

TEST_F(LayerTest, AnimationStopsAtADeactivatedInstance)
{
    MakeSprite(10);
    CRoom& room = NewRoom();
    RoomLayer* layer = LayerCreate(&room, 0, "L");
    auto* before = static_cast<LayerSpriteElement*>(LayerPool_TakeElement(LayerElement_Sprite));
    before->sprite = 0;
    LayerAddElement(&room, layer, before, false);
    CInstance* asleep = Make(0);
    asleep->flags |= InstanceFlag_Deactivated | InstanceFlag_InInactiveList;
    LayerAddInstance(&room, layer, asleep);
    auto* after = static_cast<LayerSpriteElement*>(LayerPool_TakeElement(LayerElement_Sprite));
    after->sprite = 0;
    LayerAddElement(&room, layer, after, false);
    // Taken out and pushed to the back so that it surely follows the sleeping instance, whichever
    // end of the list an added element goes to.
    List_Remove(layer->elements, static_cast<LayerElement*>(after));
    List_PushBack(layer->elements, static_cast<LayerElement*>(after));
    room.UpdateLayers(GameSpeed.GetFPS());
    EXPECT_EQ(before->imageIndex, 1);
    // The walk over the elements ends at the deactivated instance, so a sprite behind it keeps its
    // image while the one ahead of it has advanced.
    EXPECT_EQ(after->imageIndex, 0);
}

TEST_F(LayerTest, TilemapResizeKeepsTheOverlappingCells)
{
    // The element comes straight from the pool and joins no room, so the test hands it back itself
    // at the end.
    auto* tilemap = static_cast<LayerTilemapElement*>(LayerPool_TakeElement(LayerElement_Tilemap));
    ASSERT_TRUE(LayerTilemap_Resize(tilemap, 10, 10));
    for (int32_t i = 0; i < 100; ++i) tilemap->cells[i] = uint32_t(i);
    ASSERT_TRUE(LayerTilemap_Resize(tilemap, 5, 20));
    EXPECT_EQ(tilemap->width, 5);
    EXPECT_EQ(tilemap->height, 20);
    EXPECT_EQ(tilemap->cells[0], 0u);
    EXPECT_EQ(tilemap->cells[4], 4u);
    // Cells move by row and column, not by index: row 1 began at 10 in the wide map and begins at
    // 5 in the narrow one. Row 9, column 4 keeps 94, and row 10 is new and therefore 0.
    EXPECT_EQ(tilemap->cells[5], 10u);
    EXPECT_EQ(tilemap->cells[9 * 5 + 4], 94u);
    EXPECT_EQ(tilemap->cells[10 * 5], 0u);

    uint32_t* before = tilemap->cells;
    testing::internal::CaptureStdout();
    // 100000 x 100000 is 10^10 cells, more than 32 bits can count. The refusal must come before
    // the old cells are released, so pointer and size stay as they were.
    EXPECT_FALSE(LayerTilemap_Resize(tilemap, 100000, 100000));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tilemap->cells, before);
    EXPECT_EQ(tilemap->width, 5);
    EXPECT_EQ(tilemap->height, 20);

    // Sizes below 1 are raised to 1, which leaves a single cell.
    ASSERT_TRUE(LayerTilemap_Resize(tilemap, 0, -3));
    EXPECT_EQ(tilemap->width, 1);
    EXPECT_EQ(tilemap->height, 1);
    EXPECT_EQ(tilemap->cells[0], 0u);
    LayerElement_Recycle(tilemap);
}

}  // namespace
