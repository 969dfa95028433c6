// The game's timelines as far as the event dispatch needs them: each a list of moments, a time
// step with the code that runs at it. Until the timeline chunk is read the table holds whatever
// the program (or a test) puts in it, and TimeLine_Get answers null outside it. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// A moment's code value: 0 when the moment has no code; with bit 0 set, a script id shifted left
// by one; otherwise one more than an event code index, shifted left by one, so that 0 stays free.
constexpr int64_t TimeLineCode_Script(int32_t scriptId) { return int64_t(scriptId) << 1 | 1; }
constexpr int64_t TimeLineCode_Event(int32_t codeIndex) { return (int64_t(codeIndex) + 1) << 1; }

struct CTimeLineMoment {
    int32_t time = 0;
    int64_t code = 0;
};

class CTimeLine {
public:
    // The moment's code value; 0 for a moment outside the timeline.
    int64_t GetEvent(int32_t moment) const;
    // The moment's time step; 0 for a moment outside the timeline.
    int32_t GetTime(int32_t moment) const;

    std::vector<CTimeLineMoment> moments;
};

struct TimeLineTable {
    CTimeLine* const* timelines = nullptr;  // an entry may be null: no timeline at that index
    int32_t count = 0;
};

extern TimeLineTable TimeLines;

CTimeLine* TimeLine_Get(int32_t index);
