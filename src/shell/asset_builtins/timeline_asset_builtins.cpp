// The timeline builtins: scripts create, delete, clear and query timelines and give their moments
// actions. A moment's action is a function id that the moment runner later calls, so only ids that
// name a function are stored. A missing timeline is silent but for timeline_delete.
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/methods/method_call.h"
#include "core/methods/script_ref.h"
#include "core/text/shared_text.h"
#include "script/code/function_values.h"
#include "script/code/script.h"
#include "script/extensions/extension.h"
#include "script/extensions/extension_binding.h"
#include "sequences/timelines/timeline_names.h"
#include "sequences/timelines/timeline_table.h"
#include "shell/asset_builtins/resource_builtins.h"

namespace {

// Gives null for a missing timeline, so each caller tests the pointer before using it.
CTimeLine* ArgTimeLine(const RValue* args, int32_t i) { return TimeLine_Get(ArgInt32(args, i)); }

// A builtin index, the id of an existing script, or the id of a bound extension function.
bool NamesFunction(int32_t id)
{
    // Ids fall into separate ranges, tried from the lowest up. An id past the last builtin but
    // below the script base fails the first two tests and then gives a negative extension offset,
    // which is refused.
    if (id >= 0 && id < Function_Count()) return true;
    if (id >= FunctionId_ScriptBase && id < FunctionId_ExtensionBase) return Script_IndexValid(id);
    // The subtraction is done in 64 bits so that a far negative id cannot overflow. The offset is
    // checked against both ends, maxId included, before it indexes functionKind.
    const int64_t extension = int64_t(id) - FunctionId_ExtensionBase;
    return extension >= 0 && extension <= ExtensionBinding.maxId &&
           ExtensionBinding.functionKind[size_t(extension)] == ExtensionKind_Native;
}

void F_TimeLineExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(TimeLine_IndexValid(ArgInt32(args, 0)) ? 1 : 0);
}

void F_TimeLineGetName(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetString(&result, TimeLine_GetName(ArgInt32(args, 0)));
}

void F_TimeLineAdd(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(TimeLine_Create()); }

void F_TimeLineDelete(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Set before the attempt, so a failed delete leaves 0 along with the error.
    result = RValue_Real(0);
    if (!TimeLine_Delete(ArgInt32(args, 0))) return ScriptError("Trying to delete non-existing timeline.");
    result = RValue_Real(1);
}

void F_TimeLineMomentClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CTimeLine* timeline = ArgTimeLine(args, 0);
    const int32_t step = ArgInt32(args, 1);
    if (timeline != nullptr) timeline->DeleteMoment(step);
}

void F_TimeLineClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // As with timeline_moment_clear, the result is left untouched, whether or not the timeline was
    // found.
    if (CTimeLine* timeline = ArgTimeLine(args, 0)) timeline->Clear();
}

void F_TimeLineMomentAdd(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // Changes no timeline and reads none of its arguments.
    DebugConsolePrintf("timeline_moment_add :: deprecated function\n");
}

// One moment per step: a second action at a step replaces the first.
void F_TimeLineMomentAddScript(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CTimeLine* timeline = ArgTimeLine(args, 0);
    if (timeline == nullptr) return;
    const int32_t step = ArgInt32(args, 1);
    // The cast is valid only because JS_IsCallable has accepted the value; anything else is read
    // as a numeric id.
    const int32_t id = JS_IsCallable(&args[2]) ? Method_GetFunctionIndex(static_cast<CScriptRef*>(args[2].object))
                                               : ArgInt32(args, 2);
    // Both forms have become one id by now, so a callable is checked just like a number. A refused
    // id leaves the moment already at this step as it was.
    if (!NamesFunction(id)) return ScriptError("timeline_moment_add_script() - %d is not a script or function", id);
    // FindMoment is negative when the step has no moment yet. Giving step 10 an action adds a
    // moment; giving step 10 another changes that moment, and the item count stays the same.
    if (timeline->FindMoment(step) < 0) timeline->AddScriptMoment(step, id);
    else timeline->SetMomentScript(step, id);
}

void F_TimeLineSize(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CTimeLine* timeline = ArgTimeLine(args, 0);
    // The -1 tells a missing timeline from an empty one, whose size is 0.
    result = RValue_Real(timeline != nullptr ? timeline->GetItemCount() : -1);
}

void F_TimeLineMaxMoment(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CTimeLine* timeline = ArgTimeLine(args, 0);
    // Takes the step of the last item, which is the largest only while items are kept in rising
    // step order: with moments at 5, 20 and 60 the count is 3 and item 2 gives 60. For an empty
    // timeline the index passed is -1, so the answer is whatever GetTime returns for it.
    result = RValue_Real(timeline != nullptr ? timeline->GetTime(timeline->GetItemCount() - 1) : -1);
}

// Each count is the number of arguments a script passes, so a function that reads a further
// argument needs its row changed too.
constexpr ResourceBuiltin TimelineRows[] = {
    {"timeline_exists", F_TimeLineExists, 1, false},
    {"timeline_get_name", F_TimeLineGetName, 1, false},
    {"timeline_add", F_TimeLineAdd, 0, false},
    {"timeline_delete", F_TimeLineDelete, 1, false},
    {"timeline_moment_clear", F_TimeLineMomentClear, 2, false},
    {"timeline_clear", F_TimeLineClear, 1, false},
    {"timeline_moment_add", F_TimeLineMomentAdd, 3, false},
    {"timeline_moment_add_script", F_TimeLineMomentAddScript, 3, false},
    {"timeline_size", F_TimeLineSize, 1, false},
    {"timeline_max_moment", F_TimeLineMaxMoment, 1, false},
};

}  // namespace

const ResourceRows TimeLineBuiltins = TimelineRows;
