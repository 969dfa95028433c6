// The builtins of sequence elements: a sequence asset placed on a layer and, while its room runs,
// the sequence instance that plays it. The element's placement works in any room; playback only
// while the instance exists. Main thread only.
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "rooms/layer_builtins/layer_arguments.h"
#include "rooms/layer_builtins/layer_builtins.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/playback/sequence_value.h"

#include <algorithm>
#include <vector>

namespace {

// Marks collected in the element's flags by the setters below. Each has a bit of its own, so
// several changes add up: setting x and then the angle leaves 0x4000 | 0x100 = 0x4100.
constexpr int32_t SequenceFlag_PositionSet = 0x4000;
constexpr int32_t SequenceFlag_ScaleSet = 0x8000;
constexpr int32_t SequenceFlag_AngleSet = 0x100;
constexpr int32_t SequenceFlag_HeadPositionSet = 0x4000000;
constexpr int32_t SequenceEvent_Destroy = 1;

// Elements whose destroy is under way: a destroy event that destroys its own element again
// finds it here and does nothing.
std::vector<int32_t> destroying;

// Null covers three cases alike: no target room, no element with the id, or an element of another
// kind.
LayerSequenceElement* SequenceElementFromArg(const RValue* args)
{
    return ElementFromArg<LayerSequenceElement>(LayerGetTargetRoom(), args, 0, LayerElement_Sequence);
}

// The instance is looked up by its id on every call and not kept, so callers must expect null even
// for a valid element and then leave their preset result.
CSequenceInstance* InstanceFromArg(const RValue* args)
{
    const LayerSequenceElement* element = SequenceElementFromArg(args);
    return element != nullptr ? CSequenceManager::GetInstance(element->sequenceInstanceId) : nullptr;
}

// Callers assign this straight over their preset -1. That preset is a plain number, so nothing has
// to be released first.
RValue ObjectValue(KWObjectBase* object) { return RValue{.object = object, .flags = 0, .kind = ValueKind_Object}; }

// A placement setter: stores the field, marks what the sequence update applies, and warns when
// the id names no sequence element.
template <float LayerSequenceElement::*Field, int32_t Flag>
void F_SetPlacement(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    LayerSequenceElement* element = SequenceElementFromArg(args);
    if (element == nullptr) {
        DebugConsolePrintf("%s() - invalid sequence element specified", BuiltinName());
        return;
    }
    // The value goes into the element itself, so this works without a playing instance.
    element->*Field = ArgFloat(args, 1);
    // Added with OR so that marks left by other setters survive.
    element->flags |= Flag;
}

// Reads the element and not the instance, so a placement can be queried in a room that is not
// running.
template <float LayerSequenceElement::*Field>
void F_GetPlacement(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    if (const LayerSequenceElement* element = SequenceElementFromArg(args)) BuiltinResult_Real(result, element->*Field);
}

// T comes first because the type of Field depends on it. Preset is the answer when there is no
// instance: 1 for the head direction, -1 for the rest. A flag such as paused therefore has three
// answers: 1, 0, or -1 for nothing playing.
template <typename T, T CSequenceInstance::*Field, int Preset>
void F_GetPlayback(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, Preset);
    if (!ArgCountIs(argc, 1)) return;
    if (const CSequenceInstance* instance = InstanceFromArg(args)) BuiltinResult_Field(result, instance->*Field);
}

void F_LayerSequenceDestroy(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    const int32_t id = ArgInt32(args, 0);
    if (std::find(destroying.begin(), destroying.end(), id) != destroying.end()) return;
    // The id is entered before the event runs, because the event's own code may call this builtin
    // again. If the event of 7 destroys 9 and then 7, the list grows to 7, 9, shrinks back to 7,
    // and the inner call for 7 returns at once.
    destroying.push_back(id);
    // The event is performed while the element and its instance still exist, so its code can still
    // query them. Without an instance the element is removed with no event.
    if (CSequenceInstance* instance = InstanceFromArg(args))
        CSequenceManager::PerformInstanceEvent(instance, SequenceEvent_Destroy, 0);
    // Removal goes by id and not by a pointer taken earlier, since the event may have changed the
    // room's elements.
    LayerElementRemove(LayerGetTargetRoom(), id, true, false);
    // The check above keeps an id from being entered twice, so this search finds the entry made by
    // this call.
    destroying.erase(std::find(destroying.begin(), destroying.end(), id));
}

void F_LayerSequencePause(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    if (CSequenceInstance* instance = InstanceFromArg(args)) instance->Pause();
}

