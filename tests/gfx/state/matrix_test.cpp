// Matrix arithmetic against worked examples: row vectors, A x B applying A first, left-handed
// projections with depth 0 to 1.
#include "gfx/state/matrix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::Pointwise;

// Checks the Matrix_ functions against values worked out by hand. A test builds its operands with
// Identity() and Of(), runs the function, and then either compares all sixteen elements through
// MatrixNear or sends points through Transform() to see where they land. Degenerate projections
// are expected to give identity, while a failed inversion leaves its argument alone.
Matrix Identity()
{
    Matrix m;
    Matrix_SetIdentity(&m);
    return m;
}

Matrix Of(std::initializer_list<float> values)
{
    // Starts from zeros, so a shorter list leaves the remaining elements at 0. The copy isn't
    // bounded, so a list may hold at most sixteen values.
    Matrix m = {};
    std::copy(values.begin(), values.end(), m.m);
    return m;
}

// (x, y, z, w) x M.
std::array<float, 4> Transform(const Matrix& m, float x, float y, float z, float w = 1.0f)
{
    std::array<float, 4> out;
    // Column c of the matrix is spread over elements c, 4 + c, 8 + c and 12 + c. The default w of
    // 1 adds the translation row, and w = 0 leaves it out.
    for (int c = 0; c < 4; ++c) out[c] = x * m.m[c] + y * m.m[4 + c] + z * m.m[8 + c] + w * m.m[12 + c];
    return out;
}

// The tolerance is absolute, and the report stops at the first element that is off. Near 16000
// neighbouring floats are about 0.001 apart, so entries of that size must match exactly.
MATCHER_P(MatrixNear, expected, "")
{
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(arg.m[i] - expected.m[i]) > 1e-5f) {
            *result_listener << "element " << i << " is " << arg.m[i] << ", expected " << expected.m[i];
            return false;
        }
    }
    return true;
}

TEST(Matrix, ProductAppliesTheLeftMatrixFirst)
{
    Matrix translate = Identity(), scale = Identity(), product;
    translate.m[12] = 1, translate.m[13] = 2, translate.m[14] = 3;
    scale.m[0] = scale.m[5] = scale.m[10] = 2;
    Matrix_Multiply(&product, &translate, &scale);
    EXPECT_THAT(product, MatrixNear(Of({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1})));
    // The operands are swapped here: scaling first leaves the translation at (1, 2, 3).
    // MultiplyInto also returns its destination pointer.
    EXPECT_EQ(Matrix_MultiplyInto(&product, &scale, &translate), &product);
    EXPECT_THAT(product, MatrixNear(Of({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1})));
}

// Neither matrix is symmetric, so transposed or swapped operands would show. The first element,
// for example, is 1 x 2 + 2 x 0 + 3 x 1 + 4 x 0 = 5.
TEST(Matrix, ProductOfGeneralMatrices)
{
    Matrix a = Of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Matrix b = Of({2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 2, 0, 0, 4, 0, 1}), product;
    Matrix_Multiply(&product, &a, &b);
    EXPECT_THAT(product, MatrixNear(Of({5, 18, 7, 10, 17, 38, 19, 26, 29, 58, 31, 42, 41, 78, 43, 58})));
}

TEST(Matrix, TransformBuildsTranslationRotationAndColumnScale)
{
    Matrix m;
    Matrix_BuildTransform(&m, {0, 0, 0}, {0, 0, 0}, {1, 1, 1});
    EXPECT_THAT(m, MatrixNear(Identity()));
    Matrix_BuildTransform(&m, {0, 0, 0}, {0, 0, 90}, {1, 1, 1});
    EXPECT_THAT(std::vector<float>(m.m, m.m + 8),
                Pointwise(FloatNear(1e-6), std::vector<float>{0, -1, 0, 0, 1, 0, 0, 0}));
    // Scale is applied to columns: x = 2 doubles column 0, turning the 1 in the second row into 2,
    // and leaves the -1 in column 1 alone.
    Matrix_BuildTransform(&m, {0, 0, 0}, {0, 0, 90}, {2, 1, 1});
    EXPECT_THAT(std::vector<float>(m.m, m.m + 8),
                Pointwise(FloatNear(1e-6), std::vector<float>{0, -1, 0, 0, 2, 0, 0, 0}));
    Matrix_BuildTransform(&m, {10, 20, 30}, {0, 0, 0}, {1, 1, 1});
    EXPECT_THAT(Transform(m, 1, 1, 1), ElementsAreArray({11.0f, 21.0f, 31.0f, 1.0f}));
    EXPECT_THAT(Transform(m, 1, 1, 1, 0), ElementsAreArray({1.0f, 1.0f, 1.0f, 0.0f}));
}

TEST(Matrix, TransformRotationsComposeAsYThenXThenZ)
{
    // Three different angles, none of them zero, make the result depend on the order, so only Y,
    // then X, then Z matches.
    const float a = 30 * kDegreesToRadians, b = 45 * kDegreesToRadians, c = 60 * kDegreesToRadians;
    Matrix rx = Of({1, 0, 0, 0, 0, std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0, 0, 0, 0, 1});
    Matrix ry = Of({std::cos(b), 0, std::sin(b), 0, 0, 1, 0, 0, -std::sin(b), 0, std::cos(b), 0, 0, 0, 0, 1});
    Matrix rz;
    Matrix_BuildRotationZ(&rz, 60);
    EXPECT_FLOAT_EQ(rz.m[1], -std::sin(c));
    Matrix yx, yxz, built;
    Matrix_Multiply(&yx, &ry, &rx);
    Matrix_Multiply(&yxz, &yx, &rz);
    Matrix_BuildTransform(&built, {0, 0, 0}, {30, 45, 60}, {1, 1, 1});
    EXPECT_THAT(built, MatrixNear(yxz));
}

