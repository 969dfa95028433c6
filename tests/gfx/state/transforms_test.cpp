// The transform slots, their products, the frustum planes and the 2D view set-up.
#include "gfx/support/graphics_test_support.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::IsEmpty;
using ::testing::Pointwise;
using ::testing::SizeIs;

// Points are row vectors multiplied from the left, so the offsets sit in elements 12 to 14.
Matrix Translation(float x, float y, float z)
{
    Matrix m;
    Matrix_SetIdentity(&m);
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    return m;
}

Matrix Scale(float s)
{
    Matrix m;
    Matrix_SetIdentity(&m);
    m.m[0] = m.m[5] = m.m[10] = s;
    return m;
}

// (x, y, z, 1) x M.
std::vector<float> Transformed(const Matrix& m, float x, float y, float z)
{
    std::vector<float> out(4);
    for (int c = 0; c < 4; ++c) out[c] = x * m.m[c] + y * m.m[4 + c] + z * m.m[8 + c] + m.m[12 + c];
    return out;
}

// The recording device logs its calls as text lines, so a test can count the draws without reading
// pixels.
class Transforms : public RecordingGraphics {};

TEST_F(Transforms, SettingASlotKeepsTheProductsAndMarksTheTransformConstants)
{
    // Applies the whole state first, which clears the dirty word; what is found in it later comes
    // from the matrix calls alone.
    D3DState_Apply(true);
    GR_SetMatrix(MatrixSlot_World, Translation(1, 2, 3));
    GR_SetMatrix(MatrixSlot_View, Scale(2));
    GR_SetMatrix(MatrixSlot_Projection, Translation(0, 0, 10));
    EXPECT_EQ(D3DState_DirtyWord(), uint32_t(D3DDirty_TransformConstants));
    // The origin moves to (1, 2, 3) and is then doubled by the view. The projection adds 10 to z
    // for 16. World first and then view matters: the other order would give (1, 2, 3).
    EXPECT_THAT(Transformed(GR_GetMatrix(MatrixSlot_WorldView), 0, 0, 0), ElementsAre(2, 4, 6, 1));
    EXPECT_THAT(Transformed(GR_GetMatrix(MatrixSlot_WorldViewProjection), 0, 0, 0), ElementsAre(2, 4, 16, 1));
    Matrix none = Translation(0, 0, 0);
    // A null matrix leaves its slot alone. Only the projection becomes the identity, so z falls
    // from 16 back to 6 while world and view still count.
    GR_SetMatrices(nullptr, nullptr, &none);
    EXPECT_THAT(Transformed(GR_GetMatrix(MatrixSlot_WorldViewProjection), 0, 0, 0), ElementsAre(2, 4, 6, 1));
    EXPECT_EQ(GR_GetMatrix(5).m[0], 1.0f);  // not a slot: the identity
    EXPECT_EQ(GR_GetMatrix(-1).m[12], 0.0f);
}

TEST_F(Transforms, ChangingAMatrixFlushesTheBatchFirst)
{
    ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleList, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}}));
    // The three waiting vertices were added under the old matrix, so they must be drawn before it
    // changes.
    GR_SetMatrix(MatrixSlot_World, Scale(3));
    EXPECT_THAT(Lines("Draw "), SizeIs(1));
}

TEST_F(Transforms, OnlySlotsZeroToTwoCanBeSet)
{
    Matrix before = GR_GetMatrix(MatrixSlot_WorldView);
    // 3 and 4 hold the products, which are worked out from slots 0 to 2; -1 and 5 are not slots.
    // All four calls must change nothing.
    for (int slot : {-1, 3, 4, 5}) GR_SetMatrix(slot, Scale(7));
    EXPECT_EQ(GR_GetMatrix(MatrixSlot_WorldView).m[0], before.m[0]);
    EXPECT_EQ(GR_GetMatrix(MatrixSlot_WorldViewProjection).m[0], before.m[0]);
}

