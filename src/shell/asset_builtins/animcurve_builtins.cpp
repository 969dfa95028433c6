// The animation-curve builtins: scripts create, destroy and look up curves, find their channels by
// name or position, make channels and points, and evaluate a channel. A curve is named by its
// struct or its id. Curves loaded from the game data are never destroyed by a script.
#include "core/builtins/builtin_arguments.h"
#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"
#include "shell/asset_builtins/builtin_checks.h"
#include "shell/asset_builtins/resource_builtins.h"

#include <cstring>

namespace {

// The null test must come before objectKind is read. A true answer is what allows the casts to
// CAnimCurve below.
bool IsCurveStruct(const RValue& value)
{
    return RValueKind(&value) == ValueKind_Object && value.object != nullptr &&
           value.object->objectKind == ObjectKind_AnimCurve;
}

// A curve struct as it is, or the curve of an id; null for a struct of another kind and an id
// that names no curve.
CAnimCurve* ArgCurve(const RValue* args, int32_t i)
{
    if (IsCurveStruct(args[i])) return static_cast<CAnimCurve*>(args[i].object);
    // Stops a struct of another kind, or a null one, from being read as a number and taken for an
    // id.
    if (RValueKind(&args[i]) == ValueKind_Object) return nullptr;
    return CAnimCurveManager::GetCurve(ArgInt32(args, i));
}

// The position of the first channel of exactly that name; -1 when none.
int32_t ChannelIndexByName(const CAnimCurve* curve, const char* name)
{
    // Empty and nameless channels are passed over but still count as positions: with an empty slot
    // 0 and "y" in slot 1, "y" answers 1. The comparison is case-sensitive, and of two equal names
    // the first wins.
    for (int32_t i = 0; i < curve->channelCount; ++i) {
        const CAnimCurveChannel* channel = curve->channels[i];
        if (channel != nullptr && channel->name != nullptr && std::strcmp(channel->name, name) == 0) return i;
    }
    return -1;
}

void F_AnimCurveGet(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The fallback goes in before any check, so each early return leaves -1 as the answer.
    result = RValue_Real(-1);
    if (argc != 1) return ScriptError("animcurve_get() - requires a curve ID");
    CAnimCurve* curve = ArgCurve(args, 0);
    if (curve == nullptr) return ScriptError("animcurve_get() - specified curve not valid");
    result = ObjectValue(curve);
}

// Finds a channel by name when the second argument is a string, else by position. The two fail
// differently: an unknown name quietly answers -1, while a position out of range or an empty
// position raises a script error.
void F_AnimCurveGetChannel(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 2, "animcurve_get_channel")) return;
    // Tested apart from ArgCurve, which gives null both for a wrong struct and for an unknown id.
    // Here the struct raises an error, so the null check below is left with ids alone and answers
    // -1 without a message.
    if (RValueKind(&args[0]) == ValueKind_Object && !IsCurveStruct(args[0]))
        return ScriptError("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
    const CAnimCurve* curve = ArgCurve(args, 0);
    if (curve == nullptr) return;
    if (RValueKind(&args[1]) == ValueKind_String) {
        const int32_t found = ChannelIndexByName(curve, RValueStringText(&args[1]));
        // No null check is needed, because ChannelIndexByName never returns the position of an
        // empty channel.
        if (found >= 0) result = ObjectValue(curve->channels[found]);
        return;
    }
    const int32_t index = ArgInt32(args, 1);
    // Valid positions run from 0 to channelCount - 1. The range must be settled before the slot is
    // read for the null test that follows.
    if (index < 0 || index >= curve->channelCount)
        return ScriptError("animcurve_get_channel() - specified channel index out of range");
    if (curve->channels[index] == nullptr) return ScriptError("animcurve_get_channel() - specified channel is invalid");
    result = ObjectValue(curve->channels[index]);
}

void F_AnimCurveGetChannelIndex(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 2, "animcurve_get_channel_index")) return;
    const CAnimCurve* curve = ArgCurve(args, 0);
    if (curve == nullptr) return ScriptError("animcurve_get_channel_index() - specified curve not valid");
    // Unlike animcurve_get_channel, a number is not taken as a position here: the position is the
    // answer, not the question.
    if (RValueKind(&args[1]) != ValueKind_String)
        return ScriptError("animcurve_get_channel_index() - channel name should be a string");
    result = RValue_Real(ChannelIndexByName(curve, RValueStringText(&args[1])));
}

