// The three trees of time sources and the operations the time builtins and the frame use. Root 0
// counts real time and root 1 the ticks' delta time, both for time_source_create; root 2 counts
// real time for call_later alone. The roots are made at first use and live until the process
// ends, with no destructor to run after the collector has stopped; the sources below them carry on
// through room changes and restarts. Main thread only.
#pragma once

#include "sequences/time_sources/time_source.h"

#include <cstdint>

// Deeper sources are refused: every walk over a tree recurses.
constexpr int32_t TimeSourceDepthLimit = 1024;

TimeSource* TimeSource_Root(int32_t id);

// The source under roots 0 and 1 with that id, the roots included; a source marked for
// destruction counts as absent. Null when absent.
TimeSource* TimeSource_Find(int32_t id);

// The new source's id, or -1 with a console line when the parent is absent or the source would lie
// deeper than TimeSourceDepthLimit.
int32_t TimeSource_Create(int32_t parentId, const TimeSourceSettings& settings);
int32_t TimeSource_CreateCallLater(double period, int32_t units, const RValue* callback, bool loop);

// Each writes its console line and changes nothing for an absent id or a refused node.
void TimeSource_Destroy(int32_t id);
void TimeSource_DestroyRecursive(int32_t id);
void TimeSource_Cancel(int32_t id);

// The sources in all three trees.
int32_t TimeSource_Count();
// 60 / x for x above 0, else infinity: beats per minute to seconds per beat, and back.
double TimeSource_BpmToSeconds(double x);

// The frame's real time, added to roots 0 and 2 at the start of every pass of the main loop.
void TimeSources_AdvanceRealTime(int64_t elapsed);
// The tick's pass: real time reaches the sources, root 1 gains the tick's delta, due sources fire.
void TimeSource_Tick(int64_t tickDelta);

// Deletes every source below the roots, clears their pending time and sets the next id back to 3:
// at shutdown, and between tests.
void TimeSource_DeleteAll();