TEST_F(Transforms, TheFrustumIsRecomputedAfterViewOrProjectionChangesOnly)
{
    GR_SetView2D(0, 0, 200, 100, 0);
    const FrustumPlane* planes = GR_GetFrustumPlanes();
    // Left and right planes pass through x = 0 and 200, top and bottom through y = 0 and 100.
    EXPECT_NEAR(planes[0].a * 0 + planes[0].d, 0, 1e-3);
    EXPECT_NEAR(planes[1].a * 200 + planes[1].d, 0, 1e-3);
    EXPECT_NEAR(planes[2].b * 0 + planes[2].d, 0, 1e-3);
    EXPECT_NEAR(planes[3].b * 100 + planes[3].d, 0, 1e-3);
    EXPECT_GT(planes[0].a * 100 + planes[0].d, 0);  // the inside is on the positive side
    // A copy, because the pointer leads to storage that later calls may recompute in place.
    FrustumPlane left = planes[0];
    GR_SetMatrix(MatrixSlot_World, Translation(50, 0, 0));
    // Compared exactly: a world change must not touch the planes, which depend on view and
    // projection alone.
    EXPECT_EQ(GR_GetFrustumPlanes()[0].d, left.d);
    GR_SetMatrix(MatrixSlot_View, Translation(-50, 0, 16000));
    EXPECT_NE(GR_GetFrustumPlanes()[0].d, left.d);
    for (int i = 0; i < 6; ++i) {
        const FrustumPlane& p = GR_GetFrustumPlanes()[i];
        // Normals of unit length make the plane sums true distances, which can be compared with a
        // radius.
        EXPECT_NEAR(p.a * p.a + p.b * p.b + p.c * p.c, 1.0f, 1e-5) << i;
    }
}

// The cull test sees a point through the world matrix, and the radius grown by its largest scale.
TEST_F(Transforms, TheCullTestSeesASphereThroughTheWorldMatrix)
{
    GR_SetView2D(0, 0, 200, 100, 0);
    Matrix shear = Scale(1);
    shear.m[4] = 1;  // x + y across, y down
    // The view covers x from 0 to 200. At scale 2, x = 101.5 lands on 203 and radius 2 grows to 4,
    // which reaches back over the edge; 103 lands on 206 and radius 1 grows only to 2. The shear
    // adds y to x, so -50 with y = 60 lands on 10 and -70 on -10.
    const struct {
        const char* name;
        Matrix world;
        float x, y, radius;
        bool shows;
    } cases[] = {
        {"identity", Scale(1), 205, 50, 4, false},
        {"moved into the view", Translation(50, 0, 0), -40, 50, 5, true},
        {"moved out of the view", Translation(50, 0, 0), -60, 50, 5, false},
        {"grown radius reaches in", Scale(2), 101.5f, 25, 2, true},
        {"grown past the edge", Scale(2), 103, 25, 1, false},
        {"sheared into the view", shear, -50, 60, 1, true},
        {"sheared out of the view", shear, -70, 60, 1, false},
    };
    for (const auto& c : cases) {
        GR_SetMatrix(MatrixSlot_World, c.world);
        EXPECT_EQ(GR_SphereInFrustum(c.x, c.y, 0, c.radius), c.shows) << c.name;
    }
    // The matrices are global, so the world is put back for the tests that follow.
    GR_SetMatrix(MatrixSlot_World, Scale(1));
}

