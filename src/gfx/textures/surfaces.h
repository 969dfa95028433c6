// Surfaces: off-screen render targets that scripts and the runner name by an integer id, each a
// render-target entry of the texture table. The table, their creation, resizing, freeing and
// read-back, and their drawing as textured quads. The surface stack that redirects drawing into
// them is gfx/textures/surface_stack.h. Main thread only. Invariant: ids only grow, so an id is
// never handed out twice, and every record's texture id is -1 or an entry it owns.
#pragma once

#include "core/collections/chained_hash_map.h"

#include <cstdint>

class TBitmap;

struct SurfaceRecord {
    int32_t id;
    int32_t textureId;  // -1 while it has no render target
    int32_t width, height;
};

// id & 127 picks the bucket; free-all walks bucket by bucket, each in insertion order.
extern CHash<SurfaceRecord, true> SurfaceTable;

constexpr int32_t kNoApplicationSurface = int32_t(0xFEEEDEAD);

// The application surface the room draw keeps: its id (kNoApplicationSurface when none) and the
// size it last had, which answers for the id even while it has no record.
extern int32_t ApplicationSurfaceId;
extern int32_t ApplicationSurfaceWidth, ApplicationSurfaceHeight;  // -1 at start
// Whether the frame should draw into it and blit it to the window (both true at start), and the
// size to give it back when it is enabled again (-1 until it is disabled once).
extern bool ApplicationSurfaceEnabled;
extern bool ApplicationSurfaceDrawEnabled;
extern int32_t ApplicationSurfaceRememberedWidth, ApplicationSurfaceRememberedHeight;
// surface_resize of the application surface asks for a size that the next frame gives it.
void ApplicationSurface_RequestResize(int32_t width, int32_t height);
// The size asked for since the last call, if any; the request is then cleared.
bool ApplicationSurface_TakeResize(int32_t* width, int32_t* height);

// A new surface (reuseId -1) or a new render target for an existing one; its id, or -1 when the
// target cannot be made (the record is then gone) or the reused id names no surface.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t reuseId);
// The application surface is freed only when forced. A surface that is the target of slot 0 is
// popped first and one set in another slot unbound; one saved in a level of the surface stack is
// refused with a script error, and the surface stays whole.
void GR_Surface_Free(int32_t id, bool force);
// At a device reset, a display change and shutdown: every surface, the application surface too.
void GR_Surface_FreeAll();
// A game ended for another to start in this process (the fuzz hosts' games): every surface as
// GR_Surface_FreeAll frees them, and ids counted from the start again, as the next game holds no
// id of this one. Within a game ids only grow, so a freed surface's id never names another.
void GR_Surface_EndGame();
bool GR_Surface_Exists(int32_t id);
// The records of the table, the application surface's among them.
int32_t GR_Surface_Count();
SurfaceRecord* GR_Surface_Get(int32_t id);
// -1 for a missing surface; the application surface's stored size for its id.
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_GetTexture(int32_t id);
// Refused with a script error while the surface is bound or saved on the surface stack; a
// surface whose new target cannot be made is removed.
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
// Frees the surface's render target and leaves the record, after taking the surface out of the
// slots that hold it as GR_Surface_Free does. Null for a missing surface, and for a refused one,
// which keeps its target.
SurfaceRecord* GR_Surface_ReleaseTexture(int32_t id);
// A new 32-bit bitmap of width x height holding that rectangle of the surface, zero outside it
// (with a console warning); null without a device, for a missing surface or target, and for a
// width or height outside 1..16384.
TBitmap* GR_Surface_ReadToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

// Drawing a surface's texture through the textured quads; angles in degrees. Nothing for a missing
// surface.
void GR_Surface_DrawSimple(int32_t id, float x, float y);
void GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
    float alpha);
// Colours top-left, top-right, bottom-right, bottom-left.
void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
    float xScale, float yScale, float angle, const uint32_t colours[4], float alpha);
// Reports "Trying to use non-existing surface." and answers false for a missing surface.
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
    float xScale, float yScale, uint32_t colour, float alpha);
void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
void GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileX, bool tileY,
    float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
