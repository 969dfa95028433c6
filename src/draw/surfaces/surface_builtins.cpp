// Every builtin answers a real; a missing surface is reported as "Trying to use non-existing
// surface." by the ones that read, draw or copy it.
#include "draw/surfaces/surface_builtins.h"

#include "core/builtins/builtin_function_table.h"
#include "core/consoles/debug_messages.h"
#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "draw/frame/room_draw.h"
#include "draw/frame/room_draw_host.h"
#include "draw/views/window_views.h"
#include "gfx/device/game_window.h"
#include "gfx/state/builtin_values.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/textures/image_write.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char kMissingSurface[] = "Trying to use non-existing surface.";
// The limit for resizing is separate from kSurfaceMaxSide, which bounds creating, copying within
// one surface and saving.
constexpr int32_t kResizeMaxSide = 8192;
// No alpha byte is included, because the surface draws take alpha as an argument of its own.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kSurfaceNotice = 4;

using SurfaceArgs = RValue*;

int32_t Int(SurfaceArgs args, int i) { return ArgInt32(args, i); }
float Float(SurfaceArgs args, int i) { return ArgFloat(args, i); }

// Debugger notices are sent only by games of the new format that leave debugging on.
bool NoticesOn() { return NewRuntime && !LoadedGameHeader.debuggingDisabled; }

// The surface's texture, or null with the report made.
D3DTexture* ExistingTexture(int32_t id)
{
    const SurfaceRecord* record = GR_Surface_Get(id);
    // A missing record and a record without a native texture end in the same report, so callers
    // just test for null and return.
    D3DTexture* native = record != nullptr ? GR_Texture_GetNative(record->textureId) : nullptr;
    if (native == nullptr) ScriptError("%s", kMissingSurface);
    return native;
}

// For the draws that pass the id on instead of the texture. The report is made here, so the caller
// simply returns.
bool Exists(int32_t id)
{
    if (GR_Surface_Exists(id)) return true;
    ScriptError("%s", kMissingSurface);
    return false;
}

void F_SurfaceCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    const int32_t width = Int(args, 0), height = Int(args, 1);
    // Set before the checks, so every refusal below answers -1.
    BuiltinResult_Real(result, -1);
    if (width < 1 || height < 1) {
        return ScriptError("Can't create a surface with either a width or height with a value less than or equal to zero");
    }
    // Too large a surface is refused quietly, while a side below 1 raises an error.
    if (width > kSurfaceMaxSide || height > kSurfaceMaxSide) return;
    const int32_t id = GR_Surface_Create(width, height, -1);
    BuiltinResult_Real(result, id);
    // A failed creation sends no notice.
    if (id >= 0 && NoticesOn()) DebugQueueMessage(kSurfaceNotice, "Create %ix%i surface (id %i)", width, height, id);
}

void F_SurfaceCreateExt(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs)
{
    BuiltinResult_Real(result, -1);
    ScriptError("surface_create_ext() not supported");
}

void F_SurfaceResize(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    const int32_t id = Int(args, 0), width = Int(args, 1), height = Int(args, 2);
    // The size is checked before the id, so a bad size is what gets reported even when the surface
    // is missing too. The failure paths leave result as the caller passed it.
    if (width < 1 || height < 1 || width > kResizeMaxSide || height > kResizeMaxSide)
        return ScriptError("Invalid surface dimensions");
    // The application surface is not resized here: the new size is just requested, and the script
    // gets 1 at once without a notice.
    if (id == ApplicationSurfaceId) {
        ApplicationSurface_RequestResize(width, height);
        return BuiltinResult_Real(result, 1);
    }
    if (!GR_Surface_Exists(id)) return ScriptError("Surface does not exist");
    if (!GR_Surface_Resize(id, width, height)) return;
    BuiltinResult_Real(result, 1);
    if (NoticesOn()) DebugQueueMessage(kSurfaceNotice, "Resize surface to %ix%i (id %i)", width, height, id);
}

