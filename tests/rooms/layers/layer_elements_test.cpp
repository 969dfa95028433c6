// Elements at run time: the order rule of an element list, ids that are never reused, records
// that come back from their pools once, removal, tile blocks, and instances on and off layers.
#include "rooms/layers/layer_test_support.h"

#include "core/arrays/array_value.h"
#include "core/methods/property_accessor.h"
#include "sequences/playback/sequence_manager.h"

#include <set>

namespace {

// The tests put elements on layers, take them off again and check that the records of that
// membership agree: the layer's element list, the room's lookups by element id and instance id,
// and the instance's own layer id and OnLayer flag. Element records are taken from a pool, join a
// layer and go back to the pool on removal. Some kinds also have run-time data, such as tile
// blocks or a sequence instance, which is built when the element starts and dropped when it stops
// or leaves.
TEST_F(LayerTest, ElementsKeepActiveInstancesFirstAndDeactivatedLast)
{
    CRoom& room = NewRoom();
    RoomLayer* layer = LayerCreate(&room, 0, "L");
    CInstance* first = Make(0);
    CInstance* second = Make(0);
    LayerAddInstance(&room, layer, first);
    LayerAddInstance(&room, layer, second);
    LayerElement* olderSprite = AddSprite(room, layer);
    CInstance* asleep = Make(0);
    Deactivate(asleep);
    LayerAddInstance(&room, layer, asleep);
    LayerElement* newerSprite = AddSprite(room, layer);
    CInstance* third = Make(0);
    LayerAddInstance(&room, layer, third);

    // Within a group the newest comes first: third leads second and first, and newerSprite leads
    // olderSprite. The groups outrank age, so newerSprite goes in front of asleep although it was
    // added later, and behind the active instances.
    EXPECT_EQ(Elements(layer), (std::vector<LayerElement*>{ElementOf(room, third), ElementOf(room, second), ElementOf(room, first),
                                                           newerSprite, olderSprite, ElementOf(room, asleep)}));
    ExpectListSound(layer->elements);
    for (CInstance* instance : {first, second, third, asleep}) {
        EXPECT_EQ(instance->layer, layer->id);
        EXPECT_NE(instance->flags & InstanceFlag_OnLayer, 0u);
        EXPECT_TRUE(ElementOf(room, instance)->runtimeReady);
    }
}

TEST_F(LayerTest, UnboundInstanceElementsDoNotLeadTheList)
{
    CRoom& room = NewRoom();
    RoomLayer* layer = LayerCreate(&room, 0, "L");
    auto* unbound = static_cast<LayerInstanceElement*>(LayerPool_TakeElement(LayerElement_Instance));
    // No instance has this id, so the element does not count as an active instance. The sprite
    // added afterwards therefore goes in front of it, where it would have to stay behind an active
    // one.
    unbound->instanceId = 123456;
    LayerAddElement(&room, layer, unbound, false);
    LayerElement* sprite = AddSprite(room, layer);
    EXPECT_EQ(Elements(layer), (std::vector<LayerElement*>{sprite, unbound}));
}

TEST_F(LayerTest, ElementIdsAreNeverReusedWhileRecordsAre)
{
    CRoom& room = NewRoom();
    RoomLayer* layer = LayerCreate(&room, 0, "L");
    std::set<int32_t> ids;
    std::set<LayerElement*> records;
    // A fresh record carries the id -1, so starting here makes the first comparison demand a real
    // id.
    int32_t previous = -1;
    for (int i = 0; i < 4; ++i) {
        LayerElement* element = AddSprite(room, layer);
        EXPECT_GT(element->id, previous);
        previous = element->id;
        ids.insert(element->id);
        records.insert(element);
        LayerElementRemove(&room, element->id, false, false);
        EXPECT_EQ(LayerElementFindById(&room, element->id, nullptr), nullptr);
    }
    EXPECT_EQ(ids.size(), 4u);
    // The same record served four rounds under four ids. An id kept from an earlier round
    // therefore cannot lead to the element that uses the record now.
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(layer->elements.count, 0);
}

TEST_F(LayerTest, ARecordReturnedTwiceIsHandedOutOnce)
{
    LayerElement* element = LayerPool_TakeElement(LayerElement_Tile);
    LayerElement_Recycle(element);
    testing::internal::CaptureStdout();
    // The second return must be refused. Otherwise the pool would hold the record twice and hand
    // it to two owners, and a and b below would be the same element.
    LayerElement_Recycle(element);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("returned to its pool twice"), std::string::npos) << output;
    LayerElement* a = LayerPool_TakeElement(LayerElement_Tile);
    LayerElement* b = LayerPool_TakeElement(LayerElement_Tile);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, element);
    LayerElement_Recycle(a);
    LayerElement_Recycle(b);

    RoomLayer* layer = LayerPool_TakeLayer();
    // Layer records follow the same rule: after a double return, two takes must still give two
    // different layers.
    LayerRecycle(layer);
    LayerRecycle(layer);
    RoomLayer* c = LayerPool_TakeLayer();
    RoomLayer* d = LayerPool_TakeLayer();
    EXPECT_NE(c, d);
    LayerRecycle(c);
    LayerRecycle(d);
}

