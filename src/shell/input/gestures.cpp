/*
 * Turns pointer and touch state into tap, drag, flick, pinch and rotate events for instances.
 * Gesture_Update drives it: the gestures in Active advance one step and queue records in Posted,
 * DispatchEvents delivers them, and finished gestures are then dropped. A finger that no gesture
 * claims starts as CGestureUnknown, which hands over to a tap or a drag; pairs of touch tracks are
 * tested separately for pinch and rotation. Distances depend on the shared dpiX and dpiY, which
 * must be read before anything is measured.
 */
#include "shell/input/gestures.h"

#include "core/data_image/game_header.h"
#include "draw/frame/gui_transform.h"
#include "draw/views/window_views.h"
#include "platform/system/clock.h"
#include "platform/window/display_dpi.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "shell/events/event_dispatch.h"
#include "shell/events/event_passes.h"
#include "shell/events/event_receivers.h"
#include "shell/input/gesture_settings.h"
#include "shell/input/input_state.h"
#include "shell/input/touch_tracks.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_map_producers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kDefaultDpi = 96.0f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kPi = 3.14159265f;
// A finger that travelled less than this counts as resting in IsPinch, where its direction would
// be mere noise.
constexpr float kStillInches = 0.001f;
constexpr int kTouchButton = 1;

// Append moves a gesture from Constructed to Started, and its first Update does the opening work.
// SecondPress is used by CGestureTap alone, while a further press is being held.
enum GestureState : int32_t { State_Constructed = -2, State_Finished = -1, State_Started = 0, State_Running = 1, State_SecondPress = 2 };

struct GesturePoint {
    int32_t x = 0;
    int32_t y = 0;
};

bool operator==(GesturePoint a, GesturePoint b) { return a.x == b.x && a.y == b.y; }

// A queued event. The record owns its data map until DeletePosted destroys it.
struct GestureEventRecord {
    int32_t kind;
    int32_t dataMap;
    std::vector<int32_t> instanceIds;
};

// When null, Now reads the system's microsecond clock.
GestureClock gestureClock = nullptr;
float dpiX = kDefaultDpi;
float dpiY = kDefaultDpi;
int32_t nextGestureId = 0;
// Records outlive their dispatch and are cleared at the start of the next update, so their data
// maps stay valid until then.
std::vector<GestureEventRecord> Posted;

int64_t Now() { return gestureClock != nullptr ? gestureClock() : MicrosecondClock(); }

void ReadDpi()
{
    float x = 0.0f, y = 0.0f;
    const bool known = Display_GetDpi(&x, &y);
    // Each axis falls back by itself, so one unusable value does not discard the other.
    dpiX = known && x > 0.0f ? x : kDefaultDpi;
    dpiY = known && y > 0.0f ? y : kDefaultDpi;
}

bool DeviceDown(int device) { return IO_ButtonDown(kTouchButton, device); }
GesturePoint DevicePosition(int device) { return {IO_GetPointerX(device), IO_GetPointerY(device)}; }
float Distance(GesturePoint from, GesturePoint to) { return Gesture_DistanceInches(float(to.x - from.x), float(to.y - from.y)); }

// Through the gesture's view once it has one, so that a gesture keeps the mapping it started
// under; else through the topmost view under the point. A point no mapping takes stays as it is.
GesturePoint RoomPoint(GesturePoint raw, int32_t view = -1)
{
    WindowPoint room{raw.x, raw.y};
    if (view < 0 || !GR_View_WindowToRoom(view, raw.x, raw.y, room)) GR_WindowToRoom(raw.x, raw.y, room);
    return {room.x, room.y};
}

// Truncated toward zero, as the data map's positions are whole.
GesturePoint ToGuiPoint(GesturePoint raw)
{
    const GuiPoint gui = GuiTransformPoint(float(raw.x), float(raw.y));
    return {int32_t(gui.x), int32_t(gui.y)};
}

int32_t ViewAt(GesturePoint raw) { return GR_View_AtWindowPoint(raw.x, raw.y); }

// Adds the instances under the point whose objects handle the subtype; with `append` the list
// grows without repeating an id.
void Gesture_CollectInstances(int32_t subtype, GesturePoint raw, std::vector<int32_t>& ids, bool append)
{
    if (!append) ids.clear();
    const GesturePoint room = RoomPoint(raw);
    const int64_t stamp = EventPass_Begin();
    ForEachReceiver(EventType_Gesture, subtype, stamp, [&](CInstance* instance) {
        // Instances are tested in room coordinates, while the caller passes a window position.
        if (!instance->CollidePoint(float(room.x), float(room.y), true)) return;
        if (append && std::find(ids.begin(), ids.end(), instance->id) != ids.end()) return;
        ids.push_back(instance->id);
    });
}

