// One frame of a room playing a sequence, as game code sees its order: the sequences' step
// overrides each run before the instances' event of the same step, the sequence pass delivers its
// messages and then its moments between the begin step and the step, and the messages of a sprite's
// own sequence arrive after the step.
#include "shell/objects/object_test_support.h"

#include "core/data_image/game_header.h"
#include "core/gc/collector_test_support.h"
#include "core/methods/script_ref.h"
#include "core/text/shared_text.h"
#include "rooms/layers/layer.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/model/track_keys.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/playback/sequence_test_builders.h"
#include "shell/events/event_passes.h"
#include "shell/frame/game_speed_timer.h"
#include "shell/frame/tick.h"
#include "sprites/table/sprite.h"
#include "stdlib/containers/ds_map.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t OrderedThing = 0;

std::vector<std::string> heard;

template <size_t N>
struct Label {
    char text[N];
    constexpr Label(const char (&from)[N]) { std::copy_n(from, N, text); }
};

// A compiled method that notes its label.
template <Label label>
RValue* Note(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    heard.emplace_back(label.text);
    return result;
}

class SequenceFrameOrder : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        wasNewRuntime = NewRuntime;
        GameSpeed.SetFPS(60);
    }

    void TearDown() override
    {
        heard.clear();
        GameSpeed = {};
        ObjectTest::TearDown();
        NewRuntime = wasNewRuntime;
    }

    static RValue Method(CompiledFn function)
    {
        auto* method = new CScriptRef;
        method->compiledFunction = function;
        return ObjectValue(method);
    }

    bool wasNewRuntime = false;
};

}  // namespace

TEST_F(SequenceFrameOrder, OverridesEventsMessagesAndMomentsKeepTheirPlaceInTheFrame)
{
    LoadObjects({Object{.name = "thing",
        .events = {ObjectEvent{3, 1, 1}, ObjectEvent{3, 0, 2}, ObjectEvent{3, 2, 3}, ObjectEvent{7, 76, 4}}}});
    NewRuntime = true;
    Handlers[1] = [](CInstance*, CInstance*) { heard.emplace_back("begin step"); };
    Handlers[2] = [](CInstance*, CInstance*) { heard.emplace_back("step"); };
    Handlers[3] = [](CInstance*, CInstance*) { heard.emplace_back("end step"); };
    Handlers[4] = [](CInstance*, CInstance*) {
        CDS_Map* map = DsMap_FromIndex(EventDataMapId);
        ASSERT_NE(map, nullptr);
        for (DsMapPair* pair = map->FindFirst(); pair != nullptr; pair = map->FindNext(&pair->key))
            if (std::strcmp(RValueStringText(&pair->key), "event_type") == 0) heard.emplace_back(RValueStringText(&pair->value));
    };

    // The room's sequence: a message and a moment at 0.5, and the three step overrides.
    CSequence* sequence = CSequenceManager::CreateSequence();
    sequence->length = 60;
    sequence->loopMode = 1;
    sequence->playbackSpeed = 60;
    TestSequence_AddMessage(sequence, 0.5f, {"played"});
    auto* moment = new CMomentEventKey;
    SetMember(moment, "event", Method(Note<"moment">));
    TestSequence_AddKey(sequence->momentKeyframes, 0.5f, 0, moment);
    SetMember(sequence, "event_step_begin", Method(Note<"step_begin override">));
    SetMember(sequence, "event_step", Method(Note<"step override">));
    SetMember(sequence, "event_step_end", Method(Note<"step_end override">));

    // An instance whose sprite's own sequence has a message at 0.5.
    const int32_t spriteIndex = TestSequence_SpriteWithOwnSequence(2, 60);
    TestSequence_AddMessage(Sprite_GetByIndex(spriteIndex)->sequence, 0.5f, {"animated"});

    CurrentRoom = &room;
    CInstance* thing = Make(OrderedThing);
    thing->spriteIndex = spriteIndex;
    ObjectLists_Rebuild();
    RoomLayer* layer = LayerCreate(&room, 0, "Cutscene");
    auto* element = static_cast<LayerSequenceElement*>(LayerNewSequenceElement());
    element->sequence = sequence->index;
    LayerAddElement(&room, layer, element, true);
    heard.clear();

    UpdateStep();
    EXPECT_EQ(heard, (std::vector<std::string>{"step_begin override", "begin step", "sequence event", "moment",
                         "step override", "step", "sprite event", "step_end override", "end step"}));
    LayerElementRemove(&room, element->id, false, false);
}