TEST(Matrix, OrthoMapsTheViewToClipSpaceWithDepthZeroToOne)
{
    Matrix m;
    Matrix_BuildOrtho(&m, 200, 100, 1, 11);
    // Half the width and half the height map to 1, since 100 x 2 / 200 = 1. Depth is (z - 1) / (11
    // - 1), so z = 1 gives 0 and z = 11 gives 1.
    EXPECT_THAT(Transform(m, 100, 50, 1), Pointwise(FloatNear(1e-6), std::vector<float>{1, 1, 0, 1}));
    EXPECT_THAT(Transform(m, -100, -50, 11), Pointwise(FloatNear(1e-6), std::vector<float>{-1, -1, 1, 1}));
    // Zero width, zero height and equal near and far planes would each divide by zero; both
    // builders give identity instead.
    for (auto degenerate : {std::array<float, 4>{0, 100, 1, 10}, {100, 0, 1, 10}, {100, 100, 5, 5}}) {
        Matrix_BuildOrtho(&m, degenerate[0], degenerate[1], degenerate[2], degenerate[3]);
        EXPECT_THAT(m, MatrixNear(Identity()));
        Matrix_BuildPerspective(&m, degenerate[0], degenerate[1], degenerate[2], degenerate[3]);
        EXPECT_THAT(m, MatrixNear(Identity()));
    }
}

TEST(Matrix, PerspectiveDividesByDepth)
{
    Matrix m;
    Matrix_BuildPerspective(&m, 2, 2, 1, 100);
    std::array<float, 4> nearCorner = Transform(m, 1, 1, 1);
    EXPECT_THAT(nearCorner, Pointwise(FloatNear(1e-5), std::vector<float>{1, 1, 0, 1}));
    // The output w is the view depth, 100 here, so the clip coordinates have to be divided by it
    // before they are compared.
    std::array<float, 4> far = Transform(m, 100, -100, 100);
    EXPECT_NEAR(far[0] / far[3], 1.0f, 1e-5);
    EXPECT_NEAR(far[1] / far[3], -1.0f, 1e-5);
    EXPECT_NEAR(far[2] / far[3], 1.0f, 1e-5);
    EXPECT_EQ(m.m[15], 0.0f);

    Matrix fov;
    // This function takes radians. At 90 degrees the view is 2 high at distance 1, like the matrix
    // above, and the aspect of 2 halves only the x scale. The depth elements depend on near and
    // far alone, so they must be equal.
    Matrix_BuildPerspectiveFov(&fov, 90 * kDegreesToRadians, 2.0f, 1, 100);
    EXPECT_NEAR(fov.m[0], 0.5f, 1e-6);
    EXPECT_NEAR(fov.m[5], 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(fov.m[10], m.m[10]);
    EXPECT_FLOAT_EQ(fov.m[14], m.m[14]);
    Matrix_BuildPerspectiveFov(&fov, 0, 2.0f, 1, 100);
    EXPECT_THAT(fov, MatrixNear(Identity()));
}

TEST(Matrix, LookAtPutsTheTargetAheadOnPositiveZ)
{
    Matrix m;
    Matrix_BuildLookAt(&m, {10, 20, -16000}, {10, 20, 0}, {0, 1, 0});
    EXPECT_THAT(m, MatrixNear(Of({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -10, -20, 16000, 1})));
    Matrix_BuildLookAt(&m, {0, 0, 0}, {5, 0, 0}, {0, 1, 0});  // looking along +x
    EXPECT_THAT(Transform(m, 5, 0, 0), Pointwise(FloatNear(1e-5), std::vector<float>{0, 0, 5, 1}));
    // Looking along +x with y up, the right-hand axis is up x forward = (0, 0, -1), so a point at
    // z = 1 ends up at x = -1 in view space.
    EXPECT_THAT(Transform(m, 0, 0, 1), Pointwise(FloatNear(1e-5), std::vector<float>{-1, 0, 0, 1}));
}

TEST(Matrix, InvertGivesTheInverseOrLeavesASingularMatrixAlone)
{
    Matrix m, inverse, product;
    Matrix_BuildTransform(&m, {3, -4, 5}, {10, 20, 30}, {2, 0.5f, 4});
    // Inversion works in place, so a copy is inverted and the original is kept for the product
    // check.
    inverse = m;
    ASSERT_TRUE(Matrix_Invert(&inverse));
    Matrix_Multiply(&product, &m, &inverse);
    EXPECT_THAT(product, MatrixNear(Identity()));
    // The row of zeros makes the determinant 0. The call must return false and leave the matrix as
    // it was.
    Matrix singular = Of({1, 2, 3, 4, 0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16});
    Matrix kept = singular;
    EXPECT_FALSE(Matrix_Invert(&singular));
    EXPECT_THAT(singular, MatrixNear(kept));
}

}  // namespace
