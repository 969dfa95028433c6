// The script properties of a running sequence instance: its sequence, play head, direction,
// speed and volume, its state, the evaluation nodes of its top-level tracks, the element showing
// it and the maps of the event being delivered. A misused write prints a console line and leaves
// the instance as it was.
#include "core/consoles/console.h"
#include "core/values/value_conversion.h"
#include "sequences/model/eval_node.h"
#include "sequences/model/script_classes.h"
#include "sequences/playback/sequence_events.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/playback/sequence_world.h"
#include "sequences/properties/property_support.h"

#include <iterator>
#include <vector>

namespace {

CSequenceInstance* InstanceOf(KWObjectBase* self) { return static_cast<CSequenceInstance*>(self); }

// Answers a value of the bool kind, where Property_AnswerReal would give a script a plain number.
RValue* AnswerBool(RValue* result, bool truth)
{
    *result = RValue{.real = truth ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool};
    return result;
}

RValue* GetSequence(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    const int32_t index = InstanceOf(self)->sequenceIndex;
    // While the stored index still finds a sequence, the script gets the object; otherwise it gets
    // the bare number, so an index of 12 with no sequence behind it reads as 12.
    if (CSequence* sequence = CSequenceManager::GetSequence(index)) return Property_AnswerObject(result, sequence);
    return Property_AnswerReal(result, index);
}

RValue* SetSequence(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    const RValue* value = args[0];
    int32_t index = -1;
    // Objects are sorted out first: a null one and one of another kind each print their own line
    // and end the write. Values that are not objects are converted to an index. Both paths then
    // meet at the same table lookup, so an object's index is checked just like a number.
    if (RValueKind(value) == ValueKind_Object) {
        if (value->object == nullptr) {
            DebugConsolePrintf("sequence property - invalid sequence specified\n");
            return result;
        }
        if (value->object->objectKind != ObjectKind_Sequence) {
            DebugConsolePrintf("sequence property - specified object is not a sequence\n");
            return result;
        }
        index = static_cast<CSequence*>(value->object)->index;
    } else {
        index = Property_Int32(value);
    }
    // A sequence made outside the table has no id the instance could keep.
    if (CSequenceManager::GetSequence(index) == nullptr) {
        DebugConsolePrintf("sequence property - specified sequence does not exist\n");
        return result;
    }
    // Only the index is replaced. The play head, direction, speed and volume keep their values
    // across the switch.
    InstanceOf(self)->sequenceIndex = index;
    return result;
}

template <float CSequenceInstance::*Field>
RValue* GetFloat(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    // One body per field type: the table names the member, and the float is answered as a real.
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerReal(result, InstanceOf(self)->*Field);
}

template <bool CSequenceInstance::*Field>
RValue* GetBool(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return AnswerBool(result, InstanceOf(self)->*Field);
}

// Kept in the sequence, previous head included, so that the jump crosses no keys; NaN gives 0.
RValue* SetHeadPosition(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    CSequenceInstance* instance = InstanceOf(self);
    float head = Property_Float(args[0]);
    // Written as a negated test because every comparison with NaN is false, so NaN takes this
    // branch together with negative numbers; `head <= 0` would let it through.
    if (!(head > 0)) head = 0;
    const CSequence* sequence = CSequenceManager::GetSequence(instance->sequenceIndex);
    // In a sequence of length 60 a head of 75 becomes 60, and -5 has already become 0. A length of
    // zero or less gives 0. When the index finds no sequence there is no upper limit.
    if (sequence != nullptr && head > sequence->length) head = sequence->length > 0 ? sequence->length : 0;
    instance->headPosition = instance->previousHeadPosition = head;
    return result;
}

RValue* SetHeadDirection(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    // Only the sign counts: 0.25 gives 1 and -3 gives -1. Zero and NaN match neither test, so the
    // present direction stays.
    const double direction = RValueToReal(args[0]);
    if (direction > 0) InstanceOf(self)->headDirection = 1.0f;
    if (direction < 0) InstanceOf(self)->headDirection = -1.0f;
    return result;
}

RValue* SetSpeedScale(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    // Stored as converted, without the lower limit that the volume has.
    InstanceOf(self)->speedScale = Property_Float(args[0]);
    return result;
}

// Negative values and NaN fall to 0.
RValue* SetVolume(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    const float volume = Property_Float(args[0]);
    // There is no upper limit: 2.5 stays 2.5, while -1 becomes 0.
    InstanceOf(self)->volume = volume > 0 ? volume : 0;
    return result;
}

RValue* GetActiveTracks(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    // The nodes are a linked list and the answer needs their count beforehand, so they are
    // collected first. The walk follows nextSibling from the root only, which leaves nested tracks
    // out; with no root node the count is 0.
    std::vector<TrackEvalNode*> nodes;
    for (TrackEvalNode* node = InstanceOf(self)->rootNode; node != nullptr; node = node->nextSibling)
        nodes.push_back(node);
    return Property_AnswerObjects(result, int32_t(nodes.size()), [&](int32_t i) { return nodes[size_t(i)]; });
}

RValue* GetElementId(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    CSequenceInstance* instance = InstanceOf(self);
    // The element found last time is offered first, which spares a search of the layers while it
    // still shows this instance.
    const int32_t element = SequenceWorld_ElementShowing(instance->elementId, instance->id);
    // A failed search answers -1 but does not overwrite the remembered id, so the next read tries
    // that element again.
    if (element >= 0) instance->elementId = element;
    return Property_AnswerReal(result, element);
}

// `self` is not used: the map belongs to the event under way, so every instance reads the same id.
RValue* GetAsyncLoad(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerReal(result, SequenceWorld_AsyncLoadMap());
}

// Like async_load, this does not depend on the instance. It reads the map of the message being
// delivered, as kept by the sequence events code.
RValue* GetEventData(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerReal(result, Sequence_CurrentMessageMap());
}

// A null third entry means that the property has no setter. A writable property needs a function
// there that follows the same argument order as the others, value first and index second.
const NativeAccessorEntry InstanceAccessors[] = {
    {"sequence", GetSequence, SetSequence},
    {"headPosition", GetFloat<&CSequenceInstance::headPosition>, SetHeadPosition},
    {"headDirection", GetFloat<&CSequenceInstance::headDirection>, SetHeadDirection},
    {"speedScale", GetFloat<&CSequenceInstance::speedScale>, SetSpeedScale},
    {"volume", GetFloat<&CSequenceInstance::volume>, SetVolume},
    {"paused", GetBool<&CSequenceInstance::paused>, nullptr},
    {"finished", GetBool<&CSequenceInstance::finished>, nullptr},
    {"activeTracks", GetActiveTracks, nullptr},
    {"elementID", GetElementId, nullptr},
    {"async_load", GetAsyncLoad, nullptr},
    {"event_data", GetEventData, nullptr},
};

}  // namespace

// Names the class and its prototype for scripts and ties them to the table above, with the row
// count taken from the array itself.
SequenceScriptClass SequenceScriptClass_Instance{"SequenceInstance", "SequenceInstancePrototype", InstanceAccessors,
    int32_t(std::size(InstanceAccessors)), nullptr};
