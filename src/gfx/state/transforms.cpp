/*
 * Keeps the current transform matrices in one state block and derives the frustum planes and the
 * cull space from them on demand. A matrix change flushes the batch, stores the input, rebuilds
 * the products, marks the derived data stale and uploads the matrices. Cull tests then refresh
 * what is stale: the cull space asks for the planes, which are rebuilt from view and projection.
 * The 2D view set-up ends in the same matrix setter, after recording the area and its cull
 * rectangle.
 */
#include "gfx/state/transforms.h"

#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/d3d_state.h"
#include "gfx/state/shaders.h"

#include <algorithm>
#include <cmath>

ViewArea CurrentViewArea = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
ViewCullRect ViewCull = {0.0f, 0.0f, 0.0f, 0.0f};
// Zeroed, so alongAxes starts false and the first inline test goes to the full one, which fills
// this in.
CullSpace GR_Cull = {};

namespace {

constexpr int kMatrixSlots = 5;
constexpr int kFrustumPlanes = 6;

struct Transforms {
    Matrix slots[kMatrixSlots];
    FrustumPlane planes[kFrustumPlanes];
    // Set by a view or projection change only, since the planes do not depend on the world matrix.
    bool planesDirty;
    // Set by any matrix change, because the cull space carries the planes through the world matrix
    // too.
    bool cullDirty;
};

Transforms MakeTransforms()
{
    Transforms transforms = {};
    for (Matrix& slot : transforms.slots) Matrix_SetIdentity(&slot);
    transforms.planesDirty = transforms.cullDirty = true;
    return transforms;
}

Transforms State = MakeTransforms();

// The order matters: the second product reads the world-view slot that the first has just written.
void Recombine()
{
    Matrix_Multiply(&State.slots[MatrixSlot_WorldView], &State.slots[MatrixSlot_World], &State.slots[MatrixSlot_View]);
    Matrix_Multiply(&State.slots[MatrixSlot_WorldViewProjection], &State.slots[MatrixSlot_WorldView],
                    &State.slots[MatrixSlot_Projection]);
}

// Until the next full cull test brings the cull space up to date, the inline test hands it every
// sphere.
void MarkCullDirty()
{
    State.cullDirty = true;
    GR_Cull.alongAxes = false;
}

// Column k of m as a plane (m0k, m1k, m2k, m3k).
FrustumPlane Column(const Matrix& m, int k) { return {m.m[k], m.m[4 + k], m.m[8 + k], m.m[12 + k]}; }

FrustumPlane Combine(FrustumPlane a, FrustumPlane b, float sign)
{
    return {a.a + sign * b.a, a.b + sign * b.b, a.c + sign * b.c, a.d + sign * b.d};
}

// A plane whose normal has no length (a degenerate view) is left as it is.
FrustumPlane Normalised(FrustumPlane p)
{
    float length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
    if (length == 0.0f) return p;
    return {p.a / length, p.b / length, p.c / length, p.d / length};
}

}  // namespace

void GR_SetMatrix(int slot, const Matrix& matrix)
{
    // The two product slots are refused, as Recombine overwrites them from the other three.
    if (!GR_D3D_Device || slot < MatrixSlot_View || slot > MatrixSlot_World) return;
    // Vertices already batched belong to the old matrices, so they must go out before a slot
    // changes.
    VertexBuilder_Flush();
    State.slots[slot] = matrix;
    Recombine();
    D3DState_MarkDirty(D3DDirty_TransformConstants);
    if (slot != MatrixSlot_World) State.planesDirty = true;
    MarkCullDirty();
    Shader_UploadMatrices();
}

void GR_SetMatrices(const Matrix* world, const Matrix* view, const Matrix* projection)
{
    if (!GR_D3D_Device) return;
    VertexBuilder_Flush();
    if (world) State.slots[MatrixSlot_World] = *world;
    if (view) State.slots[MatrixSlot_View] = *view;
    if (projection) State.slots[MatrixSlot_Projection] = *projection;
    // A new projection alone leaves world-view valid, so only the last product is rebuilt then.
    if (world || view) {
        Matrix_Multiply(&State.slots[MatrixSlot_WorldView], &State.slots[MatrixSlot_World],
                        &State.slots[MatrixSlot_View]);
    }
    Matrix_Multiply(&State.slots[MatrixSlot_WorldViewProjection], &State.slots[MatrixSlot_WorldView],
                    &State.slots[MatrixSlot_Projection]);
    D3DState_MarkDirty(D3DDirty_TransformConstants);
    if (view || projection) State.planesDirty = true;
    MarkCullDirty();
    Shader_UploadMatrices();
}

Matrix GR_GetMatrix(int slot)
{
    if (slot >= 0 && slot < kMatrixSlots) return State.slots[slot];
    Matrix identity;
    Matrix_SetIdentity(&identity);
    return identity;
}

// The pointer leads into State, so a later call after a view or projection change rewrites the
// same six planes in place.
const FrustumPlane* GR_GetFrustumPlanes()
{
    if (!State.planesDirty) return State.planes;
    Matrix m;
    Matrix_Multiply(&m, &State.slots[MatrixSlot_View], &State.slots[MatrixSlot_Projection]);
    // With row vectors, clip x is p . c0 and w is p . c3. Being inside means -w <= x <= w, hence
    // c3 + c0 and c3 - c0 for left and right. Depth runs from 0 to w, so the near plane is c2
    // alone.
    FrustumPlane c0 = Column(m, 0), c1 = Column(m, 1), c2 = Column(m, 2), c3 = Column(m, 3);
    State.planes[0] = Normalised(Combine(c3, c0, 1.0f));
    State.planes[1] = Normalised(Combine(c3, c0, -1.0f));
    State.planes[2] = Normalised(Combine(c3, c1, -1.0f));
    State.planes[3] = Normalised(Combine(c3, c1, 1.0f));
    State.planes[4] = Normalised(c2);
    State.planes[5] = Normalised(Combine(c3, c2, -1.0f));
    State.planesDirty = false;
    return State.planes;
}