void F_SurfaceFree(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    const int32_t id = Int(args, 0);
    // A negative id, such as the -1 of a failed creation, is ignored without an error.
    if (id < 0) return;
    // A surface on the target stack is still needed by the matching reset, so it has to be taken
    // off before it can be freed.
    if (Surface_IsOnStack(id)) {
        return ScriptError("Surface in use via surface_set_target(). It can not be freed until it has been removed "
                           "from the surface stack.");
    }
    GR_Surface_Free(id, false);
    if (NoticesOn()) DebugQueueMessage(kSurfaceNotice, "Free surface (id %i)", id);
}

void F_SurfaceExists(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    BuiltinResult_Real(result, GR_Surface_Exists(Int(args, 0)) ? 1 : 0);
}

void F_SurfaceGetWidth(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    // A missing surface is not reported here; the script gets whatever the width lookup answers
    // for it.
    BuiltinResult_Real(result, GR_Surface_GetWidth(Int(args, 0)));
}

void F_SurfaceGetHeight(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    BuiltinResult_Real(result, GR_Surface_GetHeight(Int(args, 0)));
}

// A pointer whose payload is the texture id, which the texture resolver takes back as that id.
void F_SurfaceGetTexture(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    const int32_t id = Int(args, 0);
    BuiltinResult_Real(result, -1);
    if (!GR_Surface_Exists(id)) return;
    // Payload and kind change together. With the kind left as a real, the integer id would be read
    // as floating-point bits.
    result.i64 = GR_Surface_GetTexture(id);
    result.kind = ValueKind_Ptr;
}

void F_SurfaceSetTarget(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    // Binds at index 0, the index surface_set_target_ext lets the script choose.
    BuiltinResult_Real(result, SurfaceSetTargetDirect(Int(args, 0)) ? 1 : 0);
}

void F_SurfaceSetTargetExt(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    // The index comes first and the surface second, the reverse of what the plain form might
    // suggest.
    BuiltinResult_Real(result, Surface_PushTarget(Int(args, 0), Int(args, 1)) ? 1 : 0);
}

void F_SurfaceResetTarget(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs)
{
    // Undoes one push, whichever of the two set calls made it. The answer is 1 if a target was
    // popped and 0 otherwise.
    BuiltinResult_Real(result, Surface_PopTarget() ? 1 : 0);
}

void F_SurfaceGetTarget(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs)
{
    BuiltinResult_Real(result, Surface_GetTarget());
}

void F_SurfaceGetTargetExt(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    BuiltinResult_Real(result, Surface_GetTargetExt(Int(args, 0)));
}

void F_SurfaceDepthDisable(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    // The script's flag says disable while the stored one says enabled, so the value is inverted
    // here and turned back in F_SurfaceGetDepthDisable.
    GR_SurfaceDepthEnabled = !ArgBool(args, 0);
}

void F_SurfaceGetDepthDisable(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs)
{
    BuiltinResult_Real(result, GR_SurfaceDepthEnabled ? 0 : 1);
}

// The pixel word at (x, y), masked; nothing for a missing surface.
void SurfacePixel(RValue& result, SurfaceArgs args, uint32_t mask)
{
    D3DTexture* native = ExistingTexture(Int(args, 0));
    if (native == nullptr) return;
    // From here on the surface exists, and a pixel that cannot be read answers 0.
    BuiltinResult_Real(result, 0);
    if (uint32_t* pixel = GR_Texture_ReadPixels(native, Int(args, 1), Int(args, 2), 1, 1)) {
        // With the word 0xFF804020, the 0xFFFFFF mask answers 0x804020 and the full mask keeps the
        // top byte as well.
        BuiltinResult_Real(result, *pixel & mask);
        MemoryManager_Free(pixel);
    }
}

void F_SurfaceGetpixel(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    SurfacePixel(result, args, 0xFFFFFF);
}

void F_SurfaceGetpixelExt(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    SurfacePixel(result, args, 0xFFFFFFFF);
}

