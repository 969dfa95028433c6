/*
 * Redirects drawing into surfaces by saving the current state at a slot-0 push and putting it back
 * at the pop. `bound` mirrors by id what the device's current level holds, and `depth` counts the
 * saved levels. The other slots change the binding in place without a level, and a later pop
 * undoes them from the ids its level saved. The view goes through the camera hooks where they
 * apply and otherwise through a plain 2D view.
 */
#include "gfx/textures/surface_stack.h"

#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/game_window.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/transforms.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"

#include <algorithm>

namespace {

// The state from before the push, not that of the pushed surface. Targets are kept as ids and
// looked up again when they are restored.
struct SurfaceStackEntry {
    GraphicsViewport viewport;
    ViewArea viewArea;
    bool cullingOff;
    bool devicePushed;  // this level's push pushed the device stack
    int32_t targets[kSurfaceTargetSlots];
    bool cameraSaved;  // the push found an active camera, whose view `camera` holds
    SurfaceCameraView camera;
};

SurfaceStackEntry surfaceLevels[kSurfaceStackLevels];
int depth = 0;
int32_t bound[kSurfaceTargetSlots] = {-1, -1, -1, -1};
BaseViewRestore baseViewRestore = nullptr;
SurfaceCameraHooks cameraHooks = {};

bool ThroughCameras() { return NewRuntime && cameraHooks.save != nullptr; }

// The device stack's last level stays for the frame's copy to the back buffer.
bool DeviceLevelFree() { return RenderTargetStack_Level() < kRenderTargetLevels - 2; }

// An id without a record, such as the -1 of an empty slot, gives null, and null set as a target
// clears the slot.
D3DTexture* NativeOf(int32_t id)
{
    SurfaceRecord* record = GR_Surface_Get(id);
    return record ? GR_Texture_GetNative(record->textureId) : nullptr;
}

// Slot 0 changes to the surface: a device level, its viewport and a view of the whole surface,
// through the camera that draws when there is one.
bool BindSlot0(int32_t id, D3DTexture* native, SurfaceStackEntry& level)
{
    // With 9 device levels a push is allowed from levels 0 to 6, so surfaces reach level 7 at most
    // and level 8 stays free. The room is tested first, so a refusal changes nothing on the
    // device.
    if (!DeviceLevelFree() || !RenderTargetStack_Push()) {
        ScriptError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    // Noted at once, so that the pop takes the device level off again even if setting the target
    // fails.
    level.devicePushed = true;
    if (!RenderTargetStack_SetTarget(0, native)) return false;
    const SurfaceRecord* record = GR_Surface_Get(id);
    GR_SetViewport(0, 0, record->width, record->height);
    const float width = float(record->width), height = float(record->height);
    if (!ThroughCameras() || !cameraHooks.aim(0, 0, width, height, 0)) GR_SetView2D(0, 0, width, height, 0);
    // Recorded only after the device stack took the target; on a failure `bound` keeps the old id.
    bound[0] = id;
    return true;
}

// A level pushed without the device stack: the slots it changed go back on the device's level.
void RestoreSlots(const SurfaceStackEntry& level)
{
    // Must run before `bound` is overwritten, since the difference between the two lists tells
    // which slots to set.
    for (int slot = 0; slot < kSurfaceTargetSlots; ++slot)
        if (level.targets[slot] != bound[slot]) RenderTargetStack_SetTarget(slot, NativeOf(level.targets[slot]));
}

}  // namespace

bool Surface_PushTarget(int32_t slot, int32_t id)
{
    if (slot < 0 || slot >= kSurfaceTargetSlots) return false;
    bool changed = id != bound[slot];
    if (changed) {
        if (!GR_D3D_Device) return false;
        // Queued quads belong to the old target. A push of the surface already bound skips this
        // and needs no device.
        VertexBuilder_Flush();
    }
    if (!GR_Surface_Get(id)) {
        ScriptError("Trying to set a surface target that does not exist.");
        return false;
    }
    D3DTexture* native = NativeOf(id);
    if (!native) return false;
    if (depth >= kSurfaceStackLevels) {
        ScriptError("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (slot != 0) {
        if (!changed) return true;
        bound[slot] = id;
        return RenderTargetStack_SetTarget(slot, native);
    }
    // The checks above return before a level is taken. From here the push counts, and the state is
    // saved before BindSlot0 changes the viewport and the view.
    SurfaceStackEntry& level = surfaceLevels[depth++];
    level = {GR_CurrentViewport, CurrentViewArea, GR_CullingOff, false, {}, false, {}};
    std::copy(bound, bound + kSurfaceTargetSlots, level.targets);
    level.cameraSaved = ThroughCameras() && cameraHooks.save(&level.camera);
    // Pushing the surface already in slot 0 saves a level but leaves the device stack alone.
    return !changed || BindSlot0(id, native, level);
}

bool Surface_PopTarget()
{
    if (depth < 1) {
        ScriptError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    // The entry is not cleared when `depth` drops, so the reference stays good to the end of the
    // pop.
    const SurfaceStackEntry& level = surfaceLevels[depth - 1];
    // Without a device level there may still be work: slots 1 to 3 can have been set since the
    // push.
    bool changed = level.devicePushed || !std::equal(bound, bound + kSurfaceTargetSlots, level.targets);
    if (changed) {
        // Returns before `depth` drops, so the level is still there after the false answer.
        if (!GR_D3D_Device) return false;
        VertexBuilder_Flush();
        // A device level holds all four slots, so popping it brings back slots 1 to 3 along with
        // slot 0.
        if (level.devicePushed) RenderTargetStack_Pop();
        else RestoreSlots(level);
    }
    --depth;
    std::copy(level.targets, level.targets + kSurfaceTargetSlots, bound);
    GR_CullingOff = level.cullingOff;
    // Runs even when no target changed, and takes the place of the saved viewport, view and camera
    // alike.
    if (baseViewRestore != nullptr && depth == 0) {
        baseViewRestore();
        return true;
    }
    if (changed) {
        GR_SetViewport(level.viewport.x, level.viewport.y, level.viewport.width, level.viewport.height);
        const ViewArea& area = level.viewArea;
        if (!level.cameraSaved || !cameraHooks.restore(level.camera))
            GR_SetView2D(area.x, area.y, area.width, area.height, area.angle);
    }
    return true;
}

int32_t Surface_GetTarget() { return bound[0]; }

int32_t Surface_GetTargetExt(int32_t slot)
{
    return slot >= 0 && slot < kSurfaceTargetSlots ? bound[slot] : -1;
}

int Surface_StackDepth() { return depth; }

bool Surface_IsBound(int32_t id) { return std::find(bound, bound + kSurfaceTargetSlots, id) != bound + kSurfaceTargetSlots; }

bool Surface_IsOnStack(int32_t id) { return Surface_IsBound(id) || Surface_IsSaved(id); }

bool Surface_IsSaved(int32_t id)
{
    // Entries from `depth` upwards are leftovers of earlier pops and must not count.
    for (int i = 0; i < depth; ++i)
        if (std::find(surfaceLevels[i].targets, surfaceLevels[i].targets + kSurfaceTargetSlots, id) != surfaceLevels[i].targets + kSurfaceTargetSlots)
            return true;
    return false;
}

void Surface_LeaveTarget(int32_t id)
{
    // Relies on no level having saved the id; otherwise the pop could bind the same surface again.
    if (bound[0] == id) Surface_PopTarget();
    // The slots other than 0 that the pop did not give back were set since the last level.
    for (int slot = 1; slot < kSurfaceTargetSlots; ++slot) {
        if (bound[slot] != id) continue;
        RenderTargetStack_SetTarget(slot, nullptr);
        bound[slot] = -1;
    }
}

// Clears the bookkeeping only. The device's stack keeps its levels and targets, which is why
// Surface_UnwindStack pops them first.
void Surface_ResetStack()
{
    depth = 0;
    std::fill(bound, bound + kSurfaceTargetSlots, -1);
}

void Surface_UnwindStack()
{
    // Stops at the first pop that fails: without a device it would fail the same way forever.
    while (depth > 0 && Surface_PopTarget()) {}
    for (int slot = 0; slot < kSurfaceTargetSlots; ++slot)
        if (bound[slot] != -1) RenderTargetStack_SetTarget(slot, nullptr);
    Surface_ResetStack();
}

void Surface_SetBaseViewRestore(BaseViewRestore restore) { baseViewRestore = restore; }

void Surface_SetCameraHooks(const SurfaceCameraHooks& hooks) { cameraHooks = hooks; }
