/*
 * Keeps three trees of time sources and finds, makes, destroys and advances what hangs from them.
 * An id is resolved by walking down from a root: TimeSource_Find searches roots 0 and 1,
 * TimeSource_Cancel root 2, so an id from one side is absent to the other. Real time is added to
 * roots 0 and 2 by TimeSources_AdvanceRealTime, and TimeSource_Tick later spreads it and lets due
 * sources fire.
 */
#include "sequences/time_sources/time_source_manager.h"

#include "core/consoles/console.h"

#include <limits>

namespace {

constexpr int32_t RootCount = 3;
constexpr int32_t CallLaterRoot = 2;

TimeSource** Roots()
{
    static TimeSource* roots[RootCount] = {
        new TimeSource(0, TimeSourceKind_Root, nullptr),
        new TimeSource(1, TimeSourceKind_StatefulRoot, nullptr),
        new TimeSource(2, TimeSourceKind_Root, nullptr),
    };
    return roots;
}

TimeSource* FindBelow(TimeSource* node, int32_t id)
{
    // Only the wanted node's own mark matters: children of a marked node can still be found.
    if (node->id == id) return node->markedForDestruction ? nullptr : node;
    for (TimeSource* child : node->children)
        if (TimeSource* found = FindBelow(child, id)) return found;
    return nullptr;
}

int32_t CountBelow(const TimeSource* node)
{
    int32_t count = 1;
    for (const TimeSource* child : node->children) count += CountBelow(child);
    return count;
}

void ReportAbsent(int32_t id) { DebugConsolePrintf("Error: Index %d does not correspond to an existing time source\n", id); }

void ReportCreateFailed() { DebugConsolePrintf("Error: Failed to create the time source\n"); }

void DestroyAlone(TimeSource* source)
{
    // Deleting a source during its own callback would pull the object from under the call, so it
    // is only marked. Callers turn roots away first, since a root has no parent to ask.
    if (source->callbackRunning) source->MarkForDestruction(false);
    else source->parent->Destroy(source);
}

}  // namespace

TimeSource* TimeSource_Root(int32_t id) { return id >= 0 && id < RootCount ? Roots()[id] : nullptr; }

TimeSource* TimeSource_Find(int32_t id)
{
    for (int32_t root = 0; root < CallLaterRoot; ++root)
        if (TimeSource* found = FindBelow(Roots()[root], id)) return found;
    return nullptr;
}

int32_t TimeSource_Create(int32_t parentId, const TimeSourceSettings& settings)
{
    TimeSource* parent = TimeSource_Find(parentId);
    if (parent == nullptr) {
        ReportAbsent(parentId);
        return -1;
    }
    if (parent->Depth() >= TimeSourceDepthLimit) {
        ReportCreateFailed();
        return -1;
    }
    return parent->CreateChild(settings, TimeSourceKind_Configurable)->id;
}

int32_t TimeSource_CreateCallLater(double period, int32_t units, const RValue* callback, bool loop)
{
    // The source goes straight under root 2, so no depth test is needed. A loop passes -1 where a
    // single call passes 1.
    const TimeSourceSettings settings{period, units, callback, nullptr, loop ? -1 : 1, 1};
    return Roots()[CallLaterRoot]->CreateChild(settings, TimeSourceKind_SelfDestructing)->id;
}

void TimeSource_Destroy(int32_t id)
{
    TimeSource* source = TimeSource_Find(id);
    if (source == nullptr) return ReportAbsent(id);
    if (source->IsRoot()) return DebugConsolePrintf("Error: Cannot destroy a built-in time source\n");
    if (!source->children.empty()) {
        return DebugConsolePrintf("Error: Cannot destroy the time source (index %d) until its children have been destroyed\n", id);
    }
    DestroyAlone(source);
}

void TimeSource_DestroyRecursive(int32_t id)
{
    TimeSource* source = TimeSource_Find(id);
    if (source == nullptr) return ReportAbsent(id);
    if (source->FindRunning() != nullptr) return source->MarkForDestruction(true);
    // A root has no parent, so it is asked to destroy itself, the same call TimeSource_DeleteAll
    // uses to empty a tree.
    TimeSource* parent = source->IsRoot() ? source : source->parent;
    parent->Destroy(source);
}

void TimeSource_Cancel(int32_t id)
{
    TimeSource* source = FindBelow(Roots()[CallLaterRoot], id);
    if (source == nullptr) return ReportAbsent(id);
    if (source->IsRoot()) return DebugConsolePrintf("Error: Cannot destroy a built-in time source\n");
    DestroyAlone(source);
}

int32_t TimeSource_Count()
{
    int32_t count = 0;
    for (int32_t root = 0; root < RootCount; ++root) count += CountBelow(Roots()[root]);
    // CountBelow includes the node it starts at, so three bare roots add up to 3 and the answer is
    // 0.
    return count - RootCount;
}

// A NaN fails the comparison and gives infinity too.
double TimeSource_BpmToSeconds(double x) { return x > 0 ? 60 / x : std::numeric_limits<double>::infinity(); }

void TimeSources_AdvanceRealTime(int64_t elapsed)
{
    Roots()[0]->Update(elapsed);
    Roots()[CallLaterRoot]->Update(elapsed);
}

void TimeSource_Tick(int64_t tickDelta)
{
    TimeSource** roots = Roots();
    // All three trees are propagated before UpdateChildren runs on any, so no callback fires from
    // it while another tree still waits for its time.
    roots[0]->PropagateUpdate();
    roots[2]->PropagateUpdate();
    roots[1]->Update(tickDelta);
    roots[1]->PropagateUpdate();
    roots[0]->UpdateChildren();
    roots[2]->UpdateChildren();
    roots[1]->UpdateChildren();
}

void TimeSource_DeleteAll()
{
    for (int32_t root = 0; root < RootCount; ++root) {
        TimeSource* node = Roots()[root];
        node->Destroy(node);
        node->pendingDelta = 0;
        node->state = root == 1 ? TimeSourceState_Active : TimeSourceState_Inactive;
    }
    NextTimeSourceId = RootCount;
}
