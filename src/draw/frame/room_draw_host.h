// What the frame draw needs of the running room, its layers and its instances: the room's facts,
// the drawing of its content for one view, the draw-event passes, the legacy tiles' order, the
// legacy view following and the cursor sprite. The shell's room draw passes, which lie above the
// drawing, hand in their functions at start-up (RoomDraw_SetHost); until then there is no room:
// the facts say so and the rest draws and runs nothing. Main thread only.
#pragma once

#include "gfx/state/transforms.h"

#include <cstdint>

struct RValue;
struct RoomView;

// Draw-event subtypes (event type 8).
constexpr int32_t DrawEvent_Draw = 0;
constexpr int32_t DrawEvent_Gui = 64;
constexpr int32_t DrawEvent_Begin = 72;
constexpr int32_t DrawEvent_End = 73;
constexpr int32_t DrawEvent_GuiBegin = 74;
constexpr int32_t DrawEvent_GuiEnd = 75;
constexpr int32_t DrawEvent_PreDraw = 76;
constexpr int32_t DrawEvent_PostDraw = 77;

struct RoomDrawFacts {
    bool exists = false;
    int32_t width = 0, height = 0;
    bool viewsEnabled = false;
    bool clearViewBackgrounds = false;
    bool clearDisplay = false;
    bool hasLayers = false;
    RoomView* const* views = nullptr;  // eight
};

struct RoomDrawHost {
    RoomDrawFacts (*facts)();
    void (*sortLegacyTiles)();
    void (*drawRoomView)(const ViewCullRect& rect);
    bool (*drawInstancesForEvent)(const ViewCullRect& rect, int32_t subtype, bool clear);
    bool (*targetPosition)(int32_t target, float& x, float& y);
    bool (*runCameraScript)(int32_t cameraId, const RValue& script);
    int32_t (*cursorSprite)();
    int32_t (*cursorImageIndex)();
};

void RoomDraw_SetHost(const RoomDrawHost& host);

RoomDrawFacts RoomDraw_Facts();
void RoomDraw_SortLegacyTiles();
// Draw begin, the room's layers (or its legacy content) and draw end over the rectangle.
void DrawRoomView(const ViewCullRect& rect);
// Runs a draw event on every drawable instance that has it; true when it cleared the target first
// (in the window colour, only when `clear` asks and some instance draws).
bool DrawInstancesForEventClearing(const ViewCullRect& rect, int32_t subtype, bool clear);
void DrawInstancesForEvent(const ViewCullRect& rect, int32_t subtype);
// The position of the instance a view or camera follows (above 99999 an instance id, else the
// first live instance of an object), its box brought up to date; false when none is live.
bool RoomDraw_TargetPosition(int32_t target, float& x, float& y);
// Runs a camera script: a method with the camera script instance as self and other, or a script
// index run by that instance (-1 runs nothing), with event_object the camera's id. False when
// there was nothing to run. A script error is reported as one in an event is.
bool RoomDraw_RunCameraScript(int32_t cameraId, const RValue& script);
// The cursor sprite, -1 for none.
int32_t RoomDraw_CursorSprite();
// The cursor sprite's frame, which the tick advances by one.
int32_t RoomDraw_CursorImageIndex();