// Collects numeric entries and creates a ds_map from them in one go.
class MapBuilder {
public:
    MapBuilder& Real(const std::string& key, double value)
    {
        keys_.push_back(key);
        values_.push_back(value);
        return *this;
    }
    int32_t Create() const
    {
        std::vector<DsMapEntry> entries;
        // The entries point into keys_, so they are made only after the last key is in; a growing
        // vector could move the strings and invalidate earlier pointers.
        for (size_t i = 0; i < keys_.size(); ++i) entries.push_back({keys_[i].c_str(), values_[i], nullptr});
        return CreateDsMap(entries);
    }

private:
    std::vector<std::string> keys_;
    std::vector<double> values_;
};

// The three spaces of a position: room ("posX", through the gesture's view), window ("rawposX")
// and GUI ("guiposX").
void AddSpaces(MapBuilder& map, const char* name, const char* suffix, GesturePoint raw, int32_t view)
{
    const GesturePoint room = RoomPoint(raw, view), gui = ToGuiPoint(raw);
    const std::string n = name, s = suffix;
    map.Real(n + "X" + s, room.x).Real(n + "Y" + s, room.y);
    map.Real("raw" + n + "X" + s, raw.x).Real("raw" + n + "Y" + s, raw.y);
    map.Real("gui" + n + "X" + s, gui.x).Real("gui" + n + "Y" + s, gui.y);
}

// The ids are copied, so a gesture may extend its list afterwards without changing an event
// already queued.
void Post(int32_t kind, int32_t dataMap, const std::vector<int32_t>& ids) { Posted.push_back({kind, dataMap, ids}); }

// Base of all gestures. Update runs once per Gesture_Update and moves the state along. While it
// runs, lastUpdate still holds the time of the previous update, because Gesture_Update writes it
// afterwards.
class CGesture {
public:
    virtual ~CGesture() = default;
    virtual void Update(int64_t now) = 0;
    // A claimed device gets no new CGestureUnknown while this gesture lives.
    virtual bool ClaimsDevice(int device) const = 0;
    // Single finger gestures follow a device rather than a touch track, hence the default.
    virtual bool HasTrack(int32_t) const { return false; }
    virtual int FingerCount() const = 0;

    int32_t id = nextGestureId++;
    int32_t state = State_Constructed;
    int64_t startTime = 0;
    int64_t lastUpdate = 0;
    std::vector<int32_t> instanceIds;

protected:
    // Only marks the gesture. It is erased after the update loop, so Update may go on using its
    // members after this call.
    void Finish() { state = State_Finished; }
};

std::vector<std::unique_ptr<CGesture>> Active;

// Safe to call from inside an Update: Gesture_Update walks by index, so a gesture added there gets
// its first Update in the same pass. One added after the loop waits for the next pass.
void Append(std::unique_ptr<CGesture> gesture, int64_t now)
{
    gesture->state = State_Started;
    gesture->startTime = gesture->lastUpdate = now;
    Active.push_back(std::move(gesture));
}

// Shared part of the gestures that follow one device. Positions are raw window positions,
// converted to room and GUI space only when event data is built.
class CSingleFingerGesture : public CGesture {
public:
    CSingleFingerGesture(int device, GesturePoint start, GesturePoint current) : device(device), current(current), previous(current), start(start) {}

    bool ClaimsDevice(int d) const override { return d == device; }
    int FingerCount() const override { return 1; }

    // First thing in every update: the finger's new position, its step and speed.
    void Track(int64_t now)
    {
        // After the finger lifts, position and step keep their last values, which the tap and drag
        // end events rely on.
        if (!DeviceDown(device)) return;
        previous = current;
        current = DevicePosition(device);
        step = {current.x - previous.x, current.y - previous.y};
        if (now > lastUpdate) speed = Gesture_DistanceInches(float(step.x), float(step.y)) / (float(now - lastUpdate) / 1e6f);
        // The first view found is kept for the rest of the gesture, even if the finger moves over
        // another view.
        if (view == -1) view = ViewAt(current);
    }