TEST_F(LayerTest, TakenRecordsAreFresh)
{
    auto* sprite = static_cast<LayerSpriteElement*>(LayerPool_TakeElement(LayerElement_Sprite));
    // These values are left in the record on purpose. The next take gives the same record, which
    // must show the defaults again, such as id -1 and an opaque white blend, and nothing of its
    // last use.
    sprite->imageIndex = 9;
    sprite->blend = 1;
    sprite->id = 77;
    LayerElement_Recycle(sprite);
    auto* again = static_cast<LayerSpriteElement*>(LayerPool_TakeElement(LayerElement_Sprite));
    ASSERT_EQ(again, sprite);
    EXPECT_EQ(again->kind, LayerElement_Sprite);
    EXPECT_EQ(again->id, -1);
    EXPECT_EQ(again->imageIndex, 0);
    EXPECT_EQ(again->blend, 0xFFFFFFFFu);
    EXPECT_EQ(again->headDirection, 1.0f);
    LayerElement_Recycle(again);
    // A kind without a pool, below or above the known ones, yields null, so a caller with an
    // unchecked kind has to test the result.
    EXPECT_EQ(LayerPool_TakeElement(0), nullptr);
    EXPECT_EQ(LayerPool_TakeElement(9), nullptr);
}

TEST_F(LayerTest, RemovingTheLastElementDropsOnlyADynamicLayer)
{
    CRoom& room = NewRoom();
    RoomLayer* fixed = LayerCreate(&room, 0, "Fixed");
    RoomLayer* dynamic = LayerCreateDynamic(&room, 5);
    // The id is copied because the layer goes away with its last element, and its record must not
    // be read after that.
    const int32_t dynamicId = dynamic->id;
    LayerElementRemove(&room, AddSprite(room, fixed)->id, true, false);
    LayerElementRemove(&room, AddSprite(room, dynamic)->id, true, false);
    EXPECT_EQ(LayerFindById(&room, fixed->id), fixed);
    EXPECT_EQ(LayerFindById(&room, dynamicId), nullptr);
    EXPECT_EQ(room.layers.count, 1);
}

TEST_F(LayerTest, AddingAnInstanceTwiceChangesNothing)
{
    CRoom& room = NewRoom();
    RoomLayer* layer = LayerCreate(&room, 0, "L");
    CInstance* instance = Make(0);
    LayerAddInstance(&room, layer, instance);
    LayerElement* element = ElementOf(room, instance);
    // With the flag cleared the instance looks as if it were on no layer, so the flag alone cannot
    // stop the second add. The duplicate has to be noticed through the element that already
    // exists, which must stay the instance's element.
    instance->flags &= ~InstanceFlag_OnLayer;
    testing::internal::CaptureStdout();
    LayerAddInstance(&room, layer, instance);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Attempting to add instance " + std::to_string(instance->id) + " multiple times to a layer"),
              std::string::npos) << output;
    EXPECT_EQ(layer->elements.count, 1);
    EXPECT_EQ(ElementOf(room, instance), element);
}

TEST_F(LayerTest, RemovingAnInstanceFromTheWrongLayerChangesNothing)
{
    CRoom& room = NewRoom();
    RoomLayer* holder = LayerCreate(&room, 0, "Holder");
    RoomLayer* claimed = LayerCreate(&room, 1, "Claimed");
    CInstance* instance = Make(0);
    LayerAddInstance(&room, holder, instance);
    // The instance now names a layer that does not hold its element. Removal looks on the named
    // layer, finds nothing there, reports it and leaves both the list and the flag as they were.
    instance->layer = claimed->id;
    testing::internal::CaptureStdout();
    LayerRemoveInstance(&room, instance);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Layer system integrity compromised"), std::string::npos) << output;
    EXPECT_EQ(holder->elements.count, 1);
    EXPECT_NE(instance->flags & InstanceFlag_OnLayer, 0u);

    // Once the id is right again, removal clears everything together: the list entry, the layer
    // id, the flag and the room's lookup from instance to element.
    instance->layer = holder->id;
    LayerRemoveInstance(&room, instance);
    EXPECT_EQ(holder->elements.count, 0);
    EXPECT_EQ(instance->layer, -1);
    EXPECT_EQ(instance->flags & InstanceFlag_OnLayer, 0u);
    EXPECT_EQ(room.instanceElementMap.Find(instance->id), nullptr);
}

