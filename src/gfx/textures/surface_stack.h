// The surface stack: surface_set_target redirects drawing into a surface and surface_reset_target
// brings it back. Up to 17 levels, each saving the viewport, the view area, the culling-off flag
// and the four bound targets; a push that changes slot 0 also pushes a level of the device's
// render-target stack (gfx/textures/render_target_stack.h), and only while that keeps one level
// free for the frame's copy to the back buffer. Main thread only. Invariant: a pop pops the
// device stack exactly when its push pushed it.
#pragma once

#include "gfx/state/matrix.h"

#include <cstdint>

constexpr int kSurfaceStackLevels = 17;
constexpr int kSurfaceTargetSlots = 4;

// Slot 0 to 3; true when the surface now is that slot's target. Every slot-0 push that answers
// true, and one that failed only at the device stack, saved a level and needs its pop.
bool Surface_PushTarget(int32_t slot, int32_t id);
bool Surface_PopTarget();
// The bound target of slot 0 / of a slot; -1 for the device's own target and outside 0..3.
int32_t Surface_GetTarget();
int32_t Surface_GetTargetExt(int32_t slot);
int Surface_StackDepth();
// Bound in a slot now, or saved in a level of the stack.
bool Surface_IsOnStack(int32_t id);
bool Surface_IsBound(int32_t id);
// Saved in a level: a pop would bind it again.
bool Surface_IsSaved(int32_t id);
// A surface about to be freed that no level saves: pops the level that made it the target of
// slot 0, and unbinds the slots set to it without a level of their own, so no slot of either
// stack holds it. Without a device the pop changes nothing and slot 0 keeps it.
void Surface_LeaveTarget(int32_t id);
// Back to an empty stack and no bound targets (graphics start-up and tests).
void Surface_ResetStack();
// Every surface is about to go (free-all): pops every level, as the game's resets would have,
// and lets go of the slots bound without a level, so that no surface stays a target of the
// device's stack. Ends with an empty stack.
void Surface_UnwindStack();
// While set, the pop that empties the stack puts the view back through this instead of the view
// its level saved: the room draw sets it for its draw-GUI passes, whose view is the GUI's.
using BaseViewRestore = void (*)();
void Surface_SetBaseViewRestore(BaseViewRestore restore);

// The view a camera draws through: its area and angle (degrees) and its two matrices.
struct SurfaceCameraView {
    float x, y, width, height, angle;
    Matrix view, projection;
};

// The cameras live above the surfaces, so whoever owns them hands these in. While they are set and
// the game is of the newer runtime, a slot-0 push saves the active camera's view and aims the
// camera that draws at the surface, and its pop puts the saved view back; without an active camera
// a push sets a plain 2D view of the surface as the older runtime does.
struct SurfaceCameraHooks {
    // The active camera's view into `saved`; false when no camera is active.
    bool (*save)(SurfaceCameraView* saved);
    // Aims the camera that draws at the area and makes it the active one; false when none draws.
    bool (*aim)(float x, float y, float width, float height, float angle);
    // Aims the active camera back at the saved view, its matrices as they were; false when no
    // camera is active.
    bool (*restore)(const SurfaceCameraView& saved);
};
void Surface_SetCameraHooks(const SurfaceCameraHooks& hooks);