    int32_t PostData(GesturePoint at, GesturePoint before, const char* extraKey = nullptr, double extra = 0) const
    {
        MapBuilder map;
        map.Real("gesture", id).Real("touch", device);
        AddSpaces(map, "pos", "", at, view);
        // Both points go through the same view, so the room difference reflects movement and not a
        // change of view.
        const GesturePoint room = RoomPoint(at, view), roomBefore = RoomPoint(before, view);
        const GesturePoint gui = ToGuiPoint(at), guiBefore = ToGuiPoint(before);
        map.Real("diffX", room.x - roomBefore.x).Real("diffY", room.y - roomBefore.y);
        map.Real("rawdiffX", at.x - before.x).Real("rawdiffY", at.y - before.y);
        map.Real("guidiffX", gui.x - guiBefore.x).Real("guidiffY", gui.y - guiBefore.y);
        const GesturePoint guiStart = ToGuiPoint(start), roomStart = RoomPoint(start, view);
        map.Real("rawstartposX", start.x).Real("rawstartposY", start.y);
        map.Real("guistartposX", guiStart.x).Real("guistartposY", guiStart.y);
        map.Real("viewstartposX", roomStart.x).Real("viewstartposY", roomStart.y);
        if (extraKey != nullptr) map.Real(extraKey, extra);
        return map.Create();
    }

    // Posts to whatever lies under the point now, unlike a drag, which keeps the list from its
    // start. When the point is not the current position the previous point is taken as equal, so
    // the differences come out as 0.
    void PostAt(int32_t kind, GesturePoint at, const char* extraKey = nullptr, double extra = 0)
    {
        std::vector<int32_t> ids;
        Gesture_CollectInstances(Gesture_EventSubtype(kind, false), at, ids, false);
        Post(kind, PostData(at, at == current ? previous : at, extraKey, extra), ids);
    }

    // True while a held finger may still be a tap: the time since the start and the latest step
    // must both be within the drag limits. The step is the movement of one update, not the whole
    // distance from the start.
    bool StillBelowDrag(int64_t now) const
    {
        return now - startTime <= Gestures.dragTime && Gesture_DistanceInches(float(step.x), float(step.y)) <= Gestures.dragDistance;
    }

    int device;
    int32_t view = -1;
    GesturePoint current, previous, start;
    GesturePoint step;
    float speed = 0.0f;
};

// Follows a held finger from start to release. The instances under the starting point stay its
// receivers wherever the finger goes.
class CGestureDrag : public CSingleFingerGesture {
public:
    using CSingleFingerGesture::CSingleFingerGesture;

    void Update(int64_t now) override
    {
        Track(now);
        if (state == State_Started) {
            // Collects for all the kinds a drag may post, so an object that handles only the flick
            // is also in the list. The first kind replaces the list and the others add to it;
            // dispatch later checks which kind each object handles.
            for (int32_t kind : {Gesture_DragStart, Gesture_Dragging, Gesture_DragEnd, Gesture_Flick})
                Gesture_CollectInstances(Gesture_EventSubtype(kind, false), start, instanceIds,
                                         kind != Gesture_DragStart);
            Post(Gesture_DragStart, PostData(start, start), instanceIds);
            state = State_Running;
        } else if (DeviceDown(device)) {
            if (!(current == previous)) Post(Gesture_Dragging, PostData(current, previous), instanceIds);
        } else {
            // On release, Track has left the last held step alone, and lastUpdate is the previous
            // update. A last step of 0.05 inches released 20 ms later gives 2.5 inches per second,
            // a flick at the default limit of 2. A finger that rested before lifting has a zero
            // step and does not flick.
            const float seconds = float(now - lastUpdate) / 1e6f;
            const float releaseSpeed = seconds > 0.0f ? Gesture_DistanceInches(float(step.x), float(step.y)) / seconds : 0.0f;
            const bool flick = releaseSpeed > Gestures.flickSpeed;
            Post(Gesture_DragEnd, PostData(current, previous, "isflick", flick ? 1 : 0), instanceIds);
            if (flick) {
                // Adds the instances under the release point to those from the start, after the
                // drag end event has taken its own copy of the list.
                Gesture_CollectInstances(Gesture_EventSubtype(Gesture_Flick, false), current, instanceIds, true);
                Post(Gesture_Flick, PostData(current, previous), instanceIds);
            }
            Finish();
        }
    }
};

void AppendDrag(int device, GesturePoint from, int64_t now) { Append(std::make_unique<CGestureDrag>(device, from, from), now); }

// Watches the second press. Release within the drag limits posts the double tap; holding or moving
// too far means it was not one.
class CGestureDoubleTap : public CSingleFingerGesture {
public:
    using CSingleFingerGesture::CSingleFingerGesture;

