// Dynamic per-depth layers: instances placed by depth, layers moved to new depths (with merging
// of dynamic layers), and instances following their depth changes.
#include "rooms/layers/layer_test_support.h"

#include "core/text/number_truncation.h"

#include <cmath>
#include <limits>

namespace {

// These tests put instances and layers at chosen depths in a fresh room and read back its layer
// list, which runs from the lowest depth to the highest. An instance without a layer id goes to
// the dynamic layer of its truncated depth, made on demand. From then on the layer's depth and the
// instance's depth have to agree. LayerSetDepth moves a whole layer, and LayerUpdateInstanceDepth
// reacts after an instance's depth field was changed.
TEST_F(LayerTest, InstancesOfOneDepthShareADynamicLayer)
{
    CRoom& room = NewRoom();
    LayerCreate(&room, 50, "Named");
    LayerCreate(&room, 200, "Deep");
    CInstance* a = Make(100);
    CInstance* b = Make(100);
    // 100.7 truncates to 100, so c joins the layer made for a, and its own depth is rewritten to
    // the layer's 100.
    CInstance* c = Make(100.7f);
    for (CInstance* instance : {a, b, c}) LayerAssignInstance(&room, instance);
    EXPECT_EQ(LayerDepths(room), (std::vector<int32_t>{50, 100, 200}));
    RoomLayer* shared = LayerFindById(&room, a->layer);
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->dynamic);
    EXPECT_EQ(shared->name, nullptr);
    EXPECT_EQ(b->layer, a->layer);
    EXPECT_EQ(c->layer, a->layer);
    EXPECT_EQ(c->depth, 100);
    EXPECT_EQ(shared->elements.count, 3);
}

// A valid layer id outranks the depth: the instance asks for 300 but takes over the layer's 7, and
// no layer is made for 300.
TEST_F(LayerTest, AnInstanceGoesToTheLayerItsIdNames)
{
    CRoom& room = NewRoom();
    RoomLayer* named = LayerCreate(&room, 7, "Named");
    CInstance* instance = Make(300);
    instance->layer = named->id;
    LayerAssignInstance(&room, instance);
    EXPECT_EQ(instance->layer, named->id);
    EXPECT_EQ(instance->depth, 7);
    EXPECT_EQ(room.layers.count, 1);
}

