/*
 * Fills, multiplies and inverts 4x4 float matrices for callers that own the storage; no state is
 * kept between calls. Small vector helpers supply the axes of the look-at view. The projection and
 * rotation builders clear the whole matrix first and then write only the elements that differ from
 * zero, while the look-at and transform builders assign all sixteen directly. Inversion works from
 * signed 3x3 minors collected before the matrix is overwritten.
 */
#include "gfx/state/matrix.h"

#include <cmath>
#include <cstring>

namespace {

Vector3 Subtract(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Keeps the direction and makes the length 1: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A
// zero vector divides 0 by 0, which yields NaN components.
Vector3 Normalise(Vector3 v)
{
    float length = std::sqrt(Dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

void SetZero(Matrix* destination) { std::memset(destination->m, 0, sizeof destination->m); }

// The 3x3 determinant of the rows and columns of m other than (row, column).
float Minor(const float* m, int row, int column)
{
    // The nine kept elements land in e in row order; for row 0 and column 0 they are m[5] to m[7],
    // m[9] to m[11] and m[13] to m[15].
    float e[9];
    int n = 0;
    for (int r = 0; r < 4; ++r) {
        if (r == row) continue;
        for (int c = 0; c < 4; ++c) {
            if (c != column) e[n++] = m[r * 4 + c];
        }
    }
    return e[0] * (e[4] * e[8] - e[5] * e[7]) - e[1] * (e[3] * e[8] - e[5] * e[6]) + e[2] * (e[3] * e[7] - e[4] * e[6]);
}

}  // namespace

void Matrix_SetIdentity(Matrix* destination)
{
    SetZero(destination);
    destination->m[0] = destination->m[5] = destination->m[10] = destination->m[15] = 1.0f;
}

void Matrix_Multiply(Matrix* destination, const Matrix* a, const Matrix* b)
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            // Later elements still read a and b after earlier ones are stored, so a shared
            // destination would feed finished results back into the sums.
            for (int k = 0; k < 4; ++k) sum += a->m[i * 4 + k] * b->m[k * 4 + j];
            destination->m[i * 4 + j] = sum;
        }
    }
}

// Returns the destination so that a product can be used directly as an argument of another call.
Matrix* Matrix_MultiplyInto(Matrix* destination, const Matrix* a, const Matrix* b)
{
    Matrix_Multiply(destination, a, b);
    return destination;
}

void Matrix_BuildLookAt(Matrix* destination, Vector3 eye, Vector3 target, Vector3 up)
{
    Vector3 z = Normalise(Subtract(target, eye));
    Vector3 u = Normalise(up);
    // Crossing twice means up need not be at right angles to the view: x is perpendicular to up
    // and z, then y is rebuilt perpendicular to z and x.
    Vector3 x = Normalise(Cross(u, z));
    Vector3 y = Normalise(Cross(z, x));
    float* m = destination->m;
    m[0] = x.x, m[1] = y.x, m[2] = z.x, m[3] = 0.0f;
    m[4] = x.y, m[5] = y.y, m[6] = z.y, m[7] = 0.0f;
    m[8] = x.z, m[9] = y.z, m[10] = z.z, m[11] = 0.0f;
    // These offsets bring the eye to the origin. With eye (0, 0, -10), target (0, 0, 0) and up (0,
    // 1, 0), z is (0, 0, 1) and m[14] is 10, so the target ends up at depth 10.
    m[12] = -Dot(x, eye), m[13] = -Dot(y, eye), m[14] = -Dot(z, eye), m[15] = 1.0f;
}

void Matrix_BuildOrtho(Matrix* destination, float width, float height, float nearZ, float farZ)
{
    if (width == 0.0f || height == 0.0f || nearZ == farZ) return Matrix_SetIdentity(destination);
    SetZero(destination);
    destination->m[0] = 2.0f / width;
    destination->m[5] = 2.0f / height;
    // With near 1 and far 101 this is 0.01 and m[14] is -0.01, so z = 1 gives 0 and z = 101 gives
    // 1.
    destination->m[10] = 1.0f / (farZ - nearZ);
    destination->m[14] = nearZ / (nearZ - farZ);
    destination->m[15] = 1.0f;
}

