// Time sources: timers in three trees under built-in roots. A configurable source counts elapsed
// time in microseconds or in ticks and calls its callback each time its period has passed, a
// number of times or for ever; a self-destructing one (call_later) removes itself after its last
// firing. Each node owns its children; a node whose callback is running is never deleted but
// marked, and the firing pass of its parent removes it. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>
#include <vector>

class TSCallback_GCProxy;

enum TimeSourceKind : int32_t {
    TimeSourceKind_Root = 0,            // roots 0 and 2: no state
    TimeSourceKind_StatefulRoot = 1,    // root 1
    TimeSourceKind_Configurable = 2,    // time_source_create
    TimeSourceKind_SelfDestructing = 3, // call_later
};

enum TimeSourceState : int32_t {
    TimeSourceState_Inactive = 0,
    TimeSourceState_Active = 1,
    TimeSourceState_Paused = 2,
    TimeSourceState_Stopped = 3,
};

enum TimeSourceUnits : int32_t { TimeSourceUnits_Seconds = 0, TimeSourceUnits_Frames = 1 };

// What time_source_create and time_source_reconfigure hand over; Configure checks it.
struct TimeSourceSettings {
    double period = 1;
    int32_t units = TimeSourceUnits_Seconds;
    const RValue* callback = nullptr;
    const RValue* arguments = nullptr;  // null when none were given
    int64_t repetitions = 1;
    int32_t expiryType = 1;
};

class TimeSource {
public:
    TimeSource(int32_t id, TimeSourceKind kind, TimeSource* parent);
    ~TimeSource();
    TimeSource(const TimeSource&) = delete;
    TimeSource& operator=(const TimeSource&) = delete;

    bool IsRoot() const { return kind == TimeSourceKind_Root || kind == TimeSourceKind_StatefulRoot; }
    bool HasState() const { return kind != TimeSourceKind_Root; }
    // The node's depth below its root: 0 for a root.
    int32_t Depth() const;

    // Checks the settings (script errors and console warnings) and applies them as clipped; the
    // subtree becomes inactive and the repetitions start again.
    void Configure(const TimeSourceSettings& settings);
    // A new inactive configurable child, or a call_later child that is active at once.
    TimeSource* CreateChild(const TimeSourceSettings& settings, TimeSourceKind childKind);
    // Deletes the child (or, for the node itself, all children) at once.
    void Destroy(TimeSource* child);
    void RemoveChild(TimeSource* child);
    TimeSource* FindChild(int32_t childId) const;

    void Update(int64_t delta);
    void PropagateUpdate();
    void UpdateChildren();
    void Fire();

    TimeSource* FindRunning();
    void MarkForDestruction(bool recursive);

    void SetStateRecursive(int32_t newState);
    void Start();
    void Pause();
    void Resume();
    void Stop();
    void Reset();

    // In seconds for a seconds source, frames for a frames source.
    double GetPeriod() const;
    double GetTimeRemaining() const;

    int32_t id;
    TimeSourceKind kind;
    int32_t state = TimeSourceState_Inactive;
    int64_t pendingDelta = 0;
    std::vector<TimeSource*> children;  // owned
    TimeSource* parent;

    int64_t elapsed = 0;
    int64_t period = 1;
    bool markedForDestruction = false;
    TSCallback_GCProxy* values = nullptr;
    int32_t units = TimeSourceUnits_Seconds;
    int64_t repetitions = 1;
    int64_t repsRemaining = 1;
    int64_t repsCompleted = 0;
    int32_t expiryType = 1;
    bool callbackRunning = false;
};

// The next id a new source takes; the roots hold 0 to 2.
extern int32_t NextTimeSourceId;