namespace {

// Planes 0 and 1 face along x, 2 and 3 along y, 4 and 5 along z, each with a unit normal of one
// nonzero term, so that term times a coordinate is exact.
bool FacesAlongTheAxes(const FrustumPlane (&planes)[kFrustumPlanes])
{
    for (int i = 0; i < kFrustumPlanes; ++i) {
        const float normal[3] = {planes[i].a, planes[i].b, planes[i].c};
        for (int axis = 0; axis < 3; ++axis) {
            const bool along = axis == i / 2;
            // The comparisons are exact, so a slight rotation or a NaN term fails here and leaves
            // the work to the full test.
            if (along ? std::fabs(normal[axis]) != 1.0f : normal[axis] != 0.0f) return false;
        }
    }
    return true;
}

// A point p of world-matrix space lies at plane . (p x world), which is (world x plane) . p. With
// the identity world matrix (2D drawing) the planes carried back are the frustum planes exactly.
const CullSpace& CurrentCullSpace()
{
    if (!State.cullDirty) return GR_Cull;
    const FrustumPlane* planes = GR_GetFrustumPlanes();
    const float* m = State.slots[MatrixSlot_World].m;
    for (int i = 0; i < kFrustumPlanes; ++i) {
        const FrustumPlane& p = planes[i];
        // The world translation moves into the offset: plane (1, 0, 0, 5) with m[12] = 10 becomes
        // (1, 0, 0, 15), and x = -15 lies on it, as its world x is -5. The normals are not made
        // unit length again, so sums remain distances in the world and the radius must be scaled
        // to match.
        GR_Cull.planes[i] = {p.a * m[0] + p.b * m[1] + p.c * m[2], p.a * m[4] + p.b * m[5] + p.c * m[6],
            p.a * m[8] + p.b * m[9] + p.c * m[10], p.a * m[12] + p.b * m[13] + p.c * m[14] + p.d};
    }
    // The largest square root is the root of the largest square.
    float squared = 0;
    for (int column = 0; column < 3; ++column)
        squared = std::max(squared, m[column] * m[column] + m[4 + column] * m[4 + column] + m[8 + column] * m[8 + column]);
    GR_Cull.worldScale = std::sqrt(squared);
    GR_Cull.alongAxes = FacesAlongTheAxes(GR_Cull.planes);
    const FrustumPlane* p = GR_Cull.planes;
    GR_Cull.sideTerms = GR_Float4{p[0].a, p[1].a, p[2].b, p[3].b};
    GR_Cull.sideOffsets = GR_Float4{p[0].d, p[1].d, p[2].d, p[3].d};
    // Planes 4 and 5 stand twice to fill the four lanes.
    GR_Cull.depthTerms = GR_Float4{p[4].c, p[5].c, p[4].c, p[5].c};
    GR_Cull.depthOffsets = GR_Float4{p[4].d, p[5].d, p[4].d, p[5].d};
    State.cullDirty = false;
    return GR_Cull;
}

}  // namespace

bool GR_SphereInEveryPlane(float x, float y, float z, float radius)
{
    const CullSpace& cull = CurrentCullSpace();
    const float reach = -(cull.worldScale * radius);
    for (const FrustumPlane& plane : cull.planes) {
        // A NaN sum is never less than reach, so a point with a NaN coordinate counts as inside.
        if (plane.a * x + plane.b * y + plane.c * z + plane.d < reach) return false;
    }
    return true;
}

void GR_SetViewCullRect(float x, float y, float width, float height, float angle)
{
    CurrentViewArea = {x, y, width, height, angle};
    const float a = angle * kDegreesToRadians;
    if (std::fabs(angle) < 0.001f) {
        ViewCull = {x - 0.999f, y - 0.999f, x + width + 0.999f, y + height + 0.999f};
    } else {
        float s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
        // An area of 200 x 100 at the origin turned by 90 degrees has s = 1 and c = 0, so its
        // bounds are 100 x 200 about the same centre: left 50, top -50, right 150, bottom 150.
        float boundsWidth = c * width + s * height, boundsHeight = s * width + c * height;
        ViewCull = {x + (width - boundsWidth) / 2, y + (height - boundsHeight) / 2, x + (width + boundsWidth) / 2,
                    y + (height + boundsHeight) / 2};
    }
}

void GR_SetView2D(float x, float y, float width, float height, float angle)
{
    GR_SetViewCullRect(x, y, width, height, angle);
    const float a = angle * kDegreesToRadians;
    float centreX = x + width / 2, centreY = y + height / 2;
    Matrix view, projection;
    // From z = -16000, near 1 and far 32000 cover z from -15999 to 16000. At angle 0 the up vector
    // is (0, 1, 0).
    Matrix_BuildLookAt(&view, {centreX, centreY, -16000.0f}, {centreX, centreY, 0.0f},
                       {std::sin(-a), std::cos(-a), 0.0f});
    Matrix_BuildOrtho(&projection, width, -height, 1.0f, 32000.0f);
    // The null keeps the world matrix as it is. Without a device this does nothing, though the
    // area and cull rectangle above are already set.
    GR_SetMatrices(nullptr, &view, &projection);
}