// A copy replaces what it covers: blending and depth testing are off for it. A surface copied
// into itself is read back first, since the texture being drawn into cannot be drawn from.
void CopyRegion(int32_t destinationId, int32_t x, int32_t y, int32_t sourceId, int32_t sx, int32_t sy, int32_t width,
    int32_t height)
{
    D3DTexture* destination = ExistingTexture(destinationId);
    // The source is looked up after the destination was found, so two missing surfaces give one
    // report.
    D3DTexture* source = destination != nullptr ? ExistingTexture(sourceId) : nullptr;
    if (source == nullptr) return;
    // The textures are compared, not the ids, because it is the shared texture that rules out a
    // direct draw.
    if (source == destination) {
        // This path holds the whole region in memory, so its size is bounded before the read. The
        // block is a separate copy, which lets the source and destination areas overlap.
        if (width < 1 || height < 1 || width > kSurfaceMaxSide || height > kSurfaceMaxSide) return;
        uint32_t* pixels = GR_Texture_ReadPixels(source, sx, sy, width, height);
        if (pixels != nullptr) GR_Texture_WritePixels(pixels, destination, x, y, width, height);
        MemoryManager_Free(pixels);
        return;
    }
    // If the destination cannot be bound, nothing has been changed yet and the copy is dropped.
    // After this line, every push needs its pop.
    if (!Surface_PushTarget(0, destinationId)) return;
    RenderStates.PushState();
    RenderStates.SetRenderState(RenderState_BlendEnable, 0);
    RenderStates.SetRenderState(RenderState_DepthTest, 0);
    GR_Texture_CopyRegion(destination, x, y, source, sx, sy, width, height);
    // The states are restored before the target, in the reverse order of the pushes. Leaving
    // either out would carry the copy's settings or its target over into later drawing.
    RenderStates.PopState();
    Surface_PopTarget();
}

void F_SurfaceCopy(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    const int32_t source = Int(args, 3);
    // The size is asked for before the source is known to exist. That is harmless to the order of
    // reports, as CopyRegion looks up both surfaces before using it.
    CopyRegion(Int(args, 0), Int(args, 1), Int(args, 2), source, 0, 0, GR_Surface_GetWidth(source),
        GR_Surface_GetHeight(source));
}

void F_SurfaceCopyPart(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    CopyRegion(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), Int(args, 5), Int(args, 6),
        Int(args, 7));
}

void F_DrawSurface(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    if (Exists(Int(args, 0))) GR_Surface_DrawSimple(Int(args, 0), Float(args, 1), Float(args, 2));
}

void F_DrawSurfaceExt(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    if (!Exists(Int(args, 0))) return;
    // The tint and alpha come from the script here, and the current draw alpha plays no part.
    GR_Surface_DrawExt(Int(args, 0), Float(args, 1), Float(args, 2), Float(args, 3), Float(args, 4), Float(args, 5),
        ArgUInt32(args, 6), Float(args, 7));
}

void F_DrawSurfaceStretched(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    if (!Exists(Int(args, 0))) return;
    // The plain form draws untinted at the current draw alpha, where the ext form takes both from
    // the script.
    GR_Surface_DrawStretched(Int(args, 0), Float(args, 1), Float(args, 2), Float(args, 3), Float(args, 4), kWhite,
        GR_Draw_GetAlpha());
}

void F_DrawSurfaceStretchedExt(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    if (!Exists(Int(args, 0))) return;
    GR_Surface_DrawStretched(Int(args, 0), Float(args, 1), Float(args, 2), Float(args, 3), Float(args, 4),
        ArgUInt32(args, 5), Float(args, 6));
}

// The part draws report a missing surface themselves.
void F_DrawSurfacePart(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    // The two ones are the scales, which the ext form reads from arguments 7 and 8.
    GR_Surface_DrawPart(Int(args, 0), Float(args, 1), Float(args, 2), Float(args, 3), Float(args, 4), Float(args, 5),
        Float(args, 6), 1, 1, kWhite, GR_Draw_GetAlpha());
}