// Playing a finished instance rewinds it to the end it starts from in its direction.
void F_LayerSequencePlay(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    CSequenceInstance* instance = InstanceFromArg(args);
    if (instance == nullptr) return;
    instance->Resume();
    // A paused instance that has not finished simply continues from where its head stands.
    if (!instance->finished) return;
    const CSequence* sequence = CSequenceManager::GetSequence(instance->sequenceIndex);
    // Forward play starts again at 0, backward play at the last position: a sequence of length 60
    // restarts at 59. Both head fields get the same value, so no stretch from the old position to
    // the new one is left between them.
    if (instance->headDirection >= 0)
        instance->headPosition = instance->previousHeadPosition = 0;
    else if (sequence != nullptr)
        instance->headPosition = instance->previousHeadPosition = sequence->length - 1;
    // Cleared in every case, even when backward play found no sequence asset and the head stayed
    // where it was.
    instance->finished = false;
}

void F_LayerSequenceGetSequence(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    const CSequenceInstance* instance = InstanceFromArg(args);
    CSequence* sequence = instance != nullptr ? CSequenceManager::GetSequence(instance->sequenceIndex) : nullptr;
    // The result is the sequence asset as an object, not its index. It stays -1 when there is no
    // instance or its asset cannot be found.
    if (sequence != nullptr) result = ObjectValue(sequence);
}

void F_LayerSequenceGetInstance(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    if (CSequenceInstance* instance = InstanceFromArg(args)) result = ObjectValue(instance);
}

void F_LayerSequenceGetLength(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    const CSequenceInstance* instance = InstanceFromArg(args);
    // The length belongs to the asset, but it is reached through the instance, so an element that
    // is not playing gives -1.
    const CSequence* sequence = instance != nullptr ? CSequenceManager::GetSequence(instance->sequenceIndex) : nullptr;
    if (sequence != nullptr) BuiltinResult_Real(result, sequence->length);
}

void F_SequenceInstanceExists(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Bool(result, false);
    if (!ArgCountIs(argc, 1)) return;
    const int32_t sequence = ArgInt32(args, 0);
    CRoom* room = LayerGetTargetRoom();
    if (room == nullptr) return;
    // The argument is a sequence asset and not an element, so the room's sequence elements are
    // searched for one that uses it. The test reads the element's own field and needs no playing
    // instance; ids that no longer lead to a sequence element are skipped.
    for (int32_t id : room->sequenceElements) {
        const LayerElement* element = LayerElementFindById(room, id, nullptr);
        if (element != nullptr && element->kind == LayerElement_Sequence &&
            static_cast<const LayerSequenceElement*>(element)->sequence == sequence)
            return BuiltinResult_Bool(result, true);
    }
}

void F_LayerSequenceExists(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, 0);
    if (!ArgCountIs(argc, 2)) return;
    // Argument 0 names the layer and argument 1 the element, the order the shared check expects.
    if (LayerHoldsElementOfKind(args, LayerElement_Sequence)) BuiltinResult_Real(result, 1);
}

void F_LayerSequenceHeadpos(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    LayerSequenceElement* element = SequenceElementFromArg(args);
    CSequenceInstance* instance = element != nullptr ? CSequenceManager::GetInstance(element->sequenceInstanceId) : nullptr;
    if (instance == nullptr) return;
    float position = ArgFloat(args, 1);
    // Written as a negated test so that NaN, which fails every comparison, becomes 0 just as -5
    // does.
    if (!(position > 0)) position = 0;
    // The upper end is the length itself: with length 60, a request for 75 becomes 60. Without the
    // asset only the lower end is kept.
    if (const CSequence* sequence = CSequenceManager::GetSequence(instance->sequenceIndex))
        position = std::min(position, sequence->length);
    // Both fields must already match. If only the previous position differs, the head is still
    // set, which brings the two together and marks the change.
    if (position == instance->headPosition && position == instance->previousHeadPosition) return;
    instance->headPosition = instance->previousHeadPosition = position;
    element->flags |= SequenceFlag_HeadPositionSet;
}

void F_LayerSequenceHeaddir(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    CSequenceInstance* instance = InstanceFromArg(args);
    if (instance == nullptr) return;
    const float direction = ArgFloat(args, 1);
    // Only the sign counts: 0.25 gives 1 and -3 gives -1, while 0 leaves the direction as it was.
    // How fast the head moves is kept separately in the speed scale.
    if (direction > 0) instance->headDirection = 1;
    if (direction < 0) instance->headDirection = -1;
}

