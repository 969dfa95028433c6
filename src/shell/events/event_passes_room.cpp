// The outside-room, boundary and view passes, and the async poll.
#include "core/data_image/game_header.h"
#include "draw/frame/room_draw.h"
#include "io/async/async_requests.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "shell/events/event_dispatch.h"
#include "shell/events/event_passes.h"
#include "shell/events/event_receivers.h"

#include <algorithm>
#include <cmath>

namespace {

// Sizes the arrays in ViewEvents and keeps the subtypes within 40 to 47 and 50 to 57.
constexpr int32_t kViewCount = 8;
constexpr int32_t OtherEvent_OutsideRoom = 0;
constexpr int32_t OtherEvent_IntersectBoundary = 1;
constexpr int32_t OtherEvent_OutsideView = 40;
constexpr int32_t OtherEvent_BoundaryView = 50;

struct PassPoint {
    float x;
    float y;
};

// The upright integer box serves the quick overlap test. The corners and edges matter only when
// rotated is set, and their winding decides which side of an edge is the outer one.
struct ViewBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool rotated = false;
    PassPoint corners[4] = {};
    PassPoint edges[4] = {};  // from each corner to the next, the last back to the first
};

struct Box {
    float left;
    float top;
    float right;
    float bottom;
};

// Call HasShape first, since it brings a stale bounding box up to date.
Box BoxOf(const CInstance* instance)
{
    return {instance->boundingBox[0], instance->boundingBox[1], instance->boundingBox[2], instance->boundingBox[3]};
}

// Stands in for the box test when an instance has no mask. A position exactly on the border counts
// as inside.
bool PositionOutside(const CInstance* instance, float left, float top, float right, float bottom)
{
    return instance->x < left || instance->x > right || instance->y < top || instance->y > bottom;
}

void SetCorners(ViewBox& view, const PassPoint corners[4])
{
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (int i = 0; i < 4; ++i) {
        view.corners[i] = corners[i];
        const PassPoint& next = corners[(i + 1) % 4];
        view.edges[i] = {next.x - corners[i].x, next.y - corners[i].y};
        minX = std::min(minX, corners[i].x);
        maxX = std::max(maxX, corners[i].x);
        minY = std::min(minY, corners[i].y);
        maxY = std::max(maxY, corners[i].y);
    }
    // The casts drop the fraction toward zero: 10.9 becomes 10 and -0.5 becomes 0.
    view.left = int32_t(minX);
    view.top = int32_t(minY);
    view.right = int32_t(maxX);
    view.bottom = int32_t(maxY);
}

ViewBox CameraViewBox(const RoomView& view)
{
    ViewBox box;
    float m[16];
    // Without an inverse matrix the view stays a single point at the origin, not rotated.
    if (!Camera_GetInverseViewProjection(view.cameraId, m)) return box;
    // The clip-space corners (-1, 1), (1, 1), (1, -1) and (-1, -1) carried into the room at depth
    // 0. With m[0] 320, m[5] 240, m[12] 320, m[13] 240 and the other terms zero, the first corner
    // is (0, 480) and the third (640, 0).
    const PassPoint corners[4] = {{m[4] - m[0] + m[12], m[5] - m[1] + m[13]},
                              {m[4] + m[0] + m[12], m[5] + m[1] + m[13]},
                              {m[0] - m[4] + m[12], m[1] - m[5] + m[13]},
                              {-m[0] - m[4] + m[12], -m[1] - m[5] + m[13]}};
    SetCorners(box, corners);
    // Set whatever the camera's angle, so OutsideView also makes the edge test for camera views.
    box.rotated = true;
    return box;
}