    void Update(int64_t now) override
    {
        Track(now);
        if (DeviceDown(device)) {
            if (StillBelowDrag(now)) return;
            // Without counting, CGestureTap ended without posting the first tap, so it is made
            // good here and the press goes on as a drag. With counting, the tap gesture is still
            // alive and does both itself.
            if (!Gestures.tapCount) {
                // The drag is only queued here and runs later in the same pass, so the tap below
                // is posted before the drag start.
                AppendDrag(device, start, now);
                PostAt(Gesture_Tap, start, "tapcount", 1);
            }
        } else {
            PostAt(Gesture_DoubleTap, current);
        }
        Finish();
    }
};

// Begins when a short press is released and waits for further presses. With tapCount on, each tap
// is posted at once with its number; with it off, a single tap is posted only when no double tap
// can follow.
class CGestureTap : public CSingleFingerGesture {
public:
    using CSingleFingerGesture::CSingleFingerGesture;

    void Update(int64_t now) override
    {
        Track(now);
        if (Gestures.tapCount) {
            CountingUpdate(now);
        } else {
            SingleUpdate(now);
        }
    }

private:
    void PostTap() { PostAt(Gesture_Tap, current, "tapcount", tapCounter); }
    bool Near() const { return Distance(start, current) < Gestures.doubleTapDistance; }
    void AppendDoubleTap(int64_t now) { Append(std::make_unique<CGestureDoubleTap>(device, current, current), now); }

    // Alternates between waiting for a press (Running) and waiting for its release (SecondPress),
    // restarting startTime at each change. Three quick taps in one place post tap counts 1, 2 and
    // 3 and one double tap.
    void CountingUpdate(int64_t now)
    {
        if (state == State_Started) {
            tapCounter = 1;
            PostTap();
            startTime = now;
            state = State_Running;
        } else if (state == State_Running) {
            if (now - startTime > Gestures.doubleTapTime) return Finish();
            if (!DeviceDown(device)) return;
            // A press too far away ends this gesture. Its device is then unclaimed, so the same
            // Gesture_Update starts a new CGestureUnknown for the press.
            if (!Near()) return Finish();
            state = State_SecondPress;
            startTime = now;
            // Only the second press may be a double tap; the counter is already 2 at the third.
            if (tapCounter == 1) AppendDoubleTap(now);
        } else if (DeviceDown(device)) {
            // A press held too long or moved too far turns into a drag and is not counted as a
            // tap.
            if (StillBelowDrag(now)) return;
            AppendDrag(device, start, now);
            Finish();
        } else {
            ++tapCounter;
            PostTap();
            startTime = now;
            state = State_Running;
        }
    }

    void SingleUpdate(int64_t now)
    {
        tapCounter = 1;
        // startTime is the release of the first press, set by Append, so this is the time allowed
        // for a second press to begin.
        if (now - startTime > Gestures.doubleTapTime) {
            PostTap();
            return Finish();
        }
        if (!DeviceDown(device)) return;
        if (Near()) {
            // Hands the press over without posting the tap: CGestureDoubleTap posts either the
            // double tap or the missing tap.
            AppendDoubleTap(now);
        } else {
            PostTap();
        }
        Finish();
    }

    int32_t tapCounter = 0;
};

// The first stage of a touch, before its kind is known. It posts nothing itself: release leads to
// a tap, while a large step or a hold beyond dragTime leads to a drag, even if the finger never
// moved.
class CGestureUnknown : public CSingleFingerGesture {
public:
    using CSingleFingerGesture::CSingleFingerGesture;

    void Update(int64_t now) override
    {
        Track(now);
        if (DeviceDown(device)) {
            const bool moved = Gesture_DistanceInches(float(step.x), float(step.y)) > Gestures.dragDistance;
            if (now - startTime <= Gestures.dragTime && !moved) return;
            AppendDrag(device, start, now);
        } else {
            Append(std::make_unique<CGestureTap>(device, start, current), now);
        }
        Finish();
    }
};

// The angle of the vector from one finger to the other, in radians from the y axis; false for
// coinciding fingers, which have none.
bool Angle(float dx, float dy, float* theta)
{
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) return false;
    *theta = std::acos(std::clamp(dy / length, -1.0f, 1.0f));
    // acos covers only half a turn, so vectors pointing to negative x are mirrored to give 0 to 2
    // pi. For (1, 0) the angle is pi / 2 and for (-1, 0) it is 3 pi / 2.
    if (dx < 0.0f) *theta = 2.0f * kPi - *theta;
    return true;
}

// A turn between two angles, taken the short way round.
float Turn(float from, float to)
{
    // From 350 to 10 degrees the plain difference is -340; adding a full turn gives the real
    // change of 20.
    float change = to - from;
    if (change > kPi) change -= 2.0f * kPi;
    if (change < -kPi) change += 2.0f * kPi;
    return change;
}

