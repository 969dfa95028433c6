/*
 * Gives scripts their time functions: each builtin reads its arguments, then hands the work to the
 * manager or to the source that an id names. TimeSource_RegisterBuiltins ties the script names to
 * the functions, with the argument count for each. Functions that work on a source itself look it
 * up through Found, which writes the console line for an absent id, so they simply return on null.
 * That lookup covers roots 0 and 1, so among these builtins only call_cancel reaches the ids that
 * call_later hands out.
 */
#include "sequences/time_sources/time_source_builtins.h"

#include "core/arrays/array_results.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "sequences/time_sources/time_source_manager.h"

namespace {

// For builtins with optional arguments, which test argc in their own bodies before they read args.
constexpr int32_t AnyArgumentCount = -1;

void SetReal(RValue& result, double number) { result = RValue_Real(number); }

void SetBool(RValue& result, bool truth) { result = RValue{.real = truth ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool}; }

// The settings of arguments 1 to 6 of time_source_create and time_source_reconfigure, whose count
// the caller has checked to be 4 to 7.
TimeSourceSettings SettingsFrom(int argc, const RValue* args)
{
    // Index 0 is left to the caller: the parent for a create, the source itself for a reconfigure.
    // The callback and arguments are pointers into args, not copies, so the settings must be used
    // before the builtin returns. With argc 5 the arguments are set, while repetitions and expiry
    // type keep the defaults of TimeSourceSettings.
    TimeSourceSettings settings;
    settings.period = ArgReal(args, 1);
    settings.units = ArgInt32(args, 2);
    settings.callback = &args[3];
    if (argc > 4) settings.arguments = &args[4];
    if (argc > 5) settings.repetitions = ArgInt64(args, 5);
    if (argc > 6) settings.expiryType = ArgInt32(args, 6);
    return settings;
}

// The id, period, units and callback make the least, 4; three optional arguments after them make
// the most, 7.
bool SettingsCountOk(int argc) { return argc >= 4 && argc <= 7; }

// The source the id names, or null after the absent-id console line.
TimeSource* Found(const RValue* args)
{
    const int32_t id = ArgInt32(args, 0);
    TimeSource* source = TimeSource_Find(id);
    if (source == nullptr) DebugConsolePrintf("Error: Index %d does not correspond to an existing time source\n", id);
    return source;
}

// A configurable source the id names: getters answer undefined for anything else.
const TimeSource* FoundConfigurable(const RValue* args)
{
    // An absent id has had its console line from Found by now; a root gives null without one.
    const TimeSource* source = Found(args);
    return source != nullptr && !source->IsRoot() ? source : nullptr;
}

void F_TimeSourceCreate(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Set first so that a wrong argument count answers -1 too, the value TimeSource_Create gives
    // when it refuses.
    SetReal(result, -1);
    if (!SettingsCountOk(argc)) return ScriptError("time_source_create: 4-7 arguments are required");
    SetReal(result, TimeSource_Create(ArgInt32(args, 0), SettingsFrom(argc, args)));
}

void F_TimeSourceDestroy(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc < 1 || argc > 2) return ScriptError("time_source_destroy: 1-2 arguments are required");
    // argc is tested before the second argument is read. A call with the id alone takes the plain
    // destroy, which refuses a source that still has children.
    if (argc > 1 && ArgBool(args, 1)) TimeSource_DestroyRecursive(ArgInt32(args, 0));
    else TimeSource_Destroy(ArgInt32(args, 0));
}

// Start, pause and resume reach the stateful root too; root 0 has no state.
template <void (TimeSource::*change)()>
void F_ChangeState(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    TimeSource* source = Found(args);
    if (source == nullptr) return;
    // Id 0 is turned away here; id 2 never gets this far, because Found does not search that root.
    if (!source->HasState()) return DebugConsolePrintf("Error: Cannot change the state of a stateless built-in time source\n");
    (source->*change)();
}

void F_TimeSourceStop(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    TimeSource* source = Found(args);
    if (source == nullptr) return;
    // Stricter than F_ChangeState: the stateful root can be paused but not stopped.
    if (source->IsRoot()) return DebugConsolePrintf("Error: Cannot stop a built-in time source\n");
    source->Stop();
}

void F_TimeSourceReset(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    TimeSource* source = Found(args);
    if (source == nullptr) return;
    if (source->IsRoot()) return DebugConsolePrintf("Error: Cannot reset a built-in time source\n");
    source->Reset();
}

void F_TimeSourceReconfigure(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (!SettingsCountOk(argc)) return ScriptError("time_source_reconfigure: 4-7 arguments are required");
    TimeSource* source = Found(args);
    if (source == nullptr) return;
    if (source->IsRoot()) return DebugConsolePrintf("Error: Cannot reset a built-in time source\n");
    source->Configure(SettingsFrom(argc, args));
}