TEST_F(LayerTest, AStaleLayerIdIsClearedOnRemoval)
{
    CRoom& room = NewRoom();
    CInstance* instance = Make(0);
    instance->flags |= InstanceFlag_OnLayer;
    // No layer has this id, so there is no list to take the instance from. Removal still resets
    // the id and the flag, unlike the case of an existing but wrong layer, where the flag stays
    // set.
    instance->layer = 987654;
    LayerRemoveInstance(&room, instance);
    EXPECT_EQ(instance->layer, -1);
    EXPECT_EQ(instance->flags & InstanceFlag_OnLayer, 0u);
}

TEST_F(LayerTest, DestroyingALayerDestroysItsInstancesButNotDeactivatedOnes)
{
    CRoom& room = NewRoom();
    RoomLayer* layer = LayerCreate(&room, 0, "L");
    CInstance* awake = Make(0);
    CInstance* asleep = Make(0);
    Deactivate(asleep);
    LayerAddInstance(&room, layer, awake);
    LayerAddInstance(&room, layer, asleep);
    AddSprite(room, layer);
    // LayerDestroy gives up the layer's record, so the id has to be read before the call.
    const int32_t id = layer->id;
    LayerDestroy(&room, id);
    EXPECT_EQ(LayerFindById(&room, id), nullptr);
    EXPECT_EQ(room.layers.count, 0);
    EXPECT_EQ(room.elementMap.count, 0);
    EXPECT_EQ(room.instanceElementMap.count, 0);
    // The active instance is marked destroyed along with its layer. The deactivated one is merely
    // detached: it loses its layer id and flag but lives on.
    EXPECT_NE(awake->flags & InstanceFlag_Destroyed, 0u);
    EXPECT_EQ(asleep->flags & InstanceFlag_Destroyed, 0u);
    EXPECT_EQ(asleep->layer, -1);
    EXPECT_EQ(asleep->flags & InstanceFlag_OnLayer, 0u);
}

TEST_F(LayerTest, TileBlocksHoldThirtyTwoTilesEach)
{
    CRoom& room = NewRoom();
    RoomLayer* layer = LayerCreate(&room, 0, "Tiles");
    constexpr int64_t count = 33;
    // The list is a single allocation: the count, then 33 pointers, then the 33 records they point
    // to.
    const uint64_t bytes = sizeof(int64_t) + count * (sizeof(RoomTileRecord*) + sizeof(RoomTileRecord));
    auto* list = static_cast<RoomRecordList<RoomTileRecord>*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    list->count = count;
    // The address just past the last pointer is where the records start; a wrong count here would
    // make records and pointers overlap.
    auto* records = reinterpret_cast<RoomTileRecord*>(&list->records[count]);
    for (int64_t i = 0; i < count; ++i) {
        records[i] = RoomTileRecord{};
        records[i].x = int32_t(i);
        records[i].depth = 7;
        records[i].colour = 0xFF102030;
        list->records[i] = &records[i];
    }
    auto* element = static_cast<LayerOldTileBlockElement*>(LayerPool_TakeElement(LayerElement_OldTileBlock));
    element->tileRecords = list;
    LayerAddElement(&room, layer, element, true);
    EXPECT_TRUE(element->runtimeReady);
    EXPECT_EQ(element->tileCount, 33);
    // 33 tiles fill one block of 32 and leave one over, so the tile with x = 32 is the first of
    // the second block.
    ASSERT_EQ(element->blockCount, 2);
    EXPECT_EQ(element->firstBlock->count, 32);
    EXPECT_EQ(element->lastBlock->count, 1);
    EXPECT_EQ(element->lastBlock->tiles[0].x, 32);
    EXPECT_EQ(element->firstBlock->tiles[3].depth, 7);
    // The top byte of the record's colour is dropped: 0xFF102030 becomes a blend of 0x102030.
    EXPECT_EQ(element->firstBlock->tiles[3].blend, 0x102030u);
    EXPECT_TRUE(element->firstBlock->tiles[3].visible);
    // Stopping undoes the start. The blocks are gone and the counts are back to 0, so the block
    // pointers read above must not be used any more.
    LayerElementStop(&room, element);
    EXPECT_FALSE(element->runtimeReady);
    EXPECT_EQ(element->firstBlock, nullptr);
    EXPECT_EQ(element->blockCount, 0);
}