GesturePoint RawOf(const TouchSample& sample) { return {sample.rawX, sample.rawY}; }

// Shared part of pinch and rotation. It keeps track ids and looks the tracks up each time, so a
// track that has gone shows up as null instead of a stale pointer.
class CTwoFingerGesture : public CGesture {
public:
    CTwoFingerGesture(int32_t track1, int32_t track2) : track1(track1), track2(track2) {}

    bool ClaimsDevice(int device) const override
    {
        for (int32_t trackId : {track1, track2}) {
            const TouchTrack* track = TouchTracks_Find(trackId);
            if (track != nullptr && track->device == device) return true;
        }
        return false;
    }
    bool HasTrack(int32_t trackId) const override { return trackId == track1 || trackId == track2; }
    int FingerCount() const override { return 2; }

protected:
    // Both tracks while neither finger has lifted.
    bool Fingers(const TouchTrack** first, const TouchTrack** second) const
    {
        *first = TouchTracks_Find(track1);
        *second = TouchTracks_Find(track2);
        // The pointers are filled in even when the result is false and may then be null, so
        // callers must check the result before using them.
        return *first != nullptr && *second != nullptr && !(*first)->released && !(*second)->released;
    }

    static bool Moved(const TouchTrack& track)
    {
        // Compares the two newest samples; a track with one sample has not moved.
        return track.Count() > 1 && !(RawOf(track.Back(0)) == RawOf(track.Back(1)));
    }

    // Whole number division drops the half: 3 and 4 give 3.
    static GesturePoint Midpoint(GesturePoint a, GesturePoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

    void AddFingers(MapBuilder& map, GesturePoint p1, GesturePoint p2) const
    {
        map.Real("gesture", id);
        const TouchTrack* t1 = TouchTracks_Find(track1);
        const TouchTrack* t2 = TouchTracks_Find(track2);
        // A finger whose track has gone is reported as device -1, which can happen in the end
        // events.
        map.Real("touch1", t1 != nullptr ? t1->device : -1).Real("touch2", t2 != nullptr ? t2->device : -1);
        AddSpaces(map, "pos", "1", p1, view);
        AddSpaces(map, "pos", "2", p2, view);
    }

    int32_t track1, track2;
    // Inches between the fingers for a pinch, the angle in radians for a rotation.
    float startValue = 0.0f;
    float lastValue = 0.0f;
    int32_t view = -1;
    GesturePoint p1, p2;
};

// Reports the changing distance between two fingers as scales. The receivers are those under the
// midpoint at the start and do not change afterwards.
class CGesturePinch : public CTwoFingerGesture {
public:
    using CTwoFingerGesture::CTwoFingerGesture;

    void Update(int64_t) override
    {
        const TouchTrack *first = nullptr, *second = nullptr;
        const bool held = Fingers(&first, &second);
        if (state == State_Started) {
            // A finger lifted before the first update ends the pinch with no event, so no end is
            // posted without a start.
            if (!held) return Finish();
            p1 = RawOf(first->Latest());
            p2 = RawOf(second->Latest());
            const GesturePoint middle = Midpoint(p1, p2);
            for (int32_t kind : {Gesture_PinchIn, Gesture_PinchOut, Gesture_PinchStart, Gesture_PinchEnd})
                Gesture_CollectInstances(Gesture_EventSubtype(kind, false), middle, instanceIds,
                                         kind != Gesture_PinchIn);
            startValue = lastValue = Distance(p1, p2);
            view = ViewAt(middle);
            PostPinch(Gesture_PinchStart, 1.0f, 1.0f);
            state = State_Running;
            return;
        }
        if (!held) {
            // p1 and p2 still hold the last positions with both fingers down, so the end event
            // reports those.
            PostPinch(Gesture_PinchEnd, 1.0f, 1.0f);
            return Finish();
        }
        if (!Moved(*first) && !Moved(*second)) return;
        p1 = RawOf(first->Latest());
        p2 = RawOf(second->Latest());
        const float d = Distance(p1, p2);
        // The relative scale compares with the last measured distance, the absolute one with the
        // distance at the start. From 2 inches at the start, over 3, to 4 now gives 1.33 and 2. A
        // zero distance cannot be divided by and yields 1.
        const float relative = lastValue > 0.0f ? d / lastValue : 1.0f;
        const float absolute = startValue > 0.0f ? d / startValue : 1.0f;
        lastValue = d;
        // A scale of exactly 1, as when both fingers move in parallel, posts nothing.
        if (relative > 1.0f) PostPinch(Gesture_PinchOut, relative, absolute);
        if (relative < 1.0f) PostPinch(Gesture_PinchIn, relative, absolute);
    }

private:
    void PostPinch(int32_t kind, float relative, float absolute)
    {
        MapBuilder map;
        AddFingers(map, p1, p2);
        AddSpaces(map, "midpoint", "", Midpoint(p1, p2), view);
        map.Real("relativescale", relative).Real("absolutescale", absolute);
        Post(kind, map.Create(), instanceIds);
    }
};

// Reports the turning of the line between two fingers, with the same life cycle as the pinch.
class CGestureRotate : public CTwoFingerGesture {
public:
    using CTwoFingerGesture::CTwoFingerGesture;