TEST_F(LayerTest, OutOfRangeDepthsAreClampedBeforeTruncating)
{
    // Casting an out-of-range double to int32_t is undefined in C++, so the clamp has to come
    // before the cast. NaN lies on neither side of the limits and needs its own answer, 0. Values
    // in range lose their fraction towards zero, so -3.9 gives -3.
    EXPECT_EQ(ClampToInt32(1e20), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ClampToInt32(-1e20), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(ClampToInt32(std::nan("")), 0);
    EXPECT_EQ(ClampToInt32(-3.9), -3);
    CRoom& room = NewRoom();
    CInstance* deep = Make(1e30f);
    LayerAssignInstance(&room, deep);
    EXPECT_EQ(LayerFindById(&room, deep->layer)->depth, std::numeric_limits<int32_t>::max());
}

TEST_F(LayerTest, SetDepthPlacesALayerBeforeOrAfterEqualDepths)
{
    CRoom& room = NewRoom();
    RoomLayer* a = LayerCreate(&room, 0, "A");
    LayerCreate(&room, 10, "B");
    LayerCreate(&room, 10, "C");
    RoomLayer* d = LayerCreate(&room, 20, "D");
    // D comes down from 20 and stops before the layers already at 10, while A comes up from 0 and
    // lands behind them. The place among equal depths thus follows from the direction of the move.
    LayerSetDepth(&room, d, 10, true);
    EXPECT_EQ(LayerNames(room), (std::vector<std::string>{"A", "D", "B", "C"}));
    LayerSetDepth(&room, a, 10, true);
    EXPECT_EQ(LayerNames(room), (std::vector<std::string>{"D", "B", "C", "A"}));
    LayerSetDepth(&room, a, -5, false);
    EXPECT_EQ(LayerNames(room), (std::vector<std::string>{"A", "D", "B", "C"}));
    LayerSetDepth(&room, a, 99, false);
    EXPECT_EQ(LayerNames(room), (std::vector<std::string>{"D", "B", "C", "A"}));
    EXPECT_EQ(LayerDepths(room), (std::vector<int32_t>{10, 10, 10, 99}));
    ExpectListSound(room.layers);
}

TEST_F(LayerTest, ADynamicLayerMergesIntoTheDynamicLayerOfItsNewDepth)
{
    CRoom& room = NewRoom();
    RoomLayer* target = LayerCreateDynamic(&room, 10);
    RoomLayer* moving = LayerCreateDynamic(&room, 5);
    CInstance* targetAwake = Make(10);
    CInstance* targetAsleep = Make(10);
    CInstance* movingAwake = Make(5);
    CInstance* movingAsleep = Make(5);
    Deactivate(targetAsleep);
    Deactivate(movingAsleep);
    LayerAddInstance(&room, target, targetAwake);
    LayerElement* targetSprite = AddSprite(room, target);
    LayerAddInstance(&room, target, targetAsleep);
    LayerAddInstance(&room, moving, movingAwake);
    LayerElement* movingSprite = AddSprite(room, moving);
    LayerAddInstance(&room, moving, movingAsleep);
    // The id is copied first because the merge gives up the moving layer, after which its record
    // must not be read.
    const int32_t movingId = moving->id;

    LayerSetDepth(&room, moving, 10, true);
    EXPECT_EQ(LayerFindById(&room, movingId), nullptr);
    ASSERT_EQ(room.layers.count, 1);
    // The merge keeps the order of active instances, other elements, deactivated instances. Within
    // each group the moved elements come before those the target already had.
    EXPECT_EQ(Elements(target), (std::vector<LayerElement*>{ElementOf(room, movingAwake), ElementOf(room, targetAwake), movingSprite,
                                                            targetSprite, ElementOf(room, movingAsleep), ElementOf(room, targetAsleep)}));
    ExpectListSound(target->elements);
    // Two links need rewriting: the element's pointer to its layer and the instance's layer id.
    for (LayerElement* element : Elements(target)) EXPECT_EQ(element->layer, target);
    EXPECT_EQ(movingAwake->layer, target->id);
    EXPECT_EQ(movingAsleep->layer, target->id);
}

// With no instance in the target to line up with, the moved instance still goes to the front, and
// the moved sprite lands between it and the target's own sprite.
TEST_F(LayerTest, MergedElementsFollowMovedInstancesWhenTheTargetHasNone)
{
    CRoom& room = NewRoom();
    RoomLayer* target = LayerCreateDynamic(&room, 10);
    RoomLayer* moving = LayerCreateDynamic(&room, 20);
    LayerElement* targetSprite = AddSprite(room, target);
    CInstance* instance = Make(20);
    LayerAddInstance(&room, moving, instance);
    LayerElement* movingSprite = AddSprite(room, moving);
    LayerSetDepth(&room, moving, 10, true);
    EXPECT_EQ(Elements(target), (std::vector<LayerElement*>{ElementOf(room, instance), movingSprite, targetSprite}));
}

TEST_F(LayerTest, OnlyDynamicLayersMerge)
{
    CRoom& room = NewRoom();
    LayerCreate(&room, 10, "Fixed");
    RoomLayer* dynamic = LayerCreateDynamic(&room, 10);
    RoomLayer* named = LayerCreate(&room, 20, "Named");
    // A named layer keeps its identity at depth 10, even though a dynamic layer is already there.
    LayerSetDepth(&room, named, 10, true);
    EXPECT_EQ(room.layers.count, 3);
    RoomLayer* other = LayerCreateDynamic(&room, 30);
    LayerSetDepth(&room, other, 10, false);
    EXPECT_EQ(room.layers.count, 4);
    EXPECT_NE(LayerFindById(&room, dynamic->id), nullptr);
}

TEST_F(LayerTest, AnInstanceAloneOnItsLayerTakesTheLayerAlongForSmallDepthChanges)
{
    CRoom& room = NewRoom();
    CInstance* instance = Make(0);
    LayerAssignInstance(&room, instance);
    const int32_t layerId = instance->layer;
    // The move from 0 to 15 is small enough to shift the layer itself, so its id survives. The
    // later move from 15 to 40 is not: the instance gets a new layer, and the old one, left empty,
    // is dropped.
    instance->depth = 15;
    LayerUpdateInstanceDepth(&room, instance);
    EXPECT_EQ(instance->layer, layerId);
    EXPECT_EQ(LayerFindById(&room, layerId)->depth, 15);

    instance->depth = 40;
    LayerUpdateInstanceDepth(&room, instance);
    EXPECT_NE(instance->layer, layerId);
    EXPECT_EQ(LayerFindById(&room, layerId), nullptr);
    EXPECT_EQ(LayerFindById(&room, instance->layer)->depth, 40);
    EXPECT_EQ(room.layers.count, 1);
}

TEST_F(LayerTest, AnInstanceSharingItsLayerMovesToTheLayerOfItsNewDepth)
{
    CRoom& room = NewRoom();
    CInstance* mover = Make(0);
    CInstance* stayer = Make(0);
    LayerAssignInstance(&room, mover);
    LayerAssignInstance(&room, stayer);
    // The layer cannot move without dragging the stayer along, so the mover gets a new one at 5,
    // truncated from 5.5. Going back to 0 rejoins the stayer's layer and drops the emptied one.
    mover->depth = 5.5f;
    LayerUpdateInstanceDepth(&room, mover);
    EXPECT_NE(mover->layer, stayer->layer);
    EXPECT_EQ(LayerDepths(room), (std::vector<int32_t>{0, 5}));
    mover->depth = 0;
    LayerUpdateInstanceDepth(&room, mover);
    EXPECT_EQ(mover->layer, stayer->layer);
    EXPECT_EQ(room.layers.count, 1);
}

}  // namespace
