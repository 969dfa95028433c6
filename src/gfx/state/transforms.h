// The five transform matrices every draw uses (view, projection, world and the two products
// derived from them), the view frustum planes and the cull test against them, and the 2D view
// set-up. Scripts reach the first three through the matrix builtins; the state objects upload
// them to the built-in shaders. Main thread only. Invariant: world-view = world x view and
// world-view-projection = world-view x projection after every change, and a change always
// flushes the batch first and then rewrites a bound shader's vl_Matrices.
#pragma once

#include "gfx/state/matrix.h"

#include <cmath>
#include <cstdint>
#include <cstring>

enum MatrixSlot {
    MatrixSlot_View = 0,
    MatrixSlot_Projection = 1,
    MatrixSlot_World = 2,
    MatrixSlot_WorldView = 3,
    MatrixSlot_WorldViewProjection = 4,
};

struct FrustumPlane {
    float a, b, c, d;
};

struct ViewArea {
    float x, y, width, height, angle;
};

struct ViewCullRect {
    float left, top, right, bottom;
};

// Slots 0 to 2; nothing without a device or for another slot.
void GR_SetMatrix(int slot, const Matrix& matrix);
// Any of the three may be null (kept as it is); nothing without a device.
void GR_SetMatrices(const Matrix* world, const Matrix* view, const Matrix* projection);
// Slots 0 to 4; the identity for any other slot.
Matrix GR_GetMatrix(int slot);
// Left, right, top, bottom, near and far planes of view x projection, normalised.
const FrustumPlane* GR_GetFrustumPlanes();
// The view cull test: false when the sphere around a point of the world matrix's space lies
// wholly outside a frustum plane (its radius grown by the world matrix's largest scale). The
// full test, which first brings GR_Cull up to date; GR_SphereInFrustum gives its answer.
bool GR_SphereInEveryPlane(float x, float y, float z, float radius);
// The view area and the cull rectangle (the bounds of the area turned by the angle in degrees).
void GR_SetViewCullRect(float x, float y, float width, float height, float angle);
// Sets the view area and cull rectangle, then looks at the rectangle's centre from z = -16000, rotated by the angle in degrees, with an
// orthographic projection of width x -height, near 1 and far 32000.
void GR_SetView2D(float x, float y, float width, float height, float angle);

// The area and angle last given to GR_SetView2D (all -1 at start) and the rectangle drawing
// culls against.
extern ViewArea CurrentViewArea;
extern ViewCullRect ViewCull;

// What the cull test needs, kept until a matrix changes: the frustum planes carried back through
// the world matrix, and that matrix's longest column, by which a radius grows into the world.
// alongAxes holds while they are up to date and face along the axes, as an unrotated 2D view's
// do: planes 0 and 1 along x, 2 and 3 along y, 4 and 5 along z, each with a unit normal.
// Four floats, or four lanes of a comparison, side by side: the inline test makes its sums and
// comparisons four at a time.
using GR_Float4 = float __attribute__((vector_size(16)));
using GR_Lanes4 = int32_t __attribute__((vector_size(16)));
struct CullSpace {
    FrustumPlane planes[6];
    float worldScale;
    bool alongAxes;
    // The unit terms and offsets of planes 0 to 3 (of x, x, y, y) and of planes 4, 5, 4, 5 (of z).
    GR_Float4 sideTerms, sideOffsets, depthTerms, depthOffsets;
};
extern CullSpace GR_Cull;

// Whether the cull test answers inline: planes along the axes and a point of finite coordinates.
inline bool GR_SphereInFrustumInline(float x, float y, float z)
{
    return GR_Cull.alongAxes && std::isfinite(x + y + z);
}

// GR_SphereInFrustum's answer where GR_SphereInFrustumInline holds.
inline bool GR_SphereInFrustumAlongAxes(float x, float y, float z, float radius)
{
    const float reach = -(GR_Cull.worldScale * radius);
    const GR_Float4 sides = {x, x, y, y}, depths = {z, z, z, z};
    const GR_Lanes4 outside = (GR_Cull.sideTerms * sides + GR_Cull.sideOffsets < reach) |
                              (GR_Cull.depthTerms * depths + GR_Cull.depthOffsets < reach);
    uint64_t halves[2];
    std::memcpy(halves, &outside, sizeof halves);
    return (halves[0] | halves[1]) == 0;
}

// The cull test, inline for the sprite that every frame draws by the thousand. On planes along
// the axes, for a point of finite coordinates, each plane's two zero terms add nothing and its
// unit term is exact, so every sum is the full test's with a third of the work. A sum of the
// coordinates is finite only when each of them is: an infinite or NaN one makes a zero term NaN,
// which the full test alone accounts for. The sums are made four at a time, each rounded as alone.
inline bool GR_SphereInFrustum(float x, float y, float z, float radius)
{
    if (!GR_SphereInFrustumInline(x, y, z)) return GR_SphereInEveryPlane(x, y, z, radius);
    return GR_SphereInFrustumAlongAxes(x, y, z, radius);
}
