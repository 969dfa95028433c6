/*
 * Works out when a frame should wait and present, keeping no state of its own: the caller holds
 * the timing error, the wait ring and the rates and passes them in again. The step decision uses
 * the timing error that followed the previous present, so an early or late present is made up for
 * in the next frame.
 */
#include "gfx/device/frame_pacing.h"

#include <algorithm>

int64_t FramePacing_FrameTime(double targetFrameRate)
{
    return int64_t(1000000.0 / std::max(targetFrameRate, 1.0));
}

float FramePacing_RefreshPeriod(float refreshRate) { return 1000000.0f / std::max(refreshRate, 1.0f); }

// Sleeps to about 1.5 ms before the frame's deadline, so that the vertical-blank wait after it
// lands on the refresh that the present then goes out with.
VBlankStep FramePacing_Step(bool resetFrame, int vsyncMultiple, int64_t elapsed, int64_t timingError,
                            int64_t frameTime)
{
    if (resetFrame) return {false, false, 0};
    if (vsyncMultiple <= 0 || elapsed - timingError >= frameTime) return {true, false, 0};
    // With a 16666 frame, 5000 elapsed and an error of 500, the sleep is 10666. Inside the last
    // 1500 it is clamped to 0, and the wait still follows.
    float sleep = float(frameTime - 1500 - elapsed + timingError);
    return {false, true, int64_t(std::clamp(sleep, 0.0f, 1000000.0f))};
}

int64_t FramePacing_NextTimingError(int64_t previous, int64_t timingError, int64_t frameTime, int64_t now,
                                    float refreshPeriod)
{
    int64_t bound = int64_t(refreshPeriod);
    // Positive means early. A present 17000 after the previous one, for a 16666 frame with no
    // error, gives -334, so the next frame is late from 16332. The bound keeps one long stall from
    // shortening many later frames.
    return std::clamp(previous + timingError + frameTime - now, -bound, bound);
}

void VBlankWaitRing_Reset(VBlankWaitRing& ring)
{
    ring.write = 0;
    ring.read = 0;
    ring.longWaits = 0;
}

bool VBlankWaitRing_Record(VBlankWaitRing& ring, int64_t wait, float refreshPeriod)
{
    float threshold = 1.1f * refreshPeriod;
    int next = (ring.write + 1) % kVBlankRingSize;
    // Equal indices mean empty, so one slot stays free; when full, the oldest wait leaves the
    // count before its slot is given up.
    if (next == ring.read) {
        if (float(ring.waits[ring.read]) > threshold) --ring.longWaits;
        ring.read = (ring.read + 1) % kVBlankRingSize;
    }
    ring.waits[ring.write] = wait;
    if (float(wait) > threshold) ++ring.longWaits;
    ring.write = next;
    if (ring.longWaits < kLongWaitLimit) return false;
    VBlankWaitRing_Reset(ring);
    return true;
}

RefreshRates FramePacing_TrackRefreshRate(RefreshRates rates, bool compositionKnown, float compositionRate,
                                          uint32_t modeFrequency)
{
    if (compositionKnown && compositionRate > 0) rates.refresh = rates.composition = compositionRate;
    float mode = float(modeFrequency);
    // The ratio ignores which rate is larger: 60 against 59.94 is kept, 60 against 144 takes the
    // mode.
    if (modeFrequency != 0 && std::max(mode, rates.refresh) / std::min(mode, rates.refresh) > 1.01f)
        rates.refresh = mode;
    if (rates.composition <= rates.refresh) rates.refresh = rates.composition;
    return rates;
}

uint32_t FramePacing_SyncInterval(bool sleepTiming, bool vsyncOn, bool late, int vsyncMultiple)
{
    if (sleepTiming) return vsyncOn ? 1 : 0;
    return late && vsyncMultiple == 0 ? 0 : 1;
}
