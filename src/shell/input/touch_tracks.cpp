/*
 * Polls the pointer devices on each update and keeps a motion history for those that are down.
 * TouchTracks_Update drops, samples, releases and starts tracks in that order, all in the shared
 * Tracks vector, while TouchTrack::Add derives the speeds. Readers get the result through
 * TouchTracks and TouchTracks_Find.
 */
#include "shell/input/touch_tracks.h"

#include "shell/input/input_state.h"

#include <algorithm>

namespace {

constexpr int kTrackTouchButton = 1;

std::vector<TouchTrack> Tracks;
int32_t nextTrackId = 0;

bool TouchDeviceDown(int device) { return IO_ButtonDown(kTrackTouchButton, device); }

}  // namespace

void TouchTrack::Add(int64_t time, int32_t rawX, int32_t rawY, float dpiX, float dpiY)
{
    TouchSample sample{time, rawX, rawY, float(rawX) / dpiX, float(rawY) / dpiY, 0.0f, 0.0f};
    // A first sample, or one with the latest sample's time, keeps zero speed, which avoids
    // dividing by zero. Moving 0.1 inch in 20,000 microseconds gives 0.1 / 0.02 = 5 inches per
    // second.
    if (count_ > 0 && time != Latest().time) {
        const float seconds = float(time - Latest().time) / 1e6f;
        sample.vxInches = (sample.xInches - Latest().xInches) / seconds;
        sample.vyInches = (sample.yInches - Latest().yInches) / seconds;
    }
    ring_[size_t(head_)] = sample;
    head_ = (head_ + 1) % kTouchSamples;
    count_ = std::min(count_ + 1, kTouchSamples);
}

void TouchTracks_Update(int64_t now, float dpiX, float dpiY)
{
    // Erasing comes first so that a released track stays readable until the next update, and a
    // device that is down again gets a new track.
    std::erase_if(Tracks, [](const TouchTrack& track) { return track.released; });
    for (TouchTrack& track : Tracks) {
        if (TouchDeviceDown(track.device)) {
            track.Add(now, IO_GetPointerX(track.device), IO_GetPointerY(track.device), dpiX, dpiY);
        } else {
            track.released = true;
            track.releaseTime = now;
        }
    }
    for (int device = 0; device < kPointerDeviceCount; ++device) {
        const bool tracked = std::any_of(Tracks.begin(), Tracks.end(), [device](const TouchTrack& t) { return t.device == device; });
        if (tracked || !TouchDeviceDown(device)) continue;
        TouchTrack& track = Tracks.emplace_back();
        track.device = device;
        // The counter survives TouchTracks_Clear, so a finger still down gets a new id afterwards.
        track.trackId = nextTrackId++;
        track.Add(now, IO_GetPointerX(device), IO_GetPointerY(device), dpiX, dpiY);
        track.start = track.Latest();
    }
}

const std::vector<TouchTrack>& TouchTracks() { return Tracks; }

// Points into the vector, so the result holds only until the next update or clear.
const TouchTrack* TouchTracks_Find(int32_t trackId)
{
    const auto found = std::find_if(Tracks.begin(), Tracks.end(), [trackId](const TouchTrack& t) { return t.trackId == trackId; });
    return found != Tracks.end() ? &*found : nullptr;
}

void TouchTracks_Clear() { Tracks.clear(); }
