/*
 * Calls the builtins that make, find, move and destroy layers, and those that tie instances and
 * elements to them, then compares the answers with the room's own lists. Most tests begin with
 * TwoLayers, whose layers can be addressed by name or by id. Depth and activation changes also put
 * instances on two global pending lists. Tests count the entries there and, for activation, apply
 * them to the room by hand, since no game step runs here.
 */
#include "layer_builtin_call.h"

#include "script/instances/instance_table.h"

#include <algorithm>

namespace {

// Adds a two-layer room and a name lookup to the tileset fixture, and cleans up the pending lists
// that the builtins fill.
class LayerBuiltins : public TilesetTest {
public:
    void TearDown() override
    {
        // Both lists hold pointers to the test's instances, so they are emptied before the base
        // class takes the fixture down, and nothing carries over to the next test.
        PendingList_Clear(Run_DepthChangeList);
        PendingList_Clear(Run_ActivationChangeList);
        TilesetTest::TearDown();
    }

    // A running room: "Back" (id 2, depth 100) and "Front" (id 3, depth -50), both empty.
    CRoom& TwoLayers()
    {
        // The room keeps its layers in ascending depth, so "Front" (-50) is layers.first and
        // "Back" (100) is layers.last. Several tests rely on this to get at a layer directly.
        return Running({Layer{.name = "Back", .id = 2, .depth = 100, .content = LayerEmpty{}},
                        Layer{.name = "Front", .id = 3, .depth = -50, .content = LayerEmpty{}}});
    }