void F_AnimCurveChannelEvaluate(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The fallback is 0 rather than the -1 of the lookups.
    result = RValue_Real(0);
    if (argc != 2) return ScriptError("animcurvechannel_evaluate() - wrong number of arguments");
    const RValue& value = args[0];
    // The kind, the null pointer and the object kind are tested in that order, each making the
    // next read possible. The cast to CAnimCurveChannel below rests on all three.
    if (RValueKind(&value) != ValueKind_Object || value.object == nullptr ||
        value.object->objectKind != ObjectKind_AnimCurveChannel)
        return ScriptError("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
    result = RValue_Real(static_cast<CAnimCurveChannel*>(value.object)->Evaluate(ArgFloat(args, 1)));
}

// The number in each row equals the argument count its function asks for, so the two should change
// together.
constexpr ResourceBuiltin QueryRows[] = {
    {"animcurve_get", F_AnimCurveGet, 1, true},
    {"animcurve_get_channel", F_AnimCurveGetChannel, 2, true},
    {"animcurve_get_channel_index", F_AnimCurveGetChannelIndex, 2, true},
    {"animcurve_channel_evaluate", F_AnimCurveChannelEvaluate, 2, true},
};

void F_AnimCurveCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(-1);
    CAnimCurve* curve = CAnimCurveManager::CreateCurve();
    if (curve == nullptr) return ScriptError("animcurve_create() - could not create new curve");
    // The script gets the struct, not an id; the other curve builtins take either.
    result = ObjectValue(curve);
}

void F_AnimCurveDestroy(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountOneOrGoOn(argc, "animcurve_destroy() - requires a curve ID or object")) return;
    CAnimCurve* curve = ArgCurve(args, 0);
    if (curve == nullptr) return ScriptError("animcurve_destroy() - specified curve not valid");
    // Comes after the null check, since it reads the curve. Assets are refused here, before the
    // manager is asked to destroy anything.
    if (curve->isAsset) return ScriptError("animcurve_destroy() - can't delete a curve created in the IDE");
    CAnimCurveManager::DestroyCurve(curve);
}

void F_AnimCurveExists(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (argc != 1) return ScriptError("animcurve_exists() - requires an animcurve ID or struct");
    bool exists = false;
    // A curve struct counts only while the manager contains it, so holding one does not prove that
    // the curve exists. The kind is tested first, which keeps the cast off other structs; those
    // answer 0 instead of raising an error.
    if (RValueKind(&args[0]) == ValueKind_Object)
        exists = IsCurveStruct(args[0]) && CAnimCurveManager::Contains(static_cast<const CAnimCurve*>(args[0].object));
    else exists = CAnimCurveManager::Exists(ArgInt32(args, 0));
    result = RValue_Real(exists ? 1 : 0);
}

void F_AnimCurveChannelNew(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // The channel is joined to no curve here; the script receives the only reference this function
    // makes.
    result = ObjectValue(new CAnimCurveChannel);
}

void F_AnimCurvePointNew(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = ObjectValue(new CCurvePoint); }

// Kept apart from QueryRows: these rows make and destroy things or ask whether a curve exists,
// while those read curves that are already there.
constexpr ResourceBuiltin TableRows[] = {
    {"animcurve_create", F_AnimCurveCreate, 0, true},
    {"animcurve_destroy", F_AnimCurveDestroy, 1, true},
    {"animcurve_exists", F_AnimCurveExists, 1, true},
    {"animcurve_channel_new", F_AnimCurveChannelNew, 0, true},
    {"animcurve_point_new", F_AnimCurvePointNew, 0, true},
};

}  // namespace

// The functions and rows above sit in an unnamed namespace, so these two objects are how they are
// handed to the code that registers them.
const ResourceRows AnimCurveQueryBuiltins = QueryRows;
const ResourceRows AnimCurveTableBuiltins = TableRows;