void F_LayerSequenceSpeedscale(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    if (CSequenceInstance* instance = InstanceFromArg(args)) instance->speedScale = ArgFloat(args, 1);
}

void F_LayerSequenceCreate(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 4)) return;
    CRoom* room = LayerGetTargetRoom();
    RoomLayer* layer = LayerFromArg(room, args, 0);
    if (layer == nullptr) {
        ScriptError("layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    const CSequence* sequence = SequenceFromValue(args, 3);
    if (sequence == nullptr) {
        ScriptError("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    // Every argument is read before the element is taken: a read's script error leaves no element
    // out of its pool.
    const float x = float(ArgReal(args, 1)), y = float(ArgReal(args, 2));
    auto* element = static_cast<LayerSequenceElement*>(LayerPool_TakeElement(LayerElement_Sequence));
    // The fields are filled in before the element is added, because adding it to a running room
    // starts it at once, and starting needs the sequence and the position.
    element->x = x;
    element->y = y;
    element->sequence = sequence->index;
    // On success the result is the new element's id, the number that the other builtins here take
    // as their first argument.
    BuiltinResult_Real(result, LayerAddScriptElement(room, layer, element));
}

}  // namespace

void SequenceElementBuiltins_Register()
{
    using E = LayerSequenceElement;
    using I = CSequenceInstance;
    Builtin_Register("layer_sequence_destroy", F_LayerSequenceDestroy, 1);
    Builtin_Register("layer_sequence_pause", F_LayerSequencePause, 1);
    Builtin_Register("layer_sequence_play", F_LayerSequencePlay, 1);
    Builtin_Register("layer_sequence_get_x", F_GetPlacement<&E::x>, 1);
    Builtin_Register("layer_sequence_get_y", F_GetPlacement<&E::y>, 1);
    Builtin_Register("layer_sequence_get_angle", F_GetPlacement<&E::angle>, 1);
    Builtin_Register("layer_sequence_get_xscale", F_GetPlacement<&E::xscale>, 1);
    Builtin_Register("layer_sequence_get_yscale", F_GetPlacement<&E::yscale>, 1);
    Builtin_Register("layer_sequence_get_headpos", F_GetPlayback<float, &I::headPosition, -1>, 1);
    // The only playback getter with a preset of 1: without an instance the direction reads as
    // forward.
    Builtin_Register("layer_sequence_get_headdir", F_GetPlayback<float, &I::headDirection, 1>, 1);
    Builtin_Register("layer_sequence_get_sequence", F_LayerSequenceGetSequence, 1);
    Builtin_Register("layer_sequence_get_instance", F_LayerSequenceGetInstance, 1);
    Builtin_Register("layer_sequence_is_paused", F_GetPlayback<bool, &I::paused, -1>, 1);
    Builtin_Register("layer_sequence_is_finished", F_GetPlayback<bool, &I::finished, -1>, 1);
    Builtin_Register("layer_sequence_get_speedscale", F_GetPlayback<float, &I::speedScale, -1>, 1);
    Builtin_Register("layer_sequence_get_length", F_LayerSequenceGetLength, 1);
    Builtin_Register("layer_sequence_exists", F_LayerSequenceExists, 2);
    // x and y share one flag, and so do the two scales, so setting either one marks the pair as
    // changed.
    Builtin_Register("layer_sequence_x", F_SetPlacement<&E::x, SequenceFlag_PositionSet>, 2);
    Builtin_Register("layer_sequence_y", F_SetPlacement<&E::y, SequenceFlag_PositionSet>, 2);
    Builtin_Register("layer_sequence_angle", F_SetPlacement<&E::angle, SequenceFlag_AngleSet>, 2);
    Builtin_Register("layer_sequence_xscale", F_SetPlacement<&E::xscale, SequenceFlag_ScaleSet>, 2);
    Builtin_Register("layer_sequence_yscale", F_SetPlacement<&E::yscale, SequenceFlag_ScaleSet>, 2);
    Builtin_Register("layer_sequence_headpos", F_LayerSequenceHeadpos, 2);
    Builtin_Register("layer_sequence_headdir", F_LayerSequenceHeaddir, 2);
    Builtin_Register("layer_sequence_speedscale", F_LayerSequenceSpeedscale, 2);
    Builtin_Register("layer_sequence_create", F_LayerSequenceCreate, 4);
    Builtin_Register("sequence_instance_exists", F_SequenceInstanceExists, 1);
}