// The six-plane sums, written out as the cull test's definition, on views whose planes face along
// the axes and on a turned view whose planes do not: the test must answer as they do on edges,
// just inside and outside them, and for infinite and NaN coordinates and radii.
TEST_F(Transforms, TheCullTestAnswersAsTheSixPlaneSums)
{
    const float inf = INFINITY, nan = NAN;
    // edge is the smallest float above zero. big is close to the largest float, so on the turned
    // view by 30 degrees the sum of two products can overflow to infinity.
    const float edge = std::nextafter(0.0f, 1.0f), big = 3e38f;
    const struct {
        float x, y, width, height, angle;
    } views[] = {{0, 0, 800, 600, 0}, {100.25f, -50.5f, 333, 77, 0}, {0, 0, 200, 100, 30}, {-7, 3, 640, 480, 90}};
    const float coordinates[] = {0, -0.0f, edge, -edge, 1, -1, 99.999f, 100.25f, -50.5f, 26.5f, 200, 433.25f, 800.001f, 600, -5000,
        big, -big, inf, -inf, nan};
    const float radii[] = {0, 1, 16.5f, -3, inf, nan};
    const float depths[] = {0, -15999, 16001, inf};
    for (const auto& view : views) {
        GR_SetView2D(view.x, view.y, view.width, view.height, view.angle);
        const FrustumPlane* planes = GR_GetFrustumPlanes();
        for (float x : coordinates) {
            for (float y : coordinates) {
                for (float z : depths) {
                    for (float radius : radii) {
                        bool inside = true;
                        for (int i = 0; i < 6; ++i) {
                            const FrustumPlane& p = planes[i];
                            // A NaN sum compares false and so counts as inside. Turning the test
                            // round to >= would make it outside. The world matrix is left out of
                            // the sums, so it has to be the identity here.
                            if (p.a * x + p.b * y + p.c * z + p.d < -radius) inside = false;
                        }
                        ASSERT_EQ(GR_SphereInFrustum(x, y, z, radius), inside)
                            << "view " << view.angle << " at " << x << ", " << y << ", " << z << " radius " << radius;
                    }
                }
            }
        }
    }
}

TEST_F(Transforms, View2DMapsTheAreaOntoTheTargetWithYDown)
{
    GR_SetView2D(100, 50, 200, 100, 0);
    Matrix wvp = GR_GetMatrix(MatrixSlot_WorldViewProjection);
    // The area's top left corner goes to the target's top left, (-1, 1) with y up, and depth 0 to
    // the middle of the depth range.
    EXPECT_THAT(Transformed(wvp, 100, 50, 0), Pointwise(FloatNear(1e-4), std::vector<float>{-1, 1, 0.5f, 1}));
    EXPECT_THAT(Transformed(wvp, 300, 150, 0), Pointwise(FloatNear(1e-4), std::vector<float>{1, -1, 0.5f, 1}));
    EXPECT_EQ(CurrentViewArea.width, 200);
    // The cull bounds reach 0.999 beyond the area on each side: 99.001 on the left and 150.999 at
    // the bottom.
    EXPECT_FLOAT_EQ(ViewCull.left, 100 - 0.999f);
    EXPECT_FLOAT_EQ(ViewCull.bottom, 150 + 0.999f);
}

TEST_F(Transforms, ARotatedViewCullsTheBoundsOfTheRotatedArea)
{
    GR_SetView2D(0, 0, 200, 100, 90);
    // The area turns about its centre (100, 50). Its 200 by 100 becomes 100 by 200, which gives 50
    // to 150 across and -50 to 150 down.
    EXPECT_NEAR(ViewCull.left, 50, 1e-3);
    EXPECT_NEAR(ViewCull.right, 150, 1e-3);
    EXPECT_NEAR(ViewCull.top, -50, 1e-3);
    EXPECT_NEAR(ViewCull.bottom, 150, 1e-3);
    // The view's up follows the angle: the area's right edge comes to the top of the target.
    Matrix wvp = GR_GetMatrix(MatrixSlot_WorldViewProjection);
    std::vector<float> right = Transformed(wvp, 150, 50, 0);
    EXPECT_NEAR(std::fabs(right[1]), 1.0f, 1e-4);
    EXPECT_NEAR(right[0], 0.0f, 1e-4);
}

// Uses no fixture, so no device has been created. The setters must return without storing
// anything, while reading a matrix still works.
TEST(TransformsWithoutDevice, SettingDoesNothing)
{
    ASSERT_EQ(GR_D3D_Device, nullptr);
    Matrix before = GR_GetMatrix(MatrixSlot_World);
    GR_SetMatrix(MatrixSlot_World, Scale(9));
    GR_SetMatrices(&before, nullptr, nullptr);
    EXPECT_EQ(GR_GetMatrix(MatrixSlot_World).m[0], before.m[0]);
}

}  // namespace
