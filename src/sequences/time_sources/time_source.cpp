/*
 * Keeps trees of timers running: time is first added to the nodes and then a separate pass fires
 * those that are due. A root gathers deltas in pendingDelta until PropagateUpdate hands the sum to
 * its children, whose Update advances elapsed. UpdateChildren must come after that, since it
 * judges elapsed against period, calls Fire and removes nodes marked for destruction. Configure
 * fills the period, repetitions and callback that Fire relies on, so a node needs it before it can
 * fire. Start, Pause, Resume, Stop and Reset only change states and counters, which the next pass
 * then reads.
 */
#include "sequences/time_sources/time_source.h"

#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/methods/compiled_frame.h"
#include "core/objects/global_object.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "sequences/time_sources/time_source_values.h"
#include "stdlib/calls/script_callback.h"
#include "stdlib/types/method_targets.h"

#include <algorithm>
#include <memory>
#include <cmath>

int32_t NextTimeSourceId = 3;

namespace {

// Numbers from here on are looked up as scripts; smaller ones can only be indexes of builtin
// functions.
constexpr int32_t FirstScriptId = 100000;
// Comes to exactly 1 when turned into microseconds, so a clipped period is at least 1 and Fire can
// take a remainder by it.
constexpr double LeastSeconds = 1e-6;
constexpr double MicrosecondsPerSecond = 1e6;
// The largest double below 2^63: a longer period is as good as for ever.
constexpr double LongestPeriod = 9.223372036854775e18;
constexpr int64_t LongestPeriodInt = 9223372036854774784;

bool IsNumber(const RValue* value)
{
    const uint32_t kind = RValueKind(value);
    return kind == ValueKind_Number || kind == ValueKind_Int32 || kind == ValueKind_Int64 || kind == ValueKind_Bool;
}

// A method, a builtin's index, or the function id of an existing script.
bool IsCallable(const RValue* callback)
{
    if (callback == nullptr) return false;
    if (RValueKind(callback) == ValueKind_Object) return callback->object != nullptr && callback->object->IsMethod();
    if (!IsNumber(callback)) return false;
    const int32_t id = RValueToInt32(callback);
    if (id >= 0 && id < Function_Count()) return true;
    return id >= FirstScriptId && MethodTarget_ScriptName(id) != nullptr;
}

// A null element pointer is accepted only with length 0, so pointer and length can be passed on
// together without a further check.
bool IsArgumentArray(const RValue* arguments)
{
    if (RValueKind(arguments) != ValueKind_Array || arguments->array == nullptr) return false;
    return arguments->array->elements != nullptr || arguments->array->length == 0;
}

// A NaN period is too low: it passes no comparison, and its conversion to an integer is undefined.
void CheckPeriod(double period, int32_t units)
{
    // The checks only print warnings; ClippedPeriod repeats the same comparisons to change the
    // value, so the two must be kept in step.
    if (units == TimeSourceUnits_Seconds) {
        if (!(period >= LeastSeconds))
            DebugConsolePrintf("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    } else if (units == TimeSourceUnits_Frames) {
        if (!(period >= 1))
            DebugConsolePrintf("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
        else if (period != std::trunc(period))
            DebugConsolePrintf("Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
    } else {
        DebugConsolePrintf("Error: Time source units were invalid and so the period could not be validated.\n");
        ScriptError("Illegal time source unit type: %d", units);
    }
}

int64_t ClippedPeriod(double period, int32_t units)
{
    const double clipped = units == TimeSourceUnits_Seconds
                               ? (period >= LeastSeconds ? period : LeastSeconds) * MicrosecondsPerSecond
                               : (period >= 1 ? period : 1);
    // Clamped before the cast, because converting a double beyond the range of int64_t is
    // undefined; an infinite period ends as LongestPeriodInt.
    return clipped > LongestPeriod ? LongestPeriodInt : int64_t(clipped);
}

const RefDynamicArrayOfRValue* ArrayOf(const RValue* arguments)
{
    return arguments != nullptr && IsArgumentArray(arguments) ? arguments->array : nullptr;
}

// A callback that throws ends the game through the uncaught-exception report, as an event would.
void Call(TSCallback_GCProxy* call)
{
    // The pointers lead into call->arguments, so the caller must hold its reference to call until
    // this returns, as Fire does.
    std::vector<RValue*> argv;
    for (RValue& argument : call->arguments) argv.push_back(&argument);
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    // Taken before the try, so that the handler can bring the script state back to this point
    // before it reports the exception.
    const ScriptStateAtTry state;
    try {
        ScriptCallback_Call(GlobalObject, GlobalObject, &result, int32_t(argv.size()), &call->callback, argv.data());
    } catch (KWVSLException& exception) {
        state.Restore();
        HandleUncaughtException(&exception.value);
    }
    // The callback's return value is not used, but it may own a string or an array and has to be
    // released.
    RValueFree(&result);
}

}  // namespace

TimeSource::TimeSource(int32_t sourceId, TimeSourceKind sourceKind, TimeSource* owner)
    : id(sourceId), kind(sourceKind), parent(owner)
{
    if (kind == TimeSourceKind_StatefulRoot) state = TimeSourceState_Active;
}

// Deletes the whole subtree, but does not take the node out of its parent's list; RemoveChild and
// Destroy do that before they delete.
TimeSource::~TimeSource()
{
    parent = nullptr;
    if (values != nullptr) values->Release();
    for (TimeSource* child : children) delete child;
}

// Counts the steps up to the root, so a direct child of a root has depth 1. A node that is no root
// must have a parent.
int32_t TimeSource::Depth() const
{
    int32_t depth = 0;
    for (const TimeSource* node = this; !node->IsRoot(); node = node->parent) ++depth;
    return depth;
}

// All checks stand before the first assignment, so a refused setting raises its error while the
// source still has its old values. A period that is merely too low is no error: it is clipped and
// the source goes on.
void TimeSource::Configure(const TimeSourceSettings& settings)
{
    if (settings.units != TimeSourceUnits_Seconds && settings.units != TimeSourceUnits_Frames)
        ScriptError("Illegal time source unit type: %d", settings.units);
    CheckPeriod(settings.period, settings.units);
    if (!IsCallable(settings.callback)) ScriptError("Time source callback must be a method or function");
    if (settings.arguments != nullptr && !IsArgumentArray(settings.arguments))
        ScriptError("Time source callback arguments must be an array");
    // Accepts -1 for endless repetition or a positive count; 0 would mean a source that is
    // finished before it starts.
    if (settings.repetitions == 0 || settings.repetitions < -1)
        ScriptError("Illegal time source repetition value: %lld", static_cast<long long>(settings.repetitions));
    if (settings.expiryType != 0 && settings.expiryType != 1)
        ScriptError("Illegal time source expiry type: %d", settings.expiryType);
    period = ClippedPeriod(settings.period, settings.units);
    units = settings.units;
    repetitions = settings.repetitions;
    expiryType = settings.expiryType;
    if (values != nullptr) values->Release();
    const RefDynamicArrayOfRValue* arguments = ArrayOf(settings.arguments);
    const RValue undefined{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    values = new TSCallback_GCProxy(settings.callback != nullptr ? settings.callback : &undefined,
                                  arguments != nullptr ? arguments->elements : nullptr,
                                  arguments != nullptr ? arguments->length : 0);
    SetStateRecursive(TimeSourceState_Inactive);
    elapsed = 0;
    repsRemaining = repetitions;
    repsCompleted = 0;
}

TimeSource* TimeSource::CreateChild(const TimeSourceSettings& settings, TimeSourceKind childKind)
{
    // Owned here until it joins the children: a setting Configure refuses raises its error.
    std::unique_ptr<TimeSource> child(new TimeSource(NextTimeSourceId++, childKind, this));
    child->Configure(settings);
    // Set after Configure, which leaves the source inactive.
    if (childKind == TimeSourceKind_SelfDestructing) child->state = TimeSourceState_Active;
    children.push_back(child.get());
    return child.release();
}

void TimeSource::Destroy(TimeSource* child)
{
    if (child != this) return RemoveChild(child);
    std::vector<TimeSource*> doomed;
    // Empties the list before the first delete, so children never holds a pointer to a deleted
    // node.
    doomed.swap(children);
    for (TimeSource* node : doomed) delete node;
}

void TimeSource::RemoveChild(TimeSource* child)
{
    // Searches direct children by address and reads nothing through the pointer until it is found,
    // so a node from elsewhere in the tree is simply ignored.
    auto found = std::find(children.begin(), children.end(), child);
    if (found == children.end()) return;
    children.erase(found);
    delete child;
}

TimeSource* TimeSource::FindChild(int32_t childId) const
{
    for (TimeSource* child : children)
        if (child->id == childId) return child;
    return nullptr;
}

// A root only adds up: deltas of 16000 and 17000 reach its children later as one of 33000. Other
// nodes keep the latest delta for IsDue. A frames source counts 1 for each call, whatever the
// delta. Children are updated even when this node is not active, since each goes by its own state.
void TimeSource::Update(int64_t delta)
{
    if (IsRoot()) {
        pendingDelta += delta;
        return;
    }
    pendingDelta = delta;
    if (state == TimeSourceState_Active) elapsed += units == TimeSourceUnits_Seconds ? delta : 1;
    for (TimeSource* child : children) child->Update(delta);
}

void TimeSource::PropagateUpdate()
{
    for (TimeSource* child : children) child->Update(pendingDelta);
    // Cleared so that the next call does not hand out the same time again.
    pendingDelta = 0;
}

namespace {

// With expiry type 0 a seconds source fires a frame early when the end of its period lies nearer
// to now than to the next frame, judged by the delta of its latest update.
bool IsDue(const TimeSource& source)
{
    if (source.elapsed >= source.period) return true;
    if (source.expiryType != 0 || source.units != TimeSourceUnits_Seconds) return false;
    const int64_t remaining = source.period - source.elapsed;
    const int64_t delta = source.pendingDelta;
    // Example with a delta of 16000: with 7000 left, 7000 is less than 9000 and the source fires
    // now; with 10000 left, 10000 is not less than 6000 and it waits. An exact half waits too.
    return remaining <= delta && remaining < delta - remaining;
}

}  // namespace

// Callbacks may create, destroy or reconfigure sources meanwhile: the pass walks the ids the
// children had when it began and looks each up again, so a child deleted and its address reused
// by a new source is never taken for the old one.
void TimeSource::UpdateChildren()
{
    std::vector<int32_t> ids;
    ids.reserve(children.size());
    for (const TimeSource* child : children) ids.push_back(child->id);
    for (int32_t childId : ids) {
        TimeSource* child = FindChild(childId);
        if (child == nullptr) continue;
        // A node marked since the last pass goes before it can fire again, and its subtree goes
        // with it.
        if (child->markedForDestruction) {
            RemoveChild(child);
            continue;
        }
        if (child->state == TimeSourceState_Active && IsDue(*child)) child->Fire();
        child->UpdateChildren();
        // Asked again because Fire marks a self-destructing source on its last repetition, and its
        // callback may have marked it too. By now the callback has returned.
        if (child->markedForDestruction) RemoveChild(child);
    }
}

// The call gets copies of the callback and the arguments of its own: a callback that reconfigures
// its source releases the source's values while the callee still reads its arguments.
void TimeSource::Fire()
{
    ++repsCompleted;
    // An endless source holds -1, which is neither lowered nor ever equal to 0, so it keeps
    // repeating.
    if (repsRemaining > 0) --repsRemaining;
    if (repsRemaining != 0) {
        // Carries the error into the next period. Fired early at 93000 of 100000, elapsed becomes
        // -7000; late at 230000, it becomes 30000. The late case fires once, and the further
        // period that passed is not made up for.
        elapsed = elapsed < period ? elapsed - period : elapsed % period;
    } else {
        // Leaves no time remaining, so GetTimeRemaining answers 0 for a finished source.
        elapsed = period;
        if (kind == TimeSourceKind_SelfDestructing) markedForDestruction = true;
        else state = TimeSourceState_Stopped;
    }
    auto* call = new TSCallback_GCProxy(&values->callback, values->arguments.data(), int32_t(values->arguments.size()));
    // Counters and state are settled before this point, so what the callback does to its own
    // source, such as a restart, is not overwritten afterwards. The flag lets FindRunning find the
    // source during the call.
    callbackRunning = true;
    Call(call);
    callbackRunning = false;
    call->Release();
}

// Looks at the node before its children, so when callbacks run at several levels of one branch the
// outermost is found; null when none runs.
TimeSource* TimeSource::FindRunning()
{
    if (!IsRoot() && callbackRunning) return this;
    for (TimeSource* child : children)
        if (TimeSource* running = child->FindRunning()) return running;
    return nullptr;
}

// Deletes nothing itself: UpdateChildren removes marked nodes in its pass. A root is never marked,
// but with recursive set its descendants are.
void TimeSource::MarkForDestruction(bool recursive)
{
    if (!IsRoot()) markedForDestruction = true;
    if (!recursive) return;
    for (TimeSource* child : children) child->MarkForDestruction(true);
}

void TimeSource::SetStateRecursive(int32_t newState)
{
    if (HasState()) state = newState;
    for (TimeSource* child : children) child->SetStateRecursive(newState);
}

// A source that used up its repetitions begins anew with the full count; one paused midway keeps
// its elapsed time and goes on from there. Descendants only become active and keep their own
// counters.
void TimeSource::Start()
{
    if (!IsRoot() && repsRemaining == 0) {
        repsRemaining = repetitions;
        elapsed = 0;
    }
    state = TimeSourceState_Active;
    for (TimeSource* child : children) child->SetStateRecursive(TimeSourceState_Active);
}

// Only an active source becomes paused, so a later Resume cannot wake one that was stopped or
// never started.
void TimeSource::Pause()
{
    if (state == TimeSourceState_Active) state = TimeSourceState_Paused;
    for (TimeSource* child : children) child->Pause();
}

void TimeSource::Resume()
{
    if (state == TimeSourceState_Paused) state = TimeSourceState_Active;
    for (TimeSource* child : children) child->Resume();
}

// A source with no repetitions left keeps elapsed at the period and so still reports no time
// remaining; an inactive one stays inactive. The children are stopped in either case.
void TimeSource::Stop()
{
    if (state != TimeSourceState_Inactive && repsRemaining != 0) {
        state = TimeSourceState_Stopped;
        elapsed = 0;
    }
    for (TimeSource* child : children) child->Stop();
}

// The whole subtree becomes inactive, but only this node's counters start over.
void TimeSource::Reset()
{
    SetStateRecursive(TimeSourceState_Inactive);
    repsRemaining = repetitions;
    elapsed = 0;
    repsCompleted = 0;
}

double TimeSource::GetPeriod() const
{
    return units == TimeSourceUnits_Seconds ? double(period) / MicrosecondsPerSecond : double(period);
}

// After an early firing elapsed is negative, so this can exceed the period: 100000 less -7000
// gives 0.107 seconds.
double TimeSource::GetTimeRemaining() const
{
    const int64_t remaining = period - elapsed;
    if (remaining < 1) return 0;
    return units == TimeSourceUnits_Seconds ? double(remaining) / MicrosecondsPerSecond : double(remaining);
}