    void Update(int64_t) override
    {
        const TouchTrack *first = nullptr, *second = nullptr;
        const bool held = Fingers(&first, &second);
        // Positions are refreshed only while both fingers are down, so the end event still has the
        // last valid pivot.
        if (held) {
            p1 = RawOf(first->Latest());
            p2 = RawOf(second->Latest());
        }
        const GesturePoint pivot = Midpoint(p1, p2);
        if (state == State_Started) {
            if (!held) return Finish();
            for (int32_t kind : {Gesture_Rotating, Gesture_RotateStart, Gesture_RotateEnd})
                Gesture_CollectInstances(Gesture_EventSubtype(kind, false), pivot, instanceIds,
                                         kind != Gesture_Rotating);
            CurrentAngle(&startValue);
            lastValue = startValue;
            view = ViewAt(pivot);
            PostRotate(Gesture_RotateStart, 0.0f);
            state = State_Running;
            return;
        }
        if (!held) {
            PostRotate(Gesture_RotateEnd, 0.0f);
            return Finish();
        }
        float theta = 0.0f;
        // Fingers on the same spot have no angle; the update is skipped and lastValue stays, so
        // the next usable angle is compared with the last good one.
        if (!CurrentAngle(&theta) || theta == lastValue) return;
        const float change = Turn(lastValue, theta);
        // Summing the short turns lets the absolute angle pass a full turn, which comparing with
        // the start angle could not do.
        accumulated += change;
        lastValue = theta;
        PostRotate(Gesture_Rotating, change);
    }

private:
    // Dividing by the DPI of each axis gives the physical angle even where pixels are not square.
    bool CurrentAngle(float* theta) const { return Angle(float(p2.x - p1.x) / dpiX, float(p2.y - p1.y) / dpiY, theta); }

    void PostRotate(int32_t kind, float change)
    {
        MapBuilder map;
        AddFingers(map, p1, p2);
        AddSpaces(map, "pivot", "", Midpoint(p1, p2), view);
        map.Real("relativeangle", change * kDegreesPerRadian).Real("absoluteangle", accumulated * kDegreesPerRadian);
        Post(kind, map.Create(), instanceIds);
    }