ViewBox LegacyViewBox(const RoomView& view)
{
    ViewBox box;
    if (view.angle <= 0.0001f) {
        const float x = view.viewX, y = view.viewY, w = view.viewWidth, h = view.viewHeight;
        const PassPoint corners[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        SetCorners(box, corners);
        // Replaces the truncated sides from SetCorners with rounded ones: a view at 10.6 starts at
        // 11, not 10.
        box.left = int32_t(std::lround(x));
        box.top = int32_t(std::lround(y));
        box.right = int32_t(std::lround(x + w));
        box.bottom = int32_t(std::lround(y + h));
        return box;
    }
    // Degrees become radians, with the sign turned. A 640 by 480 view at the origin turned by 90
    // degrees keeps its centre at (320, 240) and spans about 80 to 560 across and -80 to 560 down.
    const float a = -view.angle * 0.017453292f;
    const float c = std::cos(a), s = std::sin(a);
    const float hw = view.viewWidth / 2, hh = view.viewHeight / 2;
    const float cx = view.viewX + hw, cy = view.viewY + hh;
    // At a small angle these run bottom left, bottom right, top right, top left. OutsideAnEdge
    // depends on that order: reversed, it would take the inside of the view for the outside.
    const PassPoint corners[4] = {{cx - hw * c + hh * s, cy + hw * s + hh * c},
                              {cx + hw * c + hh * s, cy - hw * s + hh * c},
                              {cx + hw * c - hh * s, cy - hw * s - hh * c},
                              {cx - hw * c - hh * s, cy + hw * s - hh * c}};
    SetCorners(box, corners);
    box.rotated = true;
    return box;
}

// Boxes that only touch still overlap, since each comparison is strict.
bool Overlaps(const Box& box, const ViewBox& view)
{
    return !(box.right < view.left || box.left > view.right || box.bottom < view.top || box.top > view.bottom);
}

// True when all four corners of the box lie on the outer side of one of the view's edges.
bool OutsideAnEdge(const Box& box, const ViewBox& view)
{
    // The upright box around a turned view has empty corners, where an instance overlaps the box
    // but not the view; this test finds those.
    const PassPoint corners[4] = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    for (int e = 0; e < 4; ++e) {
        const PassPoint& start = view.corners[e];
        const PassPoint& edge = view.edges[e];
        bool allOutside = true;
        // The sign of the cross product gives the side. For a bottom edge from (0, 480) to (640,
        // 480), a corner at y 500 gives 20 * 640, which is outside, and one at y 400 gives a
        // negative number. A corner on the line counts as outside.
        for (const PassPoint& corner : corners)
            allOutside &= (corner.y - start.y) * edge.x - (corner.x - start.x) * edge.y >= 0;
        if (allOutside) return true;
    }
    return false;
}

// False means the instance has no mask sprite, so callers fall back on its position or skip it. On
// true the bounding box is fit to read.
bool HasShape(CInstance* instance)
{
    if (instance->MaskSprite() == nullptr) return false;
    if (instance->flags & InstanceFlag_BoundingBoxDirty) instance->ComputeBoundingBox(false);
    return true;
}

void OutsideRoom(float width, float height)
{
    ForEachReceiver(EventType_Other, OtherEvent_OutsideRoom, EventPass_Begin(), [&](CInstance* instance) {
        bool outside;
        if (HasShape(instance)) {
            Box box = BoxOf(instance);
            // The whole box must be past an edge; one that ends exactly at 0 is still in the room.
            outside = box.right < 0 || box.left > width || box.bottom < 0 || box.top > height;
        } else {
            outside = PositionOutside(instance, 0, 0, width, height);
        }
        if (!outside) {
            // Coming back clears the flag, so the event runs once for each departure and not in
            // every frame spent outside.
            instance->flags &= ~InstanceFlag_OutsideRoom;
        } else if (!(instance->flags & InstanceFlag_OutsideRoom)) {
            PerformEventSafe(instance, instance, EventType_Other, OtherEvent_OutsideRoom);
            instance->flags |= InstanceFlag_OutsideRoom;
        }
    });
}

// Unlike the outside-room event this keeps no flag, so it repeats each frame while the condition
// holds. A box wholly outside the room also counts as crossing.
void IntersectBoundary(float width, float height)
{
    ForEachReceiver(EventType_Other, OtherEvent_IntersectBoundary, EventPass_Begin(), [&](CInstance* instance) {
        bool crossing;
        if (HasShape(instance)) {
            Box box = BoxOf(instance);
            crossing = box.left < 0 || box.right > width || box.top < 0 || box.bottom > height;
        } else {
            crossing = PositionOutside(instance, 0, 0, width, height);
        }
        if (crossing) PerformEventSafe(instance, instance, EventType_Other, OtherEvent_IntersectBoundary);
    });
}

void OutsideView(int32_t j, const ViewBox& view)
{
    const int32_t subtype = OtherEvent_OutsideView + j;
    ForEachReceiver(EventType_Other, subtype, EventPass_Begin(), [&](CInstance* instance) {
        bool outside;
        if (HasShape(instance)) {
            Box box = BoxOf(instance);
            // The edge test runs only for a rotated view whose upright box the instance overlaps.
            outside = !Overlaps(box, view) || (view.rotated && OutsideAnEdge(box, view));
        } else {
            outside = PositionOutside(instance, float(view.left), float(view.top), float(view.right), float(view.bottom));
        }
        if (outside) PerformEventSafe(instance, instance, EventType_Other, subtype);
    });
}

// For a rotated view too, only a box strictly inside the view's box keeps the event back.
void BoundaryView(int32_t j, const ViewBox& view)
{
    const int32_t subtype = OtherEvent_BoundaryView + j;
    ForEachReceiver(EventType_Other, subtype, EventPass_Begin(), [&](CInstance* instance) {
        if (!HasShape(instance)) return;
        Box box = BoxOf(instance);
        if (!Overlaps(box, view)) return;
        // Touching a side is not inside: with the view's left at 0, a box whose left is 0 gets the
        // event. So does a box larger than the view.
        bool inside = view.right > box.right && view.left < box.left && view.bottom > box.bottom && view.top < box.top;
        if (!inside) PerformEventSafe(instance, instance, EventType_Other, subtype);
    });
}

void ViewEvents()
{
    if (!CurrentRoom->viewsEnabled) return;
    // All boxes are taken before any event runs, so code that moves or hides a view does not
    // affect this pass. Every outside event then comes before the first boundary event.
    ViewBox boxes[kViewCount];
    bool visible[kViewCount] = {};
    for (int32_t j = 0; j < kViewCount; ++j) {
        const RoomView* view = CurrentRoom->views[j];
        visible[j] = view != nullptr && view->visible;
        if (visible[j]) boxes[j] = NewRuntime ? CameraViewBox(*view) : LegacyViewBox(*view);
    }
    for (int32_t j = 0; j < kViewCount; ++j)
        if (visible[j]) OutsideView(j, boxes[j]);
    for (int32_t j = 0; j < kViewCount; ++j)
        if (visible[j]) BoundaryView(j, boxes[j]);
}

}  // namespace

void BoundaryPass()
{
    if (CurrentRoom == nullptr) return;
    OutsideRoom(float(CurrentRoom->width), float(CurrentRoom->height));
    // The size is read again because the events of the pass before may have changed it.
    IntersectBoundary(float(CurrentRoom->width), float(CurrentRoom->height));
    ViewEvents();
}

namespace {

void AsyncEvent_Fire(int32_t subtype, int32_t map)
{
    // The destructor resets the map id however the delivery ends, even by an exception, so no
    // later code sees a finished event's map.
    struct ClearAsyncLoad {
        ~ClearAsyncLoad() { AsyncEventMapId = -1; }
    } clear;
    AsyncEventMapId = map;
    DeliverAsyncEvent(subtype);
}

}  // namespace

void AsyncPoll() { AsyncEvents_Poll(AsyncEvent_Fire); }