void Matrix_BuildPerspective(Matrix* destination, float width, float height, float nearZ, float farZ)
{
    if (width == 0.0f || height == 0.0f || nearZ == farZ) return Matrix_SetIdentity(destination);
    SetZero(destination);
    destination->m[0] = 2.0f * nearZ / width;
    destination->m[5] = 2.0f * nearZ / height;
    destination->m[10] = farZ / (farZ - nearZ);
    // Copies the point's z into w, so the later division by w shrinks distant points. With near 1
    // and far 2, m[10] is 2 and m[14] is -2: z = 2 gives 2 / 2 = 1.
    destination->m[11] = 1.0f;
    destination->m[14] = -nearZ * farZ / (farZ - nearZ);
}

void Matrix_BuildPerspectiveFov(Matrix* destination, float fieldOfView, float aspect, float nearZ, float farZ)
{
    if (fieldOfView == 0.0f || aspect == 0.0f || nearZ == farZ) return Matrix_SetIdentity(destination);
    float h = 1.0f / std::tan(fieldOfView / 2.0f);
    SetZero(destination);
    destination->m[0] = h / aspect;
    destination->m[5] = h;
    destination->m[10] = farZ / (farZ - nearZ);
    destination->m[11] = 1.0f;
    destination->m[14] = -nearZ * farZ / (farZ - nearZ);
}

void Matrix_BuildRotationZ(Matrix* destination, float degrees)
{
    float r = degrees * kDegreesToRadians;
    SetZero(destination);
    destination->m[0] = std::cos(r);
    // With this sign, 90 degrees turns the row vector (1, 0, 0) into (0, -1, 0), up to rounding.
    destination->m[1] = -std::sin(r);
    destination->m[4] = std::sin(r);
    destination->m[5] = std::cos(r);
    destination->m[10] = destination->m[15] = 1.0f;
}

void Matrix_BuildTransform(Matrix* destination, Vector3 position, Vector3 rotationDegrees, Vector3 scale)
{
    float cX = std::cos(rotationDegrees.x * kDegreesToRadians), sX = std::sin(rotationDegrees.x * kDegreesToRadians);
    float cY = std::cos(rotationDegrees.y * kDegreesToRadians), sY = std::sin(rotationDegrees.y * kDegreesToRadians);
    float cZ = std::cos(rotationDegrees.z * kDegreesToRadians), sZ = std::sin(rotationDegrees.z * kDegreesToRadians);
    float* m = destination->m;
    // Scale multiplies whole columns, so it stretches the axes of the result, not those of the
    // unrotated point. With z rotation 90 and scale (2, 1, 1), the point (0, 1, 0) goes to x = 2.
    m[0] = (cZ * cY + sZ * sX * sY) * scale.x;
    m[1] = (sX * cZ * sY - sZ * cY) * scale.y;
    m[2] = sY * cX * scale.z;
    m[3] = 0.0f;
    m[4] = sZ * cX * scale.x;
    m[5] = cZ * cX * scale.y;
    m[6] = -sX * scale.z;
    m[7] = 0.0f;
    m[8] = (sZ * sX * cY - cZ * sY) * scale.x;
    m[9] = (sX * cZ * cY + sZ * sY) * scale.y;
    m[10] = cY * cX * scale.z;
    m[11] = 0.0f;
    m[12] = position.x, m[13] = position.y, m[14] = position.z, m[15] = 1.0f;
}

bool Matrix_Invert(Matrix* matrix)
{
    const float* m = matrix->m;
    // All sixteen cofactors are gathered before the first write, because m points into the matrix
    // that is about to be overwritten.
    float cofactors[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) cofactors[r * 4 + c] = ((r + c) % 2 ? -1.0f : 1.0f) * Minor(m, r, c);
    }
    float determinant = 0.0f;
    // Expansion along row 0 reuses the first four cofactors.
    for (int c = 0; c < 4; ++c) determinant += m[c] * cofactors[c];
    if (determinant == 0.0f) return false;
    // The inverse is the transposed cofactor matrix over the determinant.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) matrix->m[r * 4 + c] = cofactors[c * 4 + r] / determinant;
    }
    return true;
}
