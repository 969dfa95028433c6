/*
 * Forwards the room draw's questions and draw calls through one table of function pointers. The
 * table starts with defaults that report no room, draw nothing and answer false, -1 or 0, so the
 * forwarders need no test for a missing host.
 */
#include "draw/frame/room_draw_host.h"

namespace {

RoomDrawFacts NoRoom() { return {}; }
void NoTiles() {}
void NoView(const ViewCullRect&) {}
bool NoInstances(const ViewCullRect&, int32_t, bool) { return false; }
bool NoTarget(int32_t, float&, float&) { return false; }
bool NoScript(int32_t, const RValue&) { return false; }
int32_t NoCursor() { return -1; }
int32_t NoFrame() { return 0; }

// The initialisers are positional and must keep the member order of RoomDrawHost.
RoomDrawHost host{NoRoom, NoTiles, NoView, NoInstances, NoTarget, NoScript, NoCursor, NoFrame};

}  // namespace

// Copies the whole table, so every pointer in it must be callable: the forwarders don't check
// them.
void RoomDraw_SetHost(const RoomDrawHost& installed) { host = installed; }

RoomDrawFacts RoomDraw_Facts() { return host.facts(); }
void RoomDraw_SortLegacyTiles() { host.sortLegacyTiles(); }
void DrawRoomView(const ViewCullRect& rect) { host.drawRoomView(rect); }

bool DrawInstancesForEventClearing(const ViewCullRect& rect, int32_t subtype, bool clear)
{
    return host.drawInstancesForEvent(rect, subtype, clear);
}

// Never asks for a clear, so the answer is dropped.
void DrawInstancesForEvent(const ViewCullRect& rect, int32_t subtype) { host.drawInstancesForEvent(rect, subtype, false); }

bool RoomDraw_TargetPosition(int32_t target, float& x, float& y) { return host.targetPosition(target, x, y); }
bool RoomDraw_RunCameraScript(int32_t cameraId, const RValue& script) { return host.runCameraScript(cameraId, script); }
int32_t RoomDraw_CursorSprite() { return host.cursorSprite(); }
int32_t RoomDraw_CursorImageIndex() { return host.cursorImageIndex(); }
