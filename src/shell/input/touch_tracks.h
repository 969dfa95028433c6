// The tracks of the pointer devices that are down: one per finger (and the mouse), each with a
// ring of its last 64 samples in window pixels and inches. A track lives from the frame its
// device goes down until the frame after it goes up; the gestures read them. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TouchSample {
    int64_t time = 0;  // microseconds
    int32_t rawX = 0;
    int32_t rawY = 0;
    float xInches = 0.0f;
    float yInches = 0.0f;
    float vxInches = 0.0f;  // inches per second since the sample before
    float vyInches = 0.0f;
};

inline constexpr int kTouchSamples = 64;

struct TouchTrack {
    int32_t device = 0;
    int32_t trackId = 0;
    TouchSample start;
    bool released = false;
    int64_t releaseTime = -1;

    // The oldest sample is overwritten once the ring is full.
    void Add(int64_t time, int32_t rawX, int32_t rawY, float dpiX, float dpiY);
    int Count() const { return count_; }
    // Sample `back` steps before the latest (0 the latest), for back below Count().
    const TouchSample& Back(int back) const { return ring_[size_t((head_ - 1 - back + 2 * kTouchSamples) % kTouchSamples)]; }
    const TouchSample& Latest() const { return Back(0); }

private:
    TouchSample ring_[kTouchSamples];
    int head_ = 0;  // where the next sample goes
    int count_ = 0;
};

// Drops the tracks released in an earlier frame, samples or releases the rest, and starts a track
// for every device that is down without one.
void TouchTracks_Update(int64_t now, float dpiX, float dpiY);
const std::vector<TouchTrack>& TouchTracks();
// Null when no track has that id.
const TouchTrack* TouchTracks_Find(int32_t trackId);
void TouchTracks_Clear();
