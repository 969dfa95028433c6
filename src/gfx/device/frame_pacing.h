// The decisions of frame pacing, as pure functions of the clock readings and rates they are
// given: how long to sleep before a vertical-blank wait, the timing error carried to the next
// frame, the ring of recent vertical-blank waits, the refresh rate to believe and the present's
// sync interval. The graphics frame calls them with the clock and the device's answers.
#pragma once

#include <cstdint>

// Microseconds per game frame (truncated) and per refresh; rates below 1 count as 1.
int64_t FramePacing_FrameTime(double targetFrameRate);
float FramePacing_RefreshPeriod(float refreshRate);

// What the vertical-blank timing does this frame, given the time since the last present.
struct VBlankStep {
    bool late;      // present without waiting
    bool wait;      // sleep `sleep` microseconds, then wait for the vertical blank
    int64_t sleep;  // 0 to 1,000,000
};

// resetFrame: the display change applies this frame, which is neither presented nor paced.
VBlankStep FramePacing_Step(bool resetFrame, int vsyncMultiple, int64_t elapsed, int64_t timingError,
                            int64_t frameTime);

// The timing error after a present at `now`, `previous` being the present before it; kept within
// one refresh period (truncated) either way.
int64_t FramePacing_NextTimingError(int64_t previous, int64_t timingError, int64_t frameTime, int64_t now,
                                    float refreshPeriod);

// The last 60 vertical-blank waits and how many of them were long (above 1.1 refresh periods).
constexpr int kVBlankRingSize = 60;
constexpr int kLongWaitLimit = 10;

struct VBlankWaitRing {
    int64_t waits[kVBlankRingSize];
    int write, read, longWaits;
};

void VBlankWaitRing_Reset(VBlankWaitRing& ring);
// Records a wait; true (and the ring emptied) when it makes 10 long waits.
bool VBlankWaitRing_Record(VBlankWaitRing& ring, int64_t wait, float refreshPeriod);

// The refresh rate after a present: the compositor's rate when it could be read (and is not 0),
// corrected to the
// display mode's frequency (0: unknown) when they differ by more than 1 %, and never above the
// compositor's rate. Neither rate ever becomes 0.
struct RefreshRates {
    float refresh;
    float composition;
};

RefreshRates FramePacing_TrackRefreshRate(RefreshRates rates, bool compositionKnown, float compositionRate,
                                          uint32_t modeFrequency);

// The present's sync interval: with sleep timing, 1 while vertical sync is on; otherwise 0 only
// for a late frame of a game without vertical sync.
uint32_t FramePacing_SyncInterval(bool sleepTiming, bool vsyncOn, bool late, int vsyncMultiple);