void F_DrawSurfacePartExt(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    GR_Surface_DrawPart(Int(args, 0), Float(args, 1), Float(args, 2), Float(args, 3), Float(args, 4), Float(args, 5),
        Float(args, 6), Float(args, 7), Float(args, 8), ArgUInt32(args, 9), Float(args, 10));
}

void F_DrawSurfaceGeneral(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    if (!Exists(Int(args, 0))) return;
    // The four corner colours are gathered into an array, so the alpha that follows them is
    // argument 14.
    const uint32_t colours[4] = {ArgUInt32(args, 10), ArgUInt32(args, 11), ArgUInt32(args, 12), ArgUInt32(args, 13)};
    GR_Surface_DrawGeneral(Int(args, 0), Float(args, 1), Float(args, 2), Float(args, 3), Float(args, 4),
        Float(args, 5), Float(args, 6), Float(args, 7), Float(args, 8), Float(args, 9), colours, Float(args, 14));
}

// Tiles both ways over the whole running room.
void DrawTiled(SurfaceArgs args, float xScale, float yScale, uint32_t colour, float alpha)
{
    // Without a room there is no area to fill, so the draw ends before the surface is looked at
    // and a missing one goes unreported. The surface and position are arguments 0 to 2 in both
    // forms; scale, colour and alpha are settled by the caller.
    const RoomDrawFacts room = RoomDraw_Facts();
    if (!room.exists || !Exists(Int(args, 0))) return;
    GR_Surface_DrawTiled(Int(args, 0), Float(args, 1), Float(args, 2), xScale, yScale, true, true, 0, 0,
        float(room.width), float(room.height), colour, alpha);
}

void F_DrawSurfaceTiled(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    DrawTiled(args, 1, 1, kWhite, GR_Draw_GetAlpha());
}

void F_DrawSurfaceTiledExt(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    DrawTiled(args, Float(args, 3), Float(args, 4), ArgUInt32(args, 5), Float(args, 6));
}

// The back buffer's pixel under a room point of the view being drawn.
void BackBufferPixel(RValue& result, SurfaceArgs args, uint32_t mask)
{
    // The coordinates are rounded to whole room units before they are mapped to the window. In the
    // default rounding mode halves go to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
    const WindowPoint point = GR_View_RoomToWindow(CurrentViewIndex, float(std::nearbyint(ArgReal(args, 0))),
        float(std::nearbyint(ArgReal(args, 1))));
    // A point whose pixel cannot be read, for instance when the read returns null, answers 0.
    BuiltinResult_Real(result, 0);
    if (uint32_t* pixel = GR_ReadBackBufferPixels(point.x, point.y, 1, 1)) {
        BuiltinResult_Real(result, *pixel & mask);
        MemoryManager_Free(pixel);
    }
}

void F_DrawGetpixel(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    BackBufferPixel(result, args, 0xFFFFFF);
}

void F_DrawGetpixelExt(RValue& result, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    BackBufferPixel(result, args, 0xFFFFFFFF);
}

// Sides past the largest texture are refused, so a read's size stays bounded.
bool IsSavable(int32_t width, int32_t height)
{
    return width >= 1 && height >= 1 && width <= kSurfaceMaxSide && height <= kSurfaceMaxSide;
}

// Stores the read pixels, if any, as a PNG and frees them.
void SavePixels(uint32_t* pixels, const char* name, int32_t width, int32_t height, bool opaque)
{
    // Takes over the block: it is freed after the write, so callers pass a fresh read straight in
    // and must not use it afterwards.
    if (pixels == nullptr) return;
    if (opaque) {
        // Setting the top byte turns 0x00FF8040 into 0xFFFF8040. The pixel count is multiplied in
        // 64 bits so that large sides cannot overflow it.
        for (uint64_t i = 0; i < uint64_t(width) * uint64_t(height); ++i) pixels[i] |= 0xFF000000u;
    }
    write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), width, height);
    MemoryManager_Free(pixels);
}