    float accumulated = 0.0f;
};

// Destroys the data maps under the ds mutex and empties the queue. It must not run while handlers
// still read EventDataMapId.
void DeletePosted()
{
    DsMutexLock lock;
    for (const GestureEventRecord& record : Posted)
        if (record.dataMap >= 0) DsMap_Destroy(record.dataMap);
    Posted.clear();
}

// An object is counted once for each subtype list that holds it, so this is not a number of
// distinct objects. Gesture_Update only asks whether it is above zero.
int32_t CountGestureObjects()
{
    int32_t count = 0;
    for (int32_t kind = Gesture_Tap; kind <= Gesture_RotateEnd; ++kind)
        for (bool global : {false, true}) count += int32_t(ObjectLists_Get(EventType_Gesture, Gesture_EventSubtype(kind, global)).size());
    return count;
}

// Whether a gesture of the class already has both tracks, or any two-finger gesture one of them.
template <typename Kind>
bool Owned(const TouchTrack& a, const TouchTrack& b)
{
    for (const auto& gesture : Active) {
        // With a pinch on tracks 1 and 2, a rotation on the same two is still allowed, but a
        // second pinch on them or any pair of 1 and 3 is not.
        const bool hasA = gesture->HasTrack(a.trackId), hasB = gesture->HasTrack(b.trackId);
        if (hasA && hasB && dynamic_cast<const Kind*>(gesture.get()) != nullptr) return true;
        if (gesture->FingerCount() == 2 && hasA != hasB) return true;
    }
    return false;
}

// A movement or direction in inches.
struct Vector {
    float x, y;
};

Vector InchesBetween(const TouchSample& from, const TouchSample& to) { return {to.xInches - from.xInches, to.yInches - from.yInches}; }
float VectorLength(Vector v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float Dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y; }
Vector Unit(Vector v)
{
    const float length = VectorLength(v);
    // A zero vector stays zero instead of being divided by zero, so its dot products are 0 and it
    // matches no direction.
    return length > 0.0f ? Vector{v.x / length, v.y / length} : Vector{0.0f, 0.0f};
}

// Decides from the movement since each finger came down. One finger must have gone farther than
// pinchDistance, and the movement must run along the line between the fingers, towards or away
// from the other one.
bool IsPinch(const TouchTrack& a, const TouchTrack& b)
{
    const Vector da = InchesBetween(a.start, a.Latest()), db = InchesBetween(b.start, b.Latest());
    const float limit = Gestures.pinchDistance * Gestures.pinchDistance;
    // Dot of a vector with itself is its squared length, so the limit is squared too.
    if (Dot(da, da) <= limit && Dot(db, db) <= limit) return false;
    const float cT = std::cos(Gestures.pinchAngleTowards * kRadiansPerDegree);
    const float cA = std::cos(Gestures.pinchAngleAway * kRadiansPerDegree);
    const float cO = std::cos(Gestures.pinchOppositeAngle * kRadiansPerDegree);
    const Vector u = Unit(InchesBetween(a.Latest(), b.Latest()));
    // The cosine of the angle between the finger's path and the way to the other finger: 1
    // straight towards it, -1 straight away. For b the way to a is the reverse of u, hence the
    // minus sign.
    const float ta = Dot(Unit(da), u);
    const float tb = -Dot(Unit(db), u);
    // At 45 degrees both cosines are about 0.707, so t must lie above 0.707 or below -0.707;
    // sideways movement lies between.
    const auto along = [cT, cA](float t) { return t > cT || t < -cA; };
    const bool aStill = VectorLength(da) < kStillInches, bStill = VectorLength(db) < kStillInches;
    // With one finger resting there are no opposite directions to compare, so the moving finger
    // decides alone.
    if (aStill && !bStill) return along(tb);
    if (bStill) return along(ta);
    // Both moving: the paths must be nearly opposite, at the default more than 135 degrees apart,
    // which rules out two fingers swiping together. One of them following the line is enough.
    return Dot(Unit(da), Unit(db)) < -cO && (along(ta) || along(tb));
}

// Walks both histories back from their latest samples, always stepping the later one, summing the
// turns of the line between the fingers; true when the walk reaches rotateTime back without the
// sum changing sign and the sum passes rotateAngle. It stops at each ring's oldest sample.
bool IsRotation(const TouchTrack& a, const TouchTrack& b, int64_t now)
{
    const int64_t limit = now - Gestures.rotateTime;
    int ia = 0, ib = 0;
    float previous = 0.0f;
    bool havePrevious = Angle(b.Back(0).xInches - a.Back(0).xInches, b.Back(0).yInches - a.Back(0).yInches, &previous);
    float sum = 0.0f;
    while (a.Back(ia).time >= limit || b.Back(ib).time >= limit) {
        if (a.Back(ia).time >= b.Back(ib).time) {
            // A history that does not reach back past the limit proves nothing yet; the pair is
            // tested again at the next update.
            if (ia + 1 >= a.Count()) return false;
            ++ia;
        } else {
            if (ib + 1 >= b.Count()) return false;
            ++ib;
        }
        float theta = 0.0f;
        // Samples where the fingers coincide are stepped over, and the next turn is measured from
        // the last known angle.
        if (!Angle(b.Back(ib).xInches - a.Back(ia).xInches, b.Back(ib).yInches - a.Back(ia).yInches, &theta)) continue;
        if (havePrevious) {
            // The walk goes back in time, so theta is the older angle; turning from it to previous
            // keeps the sign of the real movement. Turns of 3, -1 and 4 degrees sum to 3, 2 and 6,
            // which never crosses zero and passes the default of 5.
            const float next = sum + Turn(theta, previous);
            if ((sum > 0.0f && next < 0.0f) || (sum < 0.0f && next > 0.0f)) return false;
            sum = next;
        }
        previous = theta;
        havePrevious = true;
    }
    return std::fabs(sum) > Gestures.rotateAngle * kRadiansPerDegree;
}

// Tests each pair of tracks once and starts a gesture where the detector agrees. Append takes
// effect at once, so Owned already sees it when later pairs are tested. The new gesture posts its
// start event in the next update.
template <typename Kind, typename Detect>
void DetectPairs(int64_t now, Detect detect)
{
    const std::vector<TouchTrack>& tracks = TouchTracks();
    for (size_t i = 0; i < tracks.size(); ++i) {
        for (size_t j = i + 1; j < tracks.size(); ++j) {
            const TouchTrack& a = tracks[i];
            const TouchTrack& b = tracks[j];
            if (a.released || b.released || Owned<Kind>(a, b) || !detect(a, b)) continue;
            Append(std::make_unique<Kind>(a.trackId, b.trackId), now);
        }
    }
}

// Runs the handlers for the queued events in the order they were posted, first those of the
// collected instances, then the global ones, which do not depend on position.
void DispatchEvents()
{
    for (const GestureEventRecord& record : Posted) {
        const int64_t stamp = EventPass_Begin();
        EventDataMapId = record.dataMap;
        const int32_t local = Gesture_EventSubtype(record.kind, false);
        for (int32_t id : record.instanceIds) {
            // Ids are looked up again here because an earlier handler may have removed the
            // instance since the list was made.
            CInstance* instance = Instance_FindById(id);
            if (instance == nullptr || !EventPass_Reaches(instance, stamp)) continue;
            const CObjectDef* definition = ObjectHash_Find(instance->objectIndex);
            // The list can cover several kinds, so the object is checked for a handler of this
            // one.
            if (definition != nullptr && definition->HasEvent(EventType_Gesture, local))
                PerformEventSafe(instance, instance, EventType_Gesture, local);
        }
        const int32_t global = Gesture_EventSubtype(record.kind, true);
        ForEachReceiver(EventType_Gesture, global, stamp, [global](CInstance* instance) {
            PerformEventSafe(instance, instance, EventType_Gesture, global);
        });
    }
    // Outside gesture handlers no data map is current.
    EventDataMapId = -1;
}

}  // namespace

