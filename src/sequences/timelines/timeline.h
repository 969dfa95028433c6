// A timeline: moments, each a time step with the action that runs when an instance's timeline
// position passes it. Times are kept in the order they were stored or added; the operations
// below keep them non-decreasing, and the two lookups rely on that (a file that breaks it runs
// its moments in a strange order, but no lookup leaves the moments). Main thread only.
#pragma once

#include "core/data_image/data_image_reader.h"

#include <cstdint>
#include <vector>

// A moment's action word: 0 when the moment has no action; with bit 0 set, a function id (a
// builtin index, or 100000 plus a script's number) shifted left by one; otherwise one more than
// an event code index, shifted left by one, so that 0 stays free. Nothing in a word is owned.
constexpr int64_t TimeLineCode_Script(int32_t functionId) { return int64_t(functionId) << 1 | 1; }
constexpr int64_t TimeLineCode_Event(int32_t codeIndex) { return (int64_t(codeIndex) + 1) << 1; }

struct CTimeLineMoment {
    int32_t time = 0;
    int64_t code = 0;
};

class CTimeLine {
public:
    // Reads the record {name; moment count; {time; event record offset} per moment}; an offset of
    // 0, or an event record without actions, gives a moment without action.
    void Load(const DataImageReader& reader, uint32_t record);
    void Clear() { moments.clear(); }

    int32_t GetItemCount() const { return int32_t(moments.size()); }
    // The moment's action word; 0 for a moment outside the timeline.
    int64_t GetEvent(int32_t moment) const;
    // The moment's time step; 0 for a moment outside the timeline.
    int32_t GetTime(int32_t moment) const;
    // The first moment whose time is exactly `time`, or -1.
    int32_t FindMoment(int32_t time) const;
    // Inserts a moment at `time` running the function, after every moment at an earlier time;
    // nothing when the last moment not after `time` is at `time` already.
    void AddScriptMoment(int32_t time, int32_t functionId);
    // The first moment at exactly `time` runs the function instead of its action.
    void SetMomentScript(int32_t time, int32_t functionId);
    // Drops the action of the first moment at exactly `time`; the later actions and times move
    // down one place and the count stays, the last moment keeping its time with no action.
    void DeleteMoment(int32_t time);

    // The first moment at or after `time`: the count when every moment is earlier.
    int32_t FirstMomentAtOrAfter(double time) const;
    // The last moment at or before `time`: -1 when every moment is later.
    int32_t LastMomentAtOrBefore(double time) const;

    std::vector<CTimeLineMoment> moments;
};