// The region of the surface, with zeros where it leaves the surface.
void SaveSurface(int32_t id, const char* name, int32_t x, int32_t y, int32_t width, int32_t height)
{
    D3DTexture* native = ExistingTexture(id);
    // A missing surface has been reported by now, whereas an unusable size ends the save without
    // an error and without a file.
    if (native == nullptr || !IsSavable(width, height)) return;
    // The surface's own alpha is kept, unlike in SaveScreen.
    SavePixels(GR_Texture_ReadPixels(native, x, y, width, height), name, width, height, false);
}

void F_SurfaceSave(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    const int32_t id = Int(args, 0);
    // The surface's full size is passed on; whether the surface exists is checked in SaveSurface.
    SaveSurface(id, ArgString(args, 1), 0, 0, GR_Surface_GetWidth(id), GR_Surface_GetHeight(id));
}

void F_SurfaceSavePart(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    SaveSurface(Int(args, 0), ArgString(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), Int(args, 5));
}

// The back buffer's region, every pixel made opaque.
void SaveScreen(const char* name, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The size is tested before the read, so a refused region allocates nothing.
    if (IsSavable(width, height)) SavePixels(GR_ReadBackBufferPixels(x, y, width, height), name, width, height, true);
}

void F_ScreenSave(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    // Saves the rectangle the application surface takes up in the window, not the whole window.
    // The sides are differences of its edges, and an empty rectangle is refused by IsSavable.
    const AppSurfaceRect rect = GR_GetAppSurfaceRect();
    SaveScreen(ArgString(args, 0), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// A region reaching left of or above the window starts at its edge, shrunk by as much.
void F_ScreenSavePart(RValue&, KWObjectBase*, KWObjectBase*, int, SurfaceArgs args)
{
    // Kept in 64 bits, since adding a far negative position to a size could overflow 32.
    int64_t x = Int(args, 1), y = Int(args, 2), width = Int(args, 3), height = Int(args, 4);
    // With x at -10 and a width of 100, the region becomes 90 wide from 0. The width must be
    // changed before x is set to 0, or the amount to take off is lost.
    if (x < 0) width += x, x = 0;
    if (y < 0) height += y, y = 0;
    width = std::min<int64_t>(width, GR_Window_GetWidth());
    height = std::min<int64_t>(height, GR_Window_GetHeight());
    SaveScreen(ArgString(args, 0), int32_t(x), int32_t(y), int32_t(width), int32_t(height));
}

// The handlers index args without looking at argc, so the argument count has to cover the highest
// index they read: draw_surface_general reads argument 14 and is listed with 15.
struct SurfaceEntry {
    const char* name;
    BuiltinFn function;
    int32_t arguments;
};

constexpr SurfaceEntry SurfaceEntries[] = {
    {"surface_create", F_SurfaceCreate, 2},
    {"surface_create_ext", F_SurfaceCreateExt, 3},
    {"surface_resize", F_SurfaceResize, 3},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"surface_get_target", F_SurfaceGetTarget, 0},
    {"surface_get_target_ext", F_SurfaceGetTargetExt, 1},
    {"surface_depth_disable", F_SurfaceDepthDisable, 1},
    {"surface_get_depth_disable", F_SurfaceGetDepthDisable, 0},
    {"surface_getpixel", F_SurfaceGetpixel, 3},
    {"surface_getpixel_ext", F_SurfaceGetpixelExt, 3},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"draw_getpixel", F_DrawGetpixel, 2},
    {"draw_getpixel_ext", F_DrawGetpixelExt, 2},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
};

}  // namespace

// Gives code outside this namespace the same binding at index 0 that surface_set_target uses.
bool SurfaceSetTargetDirect(int32_t id) { return Surface_PushTarget(0, id); }

void Surface_RegisterBuiltins()
{
    // The table is the one source for registration, so a new builtin needs a row there and nothing
    // here.
    for (const SurfaceEntry& entry : SurfaceEntries) Builtin_Register(entry.name, entry.function, entry.arguments);
}