// One body for the plain getters, with the reading function as the template argument. A reading of
// -1 counts as no value and leaves the result as it came in.
template <double (*read)(const TimeSource&)>
void F_Getter(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const TimeSource* source = FoundConfigurable(args);
    if (source == nullptr) return;
    const double value = read(*source);
    if (value != -1) SetReal(result, value);
}

double Period(const TimeSource& source) { return source.GetPeriod(); }
double RepsCompleted(const TimeSource& source) { return double(source.repsCompleted); }
double RepsRemaining(const TimeSource& source) { return double(source.repsRemaining); }
double Units(const TimeSource& source) { return source.units; }
double TimeRemaining(const TimeSource& source) { return source.GetTimeRemaining(); }
// A root's parent pointer is null, so this relies on F_Getter having turned roots away before it
// calls read.
double Parent(const TimeSource& source) { return source.parent->id; }

void F_TimeSourceGetState(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Found rather than FoundConfigurable, since the stateful root has a state to report as well.
    const TimeSource* source = Found(args);
    if (source != nullptr && source->HasState()) SetReal(result, source->state);
}

void F_TimeSourceGetChildren(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Roots are accepted, so 0 or 1 lists the sources directly below that root; deeper ones are
    // not listed.
    const TimeSource* source = Found(args);
    if (source == nullptr) return;
    CreateArray(&result, 0);
    for (const TimeSource* child : source->children) {
        const RValue id = RValue_Real(child->id);
        ArrayAppend(&result, &id);
    }
}

void F_TimeSourceExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Asks the manager directly instead of Found, because an absent id is an ordinary answer here
    // and should write no error line.
    SetBool(result, TimeSource_Find(ArgInt32(args, 0)) != nullptr);
}

void F_BpmToSeconds(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SetReal(result, TimeSource_BpmToSeconds(ArgReal(args, 0)));
}

void F_CallLater(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    SetReal(result, -1);
    if (argc < 3 || argc > 4) return ScriptError("call_later: 3-4 arguments are required");
    // With 3 arguments the count test fails first, so args[3] is not read and the call runs once.
    const bool loop = argc >= 4 && ArgBool(args, 3);
    SetReal(result, TimeSource_CreateCallLater(ArgReal(args, 0), ArgInt32(args, 1), &args[2], loop));
}

void F_CallCancel(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { TimeSource_Cancel(ArgInt32(args, 0)); }

}  // namespace

void TimeSource_RegisterBuiltins()
{
    Builtin_Register("time_source_create", F_TimeSourceCreate, AnyArgumentCount);
    Builtin_Register("time_source_destroy", F_TimeSourceDestroy, AnyArgumentCount);
    // Functions registered with a count of 1 read args[0] without looking at argc, so a change of
    // count here needs a check in the body.
    Builtin_Register("time_source_start", F_ChangeState<&TimeSource::Start>, 1);
    Builtin_Register("time_source_stop", F_TimeSourceStop, 1);
    Builtin_Register("time_source_pause", F_ChangeState<&TimeSource::Pause>, 1);
    Builtin_Register("time_source_resume", F_ChangeState<&TimeSource::Resume>, 1);
    Builtin_Register("time_source_reset", F_TimeSourceReset, 1);
    Builtin_Register("time_source_reconfigure", F_TimeSourceReconfigure, AnyArgumentCount);
    Builtin_Register("time_source_get_period", F_Getter<Period>, 1);
    Builtin_Register("time_source_get_reps_completed", F_Getter<RepsCompleted>, 1);
    Builtin_Register("time_source_get_reps_remaining", F_Getter<RepsRemaining>, 1);
    Builtin_Register("time_source_get_units", F_Getter<Units>, 1);
    Builtin_Register("time_source_get_time_remaining", F_Getter<TimeRemaining>, 1);
    Builtin_Register("time_source_get_state", F_TimeSourceGetState, 1);
    Builtin_Register("time_source_get_parent", F_Getter<Parent>, 1);
    Builtin_Register("time_source_get_children", F_TimeSourceGetChildren, 1);
    Builtin_Register("time_source_exists", F_TimeSourceExists, 1);
    // Both names share one function because 60 / x is its own inverse: 120 beats per minute give
    // 0.5 seconds, and 0.5 gives 120 again.
    Builtin_Register("time_seconds_to_bpm", F_BpmToSeconds, 1);
    Builtin_Register("time_bpm_to_seconds", F_BpmToSeconds, 1);
    Builtin_Register("call_later", F_CallLater, AnyArgumentCount);
    Builtin_Register("call_cancel", F_CallCancel, 1);
}