TEST_F(LayerTest, SequenceElementsRunASequenceInstanceWhileStarted)
{
    CRoom& room = NewRoom();
    RoomLayer* layer = LayerCreate(&room, 0, "Seq");
    auto* element = static_cast<LayerSequenceElement*>(LayerNewSequenceElement());
    element->headPosition = 4;
    // Starting the element creates its sequence instance and enters the element's id in the room's
    // list of sequence elements. Removal has to take that id out again, or the list would name an
    // element that no longer exists.
    LayerAddElement(&room, layer, element, true);
    ASSERT_TRUE(element->runtimeReady);
    ASSERT_EQ(room.sequenceElements.size(), 1u);
    EXPECT_EQ(room.sequenceElements[0], element->id);
    EXPECT_GE(element->sequenceInstanceId, 0);
    LayerElementRemove(&room, element->id, false, false);
    EXPECT_EQ(room.sequenceElements.size(), 0u);
}

// The "elementID" a script reads of a sequence instance: the cached element while it still shows
// the instance, else the first that does in layer order (and the cache follows), else -1.
TEST_F(LayerTest, ASequenceInstanceNamesTheElementShowingIt)
{
    CRoom& room = NewRoom();
    // The accessor searches the current room, so this has to be set before elementID is read.
    CurrentRoom = &room;
    RoomLayer* back = LayerCreate(&room, 10, "Back");
    RoomLayer* front = LayerCreate(&room, 0, "Front");
    auto* shown = static_cast<LayerSequenceElement*>(LayerNewSequenceElement());
    LayerAddElement(&room, back, shown, true);
    CSequenceInstance* instance = CSequenceManager::GetInstance(shown->sequenceInstanceId);
    ASSERT_NE(instance, nullptr);
    auto* other = static_cast<LayerSequenceElement*>(LayerNewSequenceElement());
    // Added without being started, this element has no sequence instance of its own, so it can be
    // pointed at the shown one below.
    LayerAddElement(&room, front, other, false);
    const auto elementId = [&] {
        // Starting from -2 tells a getter that wrote nothing from one that answered -1.
        RValue result = RValue_Real(-2);
        RValue* accessor = instance->prototype->FindMemberByName("elementID");
        PropertyAccessor_Get(&result, accessor->object, instance, ArrayIndex_None);
        return result.real;
    };

    EXPECT_EQ(elementId(), shown->id) << "the element that made the instance";
    other->sequenceInstanceId = instance->id;
    EXPECT_EQ(elementId(), shown->id) << "the cache holds while its element still shows the instance";
    // Clearing the cache forces a search. Both elements show the instance now, and the layer at
    // depth 0 comes before the one at 10, so other wins and is cached.
    instance->elementId = -1;
    EXPECT_EQ(elementId(), other->id) << "the front layer comes first";
    EXPECT_EQ(instance->elementId, other->id);
    // The cached element no longer shows the instance, so the cache is dropped and the search
    // reaches the element on the back layer.
    other->sequenceInstanceId = -1;
    EXPECT_EQ(elementId(), shown->id);
    // Without a current room there is nothing to search, and the answer is -1 even though an
    // element still shows the instance.
    CurrentRoom = nullptr;
    EXPECT_EQ(elementId(), -1);

    LayerElementRemove(&room, other->id, false, false);
    LayerElementRemove(&room, shown->id, false, false);
}

TEST_F(LayerTest, AddingAtADepthFindsOrMakesTheLayer)
{
    CRoom& room = NewRoom();
    RoomLayer* fixed = LayerCreate(&room, 10, "Fixed");
    LayerElement* refused = LayerNewParticleSystemElement();
    // Depth 20 has no layer and these arguments do not allow one to be made, so the call returns
    // -1. The element stays with the caller, who has to recycle it.
    EXPECT_EQ(LayerAddElementAtDepth(&room, 20, refused, false, false), -1);
    LayerElement_Recycle(refused);
    const int32_t onFixed = LayerAddElementAtDepth(&room, 10, LayerNewParticleSystemElement(), false, false);
    EXPECT_EQ(LayerElementFindById(&room, onFixed, nullptr)->layer, fixed);
    RoomLayer* found = nullptr;
    // With the last argument true, the fixed layer at depth 10 is passed over and a dynamic one is
    // made beside it, so two layers share the depth.
    LayerElementFindById(&room, LayerAddElementAtDepth(&room, 10, LayerNewParticleSystemElement(), false, true), &found);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->dynamic);
    EXPECT_NE(found, fixed);
    EXPECT_EQ(LayerDepths(room), (std::vector<int32_t>{10, 10}));
}

}  // namespace
