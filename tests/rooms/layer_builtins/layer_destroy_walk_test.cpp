// Removals whose destroy events change the layer being walked: the walk must never reach a
// record its events gave back to a pool.
#include "shell/objects/object_test_support.h"

#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "rooms/layer_builtins/layer_builtins.h"
#include "rooms/layers/layer.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"

#include "error_capture.h"

#include <vector>

namespace {

// Looks the builtin up by name and calls it through its index with a null self and other. The
// argument and the result are both freed here, so a handler can call this again while an outer
// call is still running.
void CallWithText(const char* builtin, const char* text)
{
    int32_t index = -1;
    // Finding layer_create stands for the whole module being registered, so the module is
    // registered only when that name is absent.
    if (!Function_Find("layer_create", &index)) LayerModule_RegisterBuiltins();
    ASSERT_TRUE(Function_Find(builtin, &index));
    RValue argument{};
    RValueInitString(&argument, text);
    RValue* arguments[] = {&argument};
    RValue result{};
    CallBuiltinByIndex(nullptr, nullptr, &result, 1, index, arguments);
    RValueFree(&result);
    RValueFree(&argument);
}

using LayerDestroyWalk = ObjectTest;

TEST_F(LayerDestroyWalk, ADestroyEventThatDestroysItsOwnLayerEndsTheWalk)
{
    LoadObjects({Named("thing", -1, {{1, 0, 1}})});
    CurrentRoom = &room;
    RoomLayer* layer = LayerCreate(&room, 0, "Walk");
    // The id is copied now because the layer's record may be back in its pool when the check below
    // needs it.
    const int32_t layerId = layer->id;
    std::vector<CInstance*> things{Make(0), Make(0), Make(0)};
    for (CInstance* thing : things) LayerAddInstance(&room, layer, thing);
    RoomLayer* other = LayerCreate(&room, 10, "Other");
    CInstance* bystander = Make(0);
    LayerAddInstance(&room, other, bystander);
    int32_t destroyEvents = 0;
    // The first event already destroys the layer whose elements the outer call is still walking.
    Handlers[1] = [&](CInstance*, CInstance*) {
        ++destroyEvents;
        CallWithText("layer_destroy", "Walk");
    };
    const std::string printed = ErrorsOf([] { CallWithText("layer_destroy_instances", "Walk"); });
    EXPECT_FALSE(Mentions(printed, "twice")) << printed;
    EXPECT_EQ(LayerFindById(&room, layerId), nullptr);
    // Three instances, three events: the nested removals neither skip an instance nor run its
    // event again.
    EXPECT_EQ(destroyEvents, 3);
    for (CInstance* thing : things) EXPECT_TRUE(thing->flags & InstanceFlag_Destroyed);
    EXPECT_FALSE(bystander->flags & InstanceFlag_Destroyed);
    EXPECT_EQ(other->elements.count, 1);
    while (room.layers.first != nullptr) LayerDestroy(&room, room.layers.first->id);
}

}  // namespace