    // The text is copied into a std::string because the Result releases its value on return. A
    // result that is not a string gives an empty name.
    std::string NameOf(double id)
    {
        Result name;
        CallInto(name, "layer_get_name", {id});
        return name.Text();
    }
};

TEST_F(LayerBuiltins, MadeLayersAreNamedByIdAndFoundByNameInListOrder)
{
    TwoLayers();
    const double unnamed = Call("layer_create", {100});
    char expected[32];
    // A layer made without a name is called after its id in lowercase hexadecimal: id 26 would
    // give "_layer_1a".
    std::snprintf(expected, sizeof expected, "_layer_%x", uint32_t(unnamed));
    EXPECT_EQ(NameOf(unnamed), expected);
    // Names need not be unique. Both layers are kept, and a lookup gives the first in list order,
    // here the one at depth 10 ahead of the one at 20.
    const double older = Call("layer_create", {10, "Walls"});
    const double newer = Call("layer_create", {20, "Walls"});
    EXPECT_NE(older, newer);
    EXPECT_EQ(Call("layer_get_id", {"WALLS"}), older);
    Call("layer_create", {0, "123"});
    EXPECT_EQ(Call("layer_get_id", {123}), Call("layer_get_id", {"123"}));  // a number is read as its text
    // Rules out that 123 was simply taken as an id: the layer named "123" has an id of its own.
    EXPECT_NE(Call("layer_get_id", {123}), 123);
    EXPECT_EQ(Call("layer_get_depth", {"walls"}), 10);
    EXPECT_TRUE(ShowsError(PrintedBy("layer_create", {}), "layer_create() - must have at least 1 argument"));
}

// One dynamic layer shares depth 100 with "Back" and the other is alone at depth 7. The first must
// not appear beside "Back", and the second leaves its depth without a match.
TEST_F(LayerBuiltins, ListsLeaveOutDynamicLayers)
{
    CRoom& room = TwoLayers();
    const RoomLayer* dynamic = LayerCreateDynamic(&room, 100);
    LayerCreateDynamic(&room, 7);
    Result all, atDepth, onlyDynamic;
    CallInto(all, "layer_get_all", {});
    CallInto(atDepth, "layer_get_id_at_depth", {100});
    CallInto(onlyDynamic, "layer_get_id_at_depth", {7});
    EXPECT_EQ(all.Reals(), (std::vector<double>{3, 2}));
    EXPECT_EQ(atDepth.Reals(), (std::vector<double>{2}));
    // No match gives an array holding a single -1, not an empty array.
    EXPECT_EQ(onlyDynamic.Reals(), (std::vector<double>{-1}));
    // Makes sure that the 2 found at depth 100 stands for "Back" and not for the dynamic layer.
    EXPECT_NE(dynamic->id, 2);
}

// Misses print a console line, while wrong argument counts raise an error. layer_depth appears
// twice to show both: {99, 1} names an unknown layer, {99} lacks an argument.
TEST_F(LayerBuiltins, MissesAndWrongCountsAreReportedWithTheirOwnTexts)
{
    TwoLayers();
    struct Case {
        const char* builtin;
        std::vector<double> arguments;
        const char* printed;  // a console line, or an error's message when it does not end in "\n"
    };
    const Case cases[] = {
        {"layer_destroy", {99}, "layer_destroy() - layer not found in current room\n"},
        {"layer_get_depth", {99}, "layer_get_depth() - layer not found in current room\n"},
        {"layer_get_visible", {99}, "layer_get_visible() - could not find specified layer in current room\n"},
        {"layer_depth", {99, 1}, "layer_depth() - can't find specified layer\n"},
        {"layer_depth", {99}, "layer_depth() - wrong number of parameters"},
        {"layer_get_element_type", {99999}, "layer_get_element_type() - can't find specified element\n"},
        {"layer_element_move", {99999, 2}, "layer_element_move() - can't find specified element\n"},
        {"layer_get_all", {1}, "layer_get_all() - doesn't take any arguments"},
        {"layer_get_name", {}, "layer_get_name() - takes a layer name or ID"},
        {"layer_x", {2}, "layer_x() - wrong number of arguments"},
        {"layer_get_hspeed", {}, "layer_get_hspeed() - wrong number of arguments"},
        {"layer_force_draw_depth", {1}, "layer_force_draw_depth() - takes two parameters"},
    };
    for (const Case& c : cases) {
        ErrorsShown shown;
        Result result;
        const std::string printed = ErrorsOf([&] {
            // An initializer list cannot be built from a vector, so the count picks a written-out
            // call. The default branch passes two arguments, so a case may have no more than two.
            switch (c.arguments.size()) {
            case 0: CallInto(result, c.builtin, {}); break;
            case 1: CallInto(result, c.builtin, {c.arguments[0]}); break;
            default: CallInto(result, c.builtin, {c.arguments[0], c.arguments[1]}); break;
            }
        });
        const std::string text = c.printed;
        // A console line must be the entire output, whereas an error report is checked with
        // ShowsError for the message.
        if (text.ends_with("\n"))
            EXPECT_EQ(printed, text) << c.builtin;
        else
            EXPECT_TRUE(ShowsError(printed, text)) << c.builtin << ": " << printed;
    }
}

// Values are written through a name and read through an id, or the other way round, so both must
// lead to the same layer. Names match in any letter case.
TEST_F(LayerBuiltins, MovingAndScrollingLayersByNameOrId)
{
    TwoLayers();
    Call("layer_x", {"Back", 12.5});
    Call("layer_vspeed", {2, -3});
    Call("layer_set_visible", {"front", 0});
    Call("layer_shader", {3, 4});
    EXPECT_EQ(Call("layer_get_x", {2}), 12.5);
    EXPECT_EQ(Call("layer_get_vspeed", {"BACK"}), -3);
    EXPECT_EQ(Call("layer_get_visible", {3}), 0);
    EXPECT_EQ(Call("layer_get_shader", {"Front"}), 4);
    EXPECT_EQ(Call("layer_exists", {"Nowhere"}), 0);
    // A missing layer reads as x 0, the same as a layer that stands at 0, so layer_exists is what
    // tells them apart.
    EXPECT_EQ(Call("layer_get_x", {"Nowhere"}), 0);
}

// Two changes are made before anything handles the list. The instance takes the last depth, -200,
// at once, but must be queued a single time.
TEST_F(LayerBuiltins, ADepthChangeMovesTheLayersInstancesOnceIntoTheDepthList)
{
    CRoom& room = TwoLayers();
    CInstance* instance = Make(100);
    // At this point layers.last is "Back"; the depth changes below move it ahead of "Front".
    LayerAddInstance(&room, room.layers.last, instance);
    Call("layer_depth", {"Back", -100});
    Call("layer_depth", {"Back", -200});
    EXPECT_EQ(LayerDepths(room), (std::vector<int32_t>{-200, -50}));
    EXPECT_EQ(instance->depth, -200);
    EXPECT_EQ(std::count(Run_DepthChangeList.begin(), Run_DepthChangeList.end(), instance), 1);
}

// Needs no room, because the forced depth is global state, which the base TearDown resets. The
// limit works both ways: 20000 becomes 16000 and -20000 becomes -16000.
TEST_F(LayerBuiltins, ForcedDepthIsClampedToTheDrawingLimit)
{
    Call("layer_force_draw_depth", {1, 20000});
    EXPECT_EQ(Call("layer_is_draw_depth_forced", {}), 1);
    EXPECT_EQ(Call("layer_get_forced_depth", {}), 16000);
    // Switching the forcing off still stores the depth given with it.
    Call("layer_force_draw_depth", {0, -20000});
    EXPECT_EQ(Call("layer_is_draw_depth_forced", {}), 0);
    EXPECT_EQ(Call("layer_get_forced_depth", {}), -16000);
}

TEST_F(LayerBuiltins, ElementsMoveBetweenLayersByTargetIdOnly)
{
    CRoom& room = TwoLayers();
    const double sprite = Call("layer_sprite_create", {"Back", 0, 0, 0});
    {
        ErrorsShown shown;
        // The target layer must be an id here, although most layer builtins also take a name. The
        // failed move leaves the element on "Back", as the next check shows.
        const std::string printed = ErrorsOf([&] { Call("layer_element_move", {sprite, "Front"}); });
        EXPECT_TRUE(Mentions(printed, "layer_element_move() - can't find target layer\n")) << printed;
    }
    EXPECT_EQ(Call("layer_get_element_layer", {sprite}), 2);
    Call("layer_element_move", {sprite, 3});
    EXPECT_EQ(Call("layer_get_element_layer", {sprite}), 3);
    EXPECT_EQ(Call("layer_get_element_type", {sprite}), LayerElement_Sprite);
    // A move unlinks the element from one list and links it into another, so both lists are
    // checked for broken links.
    ExpectListSound(room.layers.first->elements);
    ExpectListSound(room.layers.last->elements);
    EXPECT_EQ(room.layers.last->elements.count, 0);
}

// Joining a layer gives the instance that layer's id and depth. Membership can be asked for with
// an instance id or an object index.
TEST_F(LayerBuiltins, InstancesJoinLayersAndAreFoundByIdOrAncestorObject)
{
    CRoom& room = TwoLayers();
    CInstance* instance = Make(0);
    Call("layer_add_instance", {"Front", instance->id});
    EXPECT_EQ(instance->layer, 3);
    EXPECT_EQ(instance->depth, -50);
    EXPECT_EQ(Call("layer_has_instance", {"Front", instance->id}), 1);
    EXPECT_EQ(Call("layer_has_instance", {"Back", instance->id}), 0);
    EXPECT_EQ(Call("layer_has_instance", {"Front", instance->objectIndex}), 1);
    Result reference;
    // Takes the id of the element that carries the instance, not the instance's own id. The result
    // is a reference whose low 32 bits are the instance id.
    CallInto(reference, "layer_instance_get_instance", {double(ElementOf(room, instance)->id)});
    EXPECT_EQ(reference.Kind(), ValueKind_Ref);
    EXPECT_EQ(int32_t(reference.value.i64), instance->id);
    Result elements;
    CallInto(elements, "layer_get_all_elements", {"Front"});
    EXPECT_EQ(elements.Reals(), (std::vector<double>{double(ElementOf(room, instance)->id)}));
    // A destroyed instance is left out of the element list even while its element is still on the
    // layer.
    instance->flags |= InstanceFlag_Destroyed;
    CallInto(elements, "layer_get_all_elements", {"Front"});
    EXPECT_TRUE(elements.Reals().empty());
}

// Deactivated instances are kept at the tail of a layer's elements, which is what allows a pass to
// end at the first one it meets. The first instance is deactivated beforehand to stand there, and
// the other two are the ones the call has to change.
TEST_F(LayerBuiltins, LayerActivationStopsAtTheFirstInstanceAlreadyInThatState)
{
    CRoom& room = TwoLayers();
    RoomLayer* back = room.layers.last;
    std::vector<CInstance*> instances{Make(100), Make(100), Make(100)};
    for (CInstance* instance : instances) LayerAddInstance(&room, back, instance);
    AddSprite(room, back);
    Deactivate(instances[0]);  // already at the tail of the order
    LayerRepositionInstance(&room, instances[0]);
    // The first instance is not put into the room's depth list, so the room's counts below are 2
    // and not 3.
    for (CInstance* instance : {instances[1], instances[2]}) room.InsertInstanceByDepth(instance);
    Call("instance_deactivate_layer", {"Back"});
    EXPECT_TRUE(instances[1]->flags & InstanceFlag_Deactivated);
    EXPECT_TRUE(instances[2]->flags & InstanceFlag_Deactivated);
    EXPECT_EQ(Run_ActivationChangeList.size(), 2u);
    room.ApplyActivationChanges();
    // Emptied by hand so that the later count of 3 covers the activation alone.
    PendingList_Clear(Run_ActivationChangeList);
    EXPECT_EQ(room.activeInstances.count, 0);
    EXPECT_EQ(room.deactivatedInstances.count, 2);
    EXPECT_EQ(back->elements.first->kind, LayerElement_Sprite) << "deactivated instances go to the tail";
    Call("instance_activate_layer", {"Back"});
    EXPECT_EQ(std::count_if(instances.begin(), instances.end(),
                            [](CInstance* instance) { return instance->flags & InstanceFlag_Deactivated; }),
              0);
    // All three were deactivated by now, so all three are queued, including the one that the first
    // call had passed over.
    EXPECT_EQ(Run_ActivationChangeList.size(), 3u);
    room.ApplyActivationChanges();
    EXPECT_EQ(room.activeInstances.count, 2);
    EXPECT_EQ(room.deactivatedInstances.count, 0);
    room.activeInstances = {};  // the fixture frees the instances itself
}

TEST_F(LayerBuiltins, ScriptsAreStoredAsGivenAndMakeTheScriptInstance)
{
    TwoLayers();
    // Dropped first, so that finding the script instance afterwards proves that setting a script
    // made it.
    LayerScriptInstance_Drop();
    Call("layer_script_begin", {"Back", 5});
    // The script index is stored without a check that such a script exists, and the end script,
    // not set here, reads as -1.
    EXPECT_EQ(Call("layer_get_script_begin", {"Back"}), 5);
    EXPECT_EQ(Call("layer_get_script_end", {"Back"}), -1);
    EXPECT_NE(LayerScriptInstance, nullptr);
    LayerScriptInstance_Drop();
}

// An active and a deactivated instance share the layer with a sprite. Both instances must go,
// while the layer and the sprite stay.
TEST_F(LayerBuiltins, DestroyingALayersInstancesLeavesTheLayerAndOtherElements)
{
    CRoom& room = TwoLayers();
    RoomLayer* back = room.layers.last;
    const int32_t backId = back->id;
    CInstance* deactivated = Make(100);
    LayerAddInstance(&room, back, Make(100));
    LayerAddInstance(&room, back, deactivated);
    Deactivate(deactivated);
    AddSprite(room, back);
    Call("layer_destroy_instances", {"Back"});
    // The layer is looked up by its saved id before `back` is read again, and the test stops if it
    // is gone.
    ASSERT_EQ(LayerFindById(&room, backId), back);
    ASSERT_EQ(back->elements.count, 1);
    EXPECT_EQ(back->elements.first->kind, LayerElement_Sprite);
    // The deactivated instance can still be read after the call; what it has lost is its place on
    // the layer.
    EXPECT_FALSE(deactivated->flags & InstanceFlag_OnLayer);
}

}  // namespace