// Global subtypes lie 64 above the local ones. A kind out of range gives -1.
int32_t Gesture_EventSubtype(int32_t kind, bool global)
{
    if (kind < Gesture_Tap || kind > Gesture_RotateEnd) return -1;
    return global ? 64 + kind : kind;
}

// Each axis uses its own DPI as last read by ReadDpi. At 100 DPI, 30 by 40 pixels make 0.5 inches.
float Gesture_DistanceInches(float dx, float dy)
{
    const float x = dx / dpiX, y = dy / dpiY;
    return std::sqrt(x * x + y * y);
}

// Passing null returns to the system clock. The source must count in microseconds, like the
// thresholds.
void Gesture_SetClock(GestureClock source) { gestureClock = source; }

// Runs one step of all gestures. The order matters: old maps go first, DPI is read before the
// tracks and gestures measure, and new gestures are looked for last.
void Gesture_Update()
{
    if (!NewRuntime) return;
    // Counted once and then cached, so a game with no gesture events leaves at the check below
    // without any touch work.
    if (Gestures.gestureObjectCount < 0) Gestures.gestureObjectCount = CountGestureObjects();
    if (Gestures.gestureObjectCount <= 0) return;
    DeletePosted();
    ReadDpi();
    const int64_t now = Now();
    TouchTracks_Update(now, dpiX, dpiY);
    // The size is read again on each turn and the loop uses an index, because Update may append to
    // Active and move its storage. The gesture itself is a heap object and stays where it is.
    for (size_t i = 0; i < Active.size(); ++i) {
        CGesture* gesture = Active[i].get();
        gesture->Update(now);
        gesture->lastUpdate = now;
    }
    DispatchEvents();
    // Finished gestures must go before the claim test below; otherwise they would still hold their
    // device and a finger that is down would have to wait an update.
    std::erase_if(Active, [](const std::unique_ptr<CGesture>& g) { return g->state == State_Finished; });
    for (int device = 0; device < kPointerDeviceCount; ++device) {
        if (!DeviceDown(device)) continue;
        const bool claimed = std::any_of(Active.begin(), Active.end(), [device](const auto& g) { return g->ClaimsDevice(device); });
        if (claimed) continue;
        const GesturePoint at = DevicePosition(device);
        Append(std::make_unique<CGestureUnknown>(device, at, at), now);
    }
    // Pinch and rotation are tested independently, so the same two fingers can run both at once.
    DetectPairs<CGesturePinch>(now, IsPinch);
    DetectPairs<CGestureRotate>(now, [now](const TouchTrack& a, const TouchTrack& b) { return IsRotation(a, b, now); });
}

// Drops running gestures without posting their end events. Resetting the count makes the next
// update count the objects anew; gesture ids carry on from where they were.
void Gesture_Shutdown()
{
    Active.clear();
    DeletePosted();
    TouchTracks_Clear();
    Gestures.gestureObjectCount = -1;
}
